#pragma once

#include "Report.h"

#include <QDialog>
#include <QPrinter>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPushButton;
class QTimer;

// 设计报表: a report template of the "report" folder edited as text beside a
// live preview of the report it makes with the data at hand. The preview
// follows the typing; a line the layer cannot read is named under the
// editor and the preview keeps the last good layout. 保存 writes the file
// (only a template that reads); 恢复默认 puts the program's own copy back in
// the editor.
class ReportDesigner : public QDialog
{
    Q_OBJECT

public:
    ReportDesigner(QString fileName, QString defaultText, ReportData sample, QWidget *parent = nullptr);
    ~ReportDesigner() override;

    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *status() const { return m_status; }
    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    QPushButton *button(const QString &caption) const;
    // The text of the report as the preview shows it now.
    QString previewText() const;
    bool isModified() const;

public slots:
    bool save();
    void restoreDefault();
    void refresh(); // reads the editor now (the preview follows typing after a short pause)

protected:
    void reject() override;

private:
    QString path() const;

    QString m_fileName, m_defaultText;
    ReportData m_sample;
    ReportTemplate m_layout;
    QString m_saved;
    QPlainTextEdit *m_editor;
    QLabel *m_status;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview;
    QTimer *m_pause;
};
