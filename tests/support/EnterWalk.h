#pragma once

// Enter pressed in every box of a window, as a receptionist who keeps
// pressing it would, and the rows of every table counted around it: a window
// whose Enter presses a hidden button (a payment, a save, a send) writes a
// row and the counts differ.
#include "Database.h"
#include "DateBox.h"
#include "EnterKey.h"
#include "Schema.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace EnterWalk {

// Rows of every table of the studio.
inline QMap<QString, qint64> rowCounts(Database &db)
{
    QMap<QString, qint64> counts;
    for (const TableDef &t : Schema::tables())
        counts.insert(t.name, db.value(QStringLiteral("select count(*) from ") + t.name).toLongLong());
    return counts;
}

// The tables whose counts differ, "T_X 3→4" each.
inline QStringList changed(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after)
{
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            out << QStringLiteral("%1 %2→%3").arg(it.key()).arg(before.value(it.key())).arg(it.value());
    return out;
}

// The widget a key typed into `box` goes to.
inline QWidget *keyTarget(QWidget *box)
{
    if (auto *date = qobject_cast<TypedDateBox *>(box))
        return date->lineEdit();
    return box;
}

// Presses Return in every enabled, visible box of the window (in focus
// order), with the focus in that box; returns the names of the boxes (object
// name or class) in the order they were visited.
inline QStringList pressReturnInEveryBox(QWidget *window)
{
    QList<QPointer<QWidget>> boxes;
    QWidget *w = window;
    do {
        if (w != window && w->window() == window && EnterKey::isBox(w) && !qobject_cast<QLineEdit *>(w->parentWidget())
            && !qobject_cast<TypedDateBox *>(w->parentWidget()) && !qobject_cast<QComboBox *>(w->parentWidget()))
            boxes << w;
        w = w->nextInFocusChain();
    } while (w && w != window);
    QStringList visited;
    for (const QPointer<QWidget> &box : boxes) {
        if (!box || !box->isVisible() || !box->isEnabled())
            continue;
        QWidget *target = keyTarget(box);
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        visited << (box->objectName().isEmpty() ? QString::fromLatin1(box->metaObject()->className()) : box->objectName());
    }
    return visited;
}

} // namespace EnterWalk
