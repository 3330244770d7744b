#pragma once

// Small pieces the analysis windows of this folder lay out alike.
#include "DateBox.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

namespace WindowParts {

inline QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

// A date picker that starts at today, as the analysis windows' do.
inline DateBox *todayBox(QWidget *parent)
{
    auto *d = new DateBox(parent);
    d->setDate(QDate::currentDate());
    d->setMaximumWidth(180);
    return d;
}

// A read-only grid of whole rows.
inline QTableView *grid(QAbstractItemModel *model, QWidget *parent, bool multiSelect = false)
{
    auto *g = new QTableView(parent);
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setAlternatingRowColors(true);
    return g;
}

} // namespace WindowParts
