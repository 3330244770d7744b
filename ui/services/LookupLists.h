#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class Database;

struct LookupEntry
{
    QVariant id;
    QString name;
};

// The name lookups that grids of many windows use to show a key as a name
// (an employee number as the employee's name, a Kind_ID as a region). They
// are read once per run, at start-up, and are not refreshed when other
// windows change the tables underneath, as staff know it.
class LookupLists
{
public:
    static LookupLists &instance();

    // Reads yuangong, gongzhong, bumen, AQquyu, AQfuwuqu and aqkehudengji.
    void load(Database &db);
    bool isLoaded() const { return m_loaded; }
    void clear();

    const QList<LookupEntry> &employees() const { return m_employees; }       // yuangong: Empe_ID -> Empe_Name
    const QList<LookupEntry> &jobTypes() const { return m_jobTypes; }         // gongzhong: Kind_Sign 6
    const QList<LookupEntry> &departments() const { return m_departments; }   // bumen: Kind_Sign 5
    const QList<LookupEntry> &regions() const { return m_regions; }           // AQquyu: Kind_Sign 4
    const QList<LookupEntry> &serviceAreas() const { return m_serviceAreas; } // AQfuwuqu: T_PrinkArea
    const QList<LookupEntry> &grades() const { return m_grades; }             // aqkehudengji: T_AreaGrade

    // The name for a key, empty when the key is empty or unknown. Keys are
    // compared as text, so an integer key read as text still matches.
    static QString nameOf(const QList<LookupEntry> &list, const QVariant &id);
    // The first key with that name; invalid when none.
    static QVariant idOf(const QList<LookupEntry> &list, const QString &name);
    QString employeeName(const QVariant &empeId) const { return nameOf(m_employees, empeId); }

private:
    bool m_loaded = false;
    QList<LookupEntry> m_employees, m_jobTypes, m_departments, m_regions, m_serviceAreas, m_grades;
};
