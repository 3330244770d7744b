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

// At most this many categories are drawn side by side.
constexpr int MaxCategories = 20;

// The categories a chart draws: all of them while there are at most
// `limit`; otherwise the `limit` largest (by the sum of their values over
// every series), largest first, and one more, "其他（N项）", holding the sum
// of the N others in each series. Equal names are told apart ("张三,李四 (2)"),
// as a category axis keeps one of each name.
struct Drawn
{
    QStringList categories;
    QList<Series> series;
};
Drawn condense(const QStringList &categories, const QList<Series> &series, int limit = MaxCategories);

QChartView *makeView(QWidget *parent);
// Replaces the chart shown in `view`, with at most MaxCategories + 1
// categories (condense()). `labels` writes each value over its bar while the
// bars are wide enough for it (upright when narrow, left to the tooltip
// when there are very many); pointing at a bar always tells its value.
void showBars(QChartView *view, const QString &categoryTitle, const QStringList &categories, const QList<Series> &series,
              const QString &valueTitle, bool labels = true);
// What the chart shows, for tests: "series|category=value" per bar.
QStringList bars(QChartView *view);

} // namespace AnalysisCharts
