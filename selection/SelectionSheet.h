#pragma once

#include "Report.h"

#include <QString>

class QWidget;
class SelectionRecords;

// The sheet the couple signs after 选片 ("选片确认单", the template
// report/xpqrd.txt the studio edits in 设计报表): the marked photos with
// small pictures, their marks and 加片 products, the counts and the money.
namespace SelectionSheet {

QString templateFile();
QString defaultTemplate();
QString title();
ReportData reportData(const SelectionRecords &records, const QString &photoRoot);
// The studio's template (written to the report folder the first time); the
// reason it cannot be used in *error.
std::optional<ReportTemplate> studioTemplate(QString *error);

// Print preview (print or PDF from there), through UiServices.
void print(QWidget *parent, const SelectionRecords &records, const QString &photoRoot);
// 设计报表 on this sheet, with this order as the sample.
void design(QWidget *parent, const SelectionRecords &records, const QString &photoRoot);

} // namespace SelectionSheet
