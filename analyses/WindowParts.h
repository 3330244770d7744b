#pragma once

// Small pieces the analysis windows of this folder lay out alike.
#include "DateBox.h"

#include "WindowRegistry.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <functional>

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

inline QLabel *label(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// A window's layout: a top row (the boxes on the left, the buttons on the
// right), the body, then the run bar and whatever goes under it.
inline QVBoxLayout *layOut(QWidget *window, const QList<QWidget *> &boxes, const QList<QWidget *> &buttons, QWidget *body,
                           const QList<QWidget *> &below)
{
    auto *top = new QHBoxLayout;
    for (QWidget *w : boxes)
        top->addWidget(w);
    top->addStretch();
    for (QWidget *b : buttons)
        top->addWidget(b);
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(top);
    layout->addWidget(body, 1);
    for (QWidget *w : below)
        layout->addWidget(w);
    return layout;
}

// The grid's right-click "发送短信": `send` hands the chosen rows' numbers
// to the SMS window (enabled while one is registered).
inline void offerSms(QAbstractItemView *view, QWidget *owner, std::function<void()> send)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, owner, [view, owner, send](const QPoint &pos) {
        QMenu menu(owner);
        QAction *sms = menu.addAction(QStringLiteral("发送短信"), owner, send);
        sms->setEnabled(WindowRegistry::hasOpener(QStringLiteral("发送短信")));
        menu.exec(view->viewport()->mapToGlobal(pos));
    });
}

} // namespace WindowParts
