#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QChart;
class QChartView;
class QWidget;

// The bar charts of the analysis windows: categories along the bottom, one
// bar set per series (its name in the legend), the value axis from 0 with
// whole-number ticks when the values are counts.
namespace AnalysisCharts {

struct Series
{
    QString name;
    QList<double> values; // one per category
    QColor color = QColor(); // the style's own when invalid
};

QChartView *makeView(QWidget *parent);
// Replaces the chart shown in `view`. `labels` writes each value outside its bar.
void showBars(QChartView *view, const QString &categoryTitle, const QStringList &categories, const QList<Series> &series,
              const QString &valueTitle, bool labels = true);
// What the chart shows, for tests: "series|category=value" per bar.
QStringList bars(QChartView *view);

} // namespace AnalysisCharts
