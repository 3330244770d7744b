#pragma once

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

// The read-only lists of the order and package windows: whole rows
// selected, one at a time, no row numbers, the last column filling the width.
inline QTableView *makeReadOnlyList(QWidget *parent, QAbstractItemModel *model)
{
    auto *v = new QTableView(parent);
    v->setModel(model);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}
