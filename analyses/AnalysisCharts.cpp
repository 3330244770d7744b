#include "AnalysisCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>
#include <cmath>

namespace AnalysisCharts {

QChartView *makeView(QWidget *parent)
{
    auto *view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    showBars(view, QString(), {}, {}, QString());
    return view;
}

void showBars(QChartView *view, const QString &categoryTitle, const QStringList &categories, const QList<Series> &series,
              const QString &valueTitle, bool labels)
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *bars = new QBarSeries(chart);
    double top = 0;
    bool whole = true;
    for (const Series &s : series) {
        auto *set = new QBarSet(s.name, bars);
        if (s.color.isValid())
            set->setColor(s.color);
        set->setLabelColor(Qt::black); // written above the bar, on the chart's white
        for (double v : s.values) {
            *set << v;
            top = qMax(top, v);
            whole = whole && v == std::floor(v);
        }
        bars->append(set);
    }
    if (labels) {
        bars->setLabelsVisible(true);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        bars->setLabelsFormat(QStringLiteral("@value"));
        // Amounts to the cent as the grid's footer shows them (the chart
        // keeps six digits by itself: 51991.25 became 51991.3).
        bars->setLabelsPrecision(15);
    }
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis(chart);
    x->append(categories);
    // Many categories (a couple's two names each, say) are written aslant
    // rather than cut down to "…" under narrow bars.
    if (categories.size() > 8)
        x->setLabelsAngle(-45);
    x->setTitleText(categoryTitle);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto *y = new QValueAxis(chart);
    if (whole) {
        // Counts: whole-number ticks, four steps, room above the tallest bar
        // for its label.
        const int step = qMax(1, int(std::ceil(top * 1.15 / 4)));
        y->setRange(0, 4 * step);
        y->setTickCount(5);
        y->setLabelFormat(QStringLiteral("%d"));
    } else {
        y->setRange(0, top * 1.15);
        y->applyNiceNumbers();
        y->setLabelFormat(y->max() >= 100 ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    }
    y->setTitleText(valueTitle);
    // The chart measures a vertical title with its own font only, not with
    // the font the Chinese characters are drawn in, and cut it down to "…":
    // the title font is one that has them.
    // Both titles alike.
    QFont titleFont = x->titleFont();
    titleFont.setFamilies({QStringLiteral("Noto Sans CJK SC"), titleFont.family()});
    titleFont.setBold(true);
    x->setTitleFont(titleFont);
    y->setTitleFont(titleFont);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    chart->legend()->setVisible(!series.isEmpty());
    chart->legend()->setAlignment(Qt::AlignTop);
    QChart *old = view->chart();
    view->setChart(chart);
    delete old;
}

QStringList bars(QChartView *view)
{
    QStringList out;
    const auto all = view->chart()->series();
    for (QAbstractSeries *s : all) {
        auto *b = qobject_cast<QBarSeries *>(s);
        if (!b)
            continue;
        QStringList categories;
        for (QAbstractAxis *a : b->attachedAxes())
            if (auto *c = qobject_cast<QBarCategoryAxis *>(a))
                categories = c->categories();
        for (QBarSet *set : b->barSets())
            for (int i = 0; i < set->count(); ++i)
                out << set->label() + QLatin1Char('|') + categories.value(i) + QLatin1Char('=')
                           + QString::number(set->at(i), 'g', 15);
    }
    return out;
}

} // namespace AnalysisCharts
