/*
 * Widens a table view's columns to fit their header and contents, never below the given minimum
 * widths. fitOnReload fits once and then again on every modelReset and layoutChanged of the model
 * the view holds at call time; the lambda keeps its own copy of the minimums. Each further call
 * adds another pair of connections.
 */
#include "GridFit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

namespace GridFit {

void fitNow(QTableView *grid, const QHash<int, int> &minimumWidths)
{
    // A view without a model has no columns to fit.
    if (!grid->model())
        return;
    grid->resizeColumnsToContents();
    for (auto it = minimumWidths.cbegin(); it != minimumWidths.cend(); ++it)
        if (grid->columnWidth(it.key()) < it.value())
            grid->setColumnWidth(it.key(), it.value());
}

void fitOnReload(QTableView *grid, const QHash<int, int> &minimumWidths)
{
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    auto fit = [grid, minimumWidths] { fitNow(grid, minimumWidths); };
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, fit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, grid, fit);
    fitNow(grid, minimumWidths);
}

} // namespace GridFit
