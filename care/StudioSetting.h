#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// Settings of the studio, kept in the database (T_Setting) so that every
// desk goes by the same values: the automatic reminders' settings and the
// studio's name that {店名} stands for. Each value is a text under a key.
namespace StudioSetting {

std::optional<QString> value(const QString &key);
// Writes the value (one transaction: a desk saving at the same moment
// writes after it, never a second row).
void setValue(const QString &key, const QString &value);
// Several values in one transaction.
void setValues(const QList<QPair<QString, QString>> &values);

// The studio's name for {店名}; empty until someone sets it.
QString studioName();
void setStudioName(const QString &name);

// The values a desk's Config.ini held before they moved into the database
// are taken over once, by the first desk that reads them: the seven
// reminder sections and [skin] compony as the studio's name. Later desks,
// and later changes to a Config.ini, are not read again.
void takeOverDeskValuesOnce();

} // namespace StudioSetting
