#include "AnalysisCharts.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHash>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace AnalysisCharts {

Drawn condense(const QStringList &categories, const QList<Series> &series, int limit)
{
    Drawn d;
    const int n = int(categories.size());
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    int kept = n;
    if (n > limit) {
        QList<double> size(n, 0.0);
        for (const Series &s : series)
            for (int i = 0; i < n && i < s.values.size(); ++i)
                size[i] += std::fabs(s.values.at(i));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size.at(a) > size.at(b); });
        kept = limit;
    }
    // Names as drawn: each one once.
    QHash<QString, int> seen;
    for (int k = 0; k < kept; ++k) {
        const QString name = categories.at(order.at(k));
        const int times = ++seen[name];
        d.categories << (times == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(times));
    }
    if (kept < n)
        d.categories << QStringLiteral("其他（%1项）").arg(n - kept);
    for (const Series &s : series) {
        Series out{s.name, {}, s.color};
        for (int k = 0; k < kept; ++k)
            out.values << s.values.value(order.at(k));
        if (kept < n) {
            double rest = 0;
            for (int k = kept; k < n; ++k)
                rest += s.values.value(order.at(k));
            out.values << rest;
        }
        d.series << out;
    }
    return d;
}

QChartView *makeView(QWidget *parent)
{
    auto *view = new QChartView(parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    showBars(view, QString(), {}, {}, QString());
    return view;
}

void showBars(QChartView *view, const QString &categoryTitle, const QStringList &allCategories, const QList<Series> &allSeries,
              const QString &valueTitle, bool labels)
{
    const Drawn drawn = condense(allCategories, allSeries);
    const QStringList &categories = drawn.categories;
    const QList<Series> &series = drawn.series;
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
        // Pointing at a bar tells what it is, also where no label fits.
        const QStringList names = categories;
        QObject::connect(set, &QBarSet::hovered, set, [set, names](bool over, int index) {
            if (over)
                QToolTip::showText(QCursor::pos(), QStringLiteral("%1  %2: %3")
                                                       .arg(names.value(index), set->label(), QString::number(set->at(index), 'f', 2)));
            else
                QToolTip::hideText();
        });
    }
    // A label over each bar while the bars leave room for them: written
    // across up to eight bars, upright up to forty-two (21 categories of two
    // series), none beyond (they would run into each other).
    const qsizetype barCount = categories.size() * series.size();
    if (labels && barCount <= 42) {
        bars->setLabelsVisible(true);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        bars->setLabelsFormat(QStringLiteral("@value"));
        // Amounts to the cent as the grid's footer shows them (the chart
        // keeps six digits by itself: 51991.25 became 51991.3).
        bars->setLabelsPrecision(15);
        if (barCount > 8)
            bars->setLabelsAngle(-90);
    }
    chart->addSeries(bars);
    auto *x = new QBarCategoryAxis(chart);
    x->append(categories);
    // Many categories (a couple's two names each, say) are written aslant
    // rather than cut down to "…" under narrow bars.
    // Past fourteen (the largest twenty and 其他) they stand upright, each
    // as narrow as a line of text, so none runs into the next.
    if (categories.size() > 14)
        x->setLabelsAngle(-90);
    else if (categories.size() > 8)
        x->setLabelsAngle(-45);
    x->setTitleText(categoryTitle);
    chart->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto *y = new QValueAxis(chart);
    // Room above the tallest bar for its label (more for an upright one).
    const double room = labels && barCount > 8 && barCount <= 42 ? 1.35 : 1.15;
    if (whole) {
        // Counts: whole-number ticks, four steps, room above the tallest bar
        // for its label.
        const int step = qMax(1, int(std::ceil(top * room / 4)));
        y->setRange(0, 4 * step);
        y->setTickCount(5);
        y->setLabelFormat(QStringLiteral("%d"));
    } else {
        y->setRange(0, top * room);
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
