#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The charge items (T_ChargeItem) that other consumption is billed under.
// Four are built in; "安瓶" and "加片" may not be deleted, the analyses
// count them by name.
namespace ChargeItems {

struct Item
{
    qint64 id = 0;
    QString name;
};

QStringList builtIns(); // 安瓶, 加片, 新娘妆, 礼服

// A list of 3 items or fewer is replaced by the four built-in items (one
// transaction). True when it did so.
bool ensureBuiltIns();
QList<Item> all();
// The id of the item of that name; 0 when there is none.
qint64 idOf(const QString &name);

qint64 add(const QString &name, QWidget *parent = nullptr); // 0 on failure (shown)
// Renames an item, only while it still has the name it was read with; says
// so otherwise (another desk renamed or deleted it: the house message).
bool rename(const Item &item, const QString &newName, QWidget *parent = nullptr);
// Refuses the protected items with the message; other items go at once, only
// while they are as read: one another desk deleted or renamed meanwhile is
// said, not passed over as deleted.
bool remove(const Item &item, QWidget *parent = nullptr);

} // namespace ChargeItems
