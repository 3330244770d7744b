#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariant>

// The shooting schedule of one order: for each service (indoor and outdoor
// shoot, photo selection, production, pick-up, bridal make-up) when it takes
// place, in which service area and who does it. Each service of an order is
// one row of T_RemindData. This class holds the statements and the rules of
// the service arrangement window; the window only shows them.
//
// A save writes only what the user did: a section whose shown values differ
// from its entry as read replaces that entry, a section blanked removes its
// entry, a section untouched is not written; "添加" adds new entries and
// keeps every other one of the order. All of a save is one transaction:
// either it is written whole or the previous schedule stays as it was.
// Two desks may have the same order open: a save first locks the order and
// compares the schedule with the one this desk read; when another desk saved
// (or deleted an entry) meanwhile, nothing is written and the desk is told.
class ScheduleArrangement
{
public:
    enum Service { Indoor, Outdoor, Selection, Production, PickUp, BridalMakeup };
    static constexpr int ServiceCount = 6;
    static QList<Service> services();

    // "拍照(内景)", "拍照(外景)", "选片", "制作", "取片", "新娘妆": Rmdt_Action.
    static QString actionName(Service s);
    // Section captions of the window (" 拍 照 内 景 " ...).
    static QString sectionCaption(Service s);
    // -1 for an action that is none of the six.
    static int serviceOfAction(const QString &action);

    // Which staff a section stores.
    enum class Staff { Photographer, PhotographerAssistant, MakeupArtist, MakeupAssistant, Member, Other };
    static QList<Staff> staffOf(Service s);
    static QString staffLabel(Staff s);

    // One section as the window shows it. Staff are employee numbers (Empe_ID),
    // the other-staff choice is a name as typed/chosen. A section without a
    // date takes no part in saving.
    struct Section
    {
        QDate date;        // blank: the service is not arranged
        QTime startTime;   // not used by production
        QTime endTime;     // not used by production
        QDate endDate;     // production only
        QString photographer, photographerAssistant, makeupArtist, makeupAssistant, member;
        QString otherStaff;

        bool isArranged() const { return date.isValid(); }
        QString staff(Staff s) const;
        void setStaff(Staff s, const QString &value);
        bool operator==(const Section &o) const = default;
    };

    // One stored entry, as read.
    struct Entry
    {
        qint64 id = 0;
        Service service = Indoor;
        QDateTime start, end;
        QVariant area;
        Section section;
    };

    struct Header
    {
        QString customerNames, cardId, orderId, packageNames, moneyFact;
        QDate marryDate;
        bool found = false;
    };

    struct Area
    {
        int id = 0;
        QString name;
    };

    enum class SaveResult {
        Saved,
        Unchanged,         // nothing shown differs from what is stored: nothing written
        NoArea,            // "服务区未选择"
        Incomplete,        // a section lacks a time: "请将资料填写完整,时间不要空缺!"
        OrderMissing,      // the order was deleted meanwhile
        ChangedMeanwhile,  // another desk saved this order's schedule since it was read
    };

    explicit ScheduleArrangement(QString orderId);

    const QString &orderId() const { return m_orderId; }

    // The areas offered to customers of one grade. False (and no areas) when
    // the grade is not a number.
    static bool serviceAreas(const QVariant &gradeId, QList<Area> *areas);
    // The header values of an order from T_Order; found=false when there is none.
    static Header headerOf(const QString &orderId);
    // The orders of a customer card, for "摄控添加".
    static QStringList ordersOfCard(const QString &cardId);

    // Reads the order's entries. A later entry of the same service overwrites
    // an earlier one in the sections.
    void load();
    const QList<Entry> &entries() const { return m_entries; }
    const QMap<Service, Section> &sections() const { return m_sections; }
    // The area of the entries as read (the last entry's), invalid when none.
    QVariant loadedArea() const;
    // The key of the entry whose section this is, 0 when the service has none.
    qint64 entryIdOf(Service s) const;

    // Saves the sections as the window shows them over the entries as read:
    // a changed section replaces its entry, an arranged one without an entry
    // is added, a blanked one loses its entry, an unchanged one is left as
    // it is (all of them are written again when the area changed). Entries
    // of other services stay.
    SaveResult save(const QVariant &areaId, const QMap<Service, Section> &sections);
    // "添加": the arranged sections become new entries of the order; none of
    // its entries is changed or removed.
    SaveResult add(const QVariant &areaId, const QMap<Service, Section> &sections);

    // Deletes one entry (the window's "删除") and reads the entries again.
    // False when the entry was gone already.
    bool deleteEntry(qint64 entryId);

    // The entries of one day (every order), for the day list; columns
    // area id, start, end, action, staff id.
    struct DayRow
    {
        int area = 0;
        QDateTime start, end;
        QString action, staff;
    };
    static QList<DayRow> dayEntries(const QDate &day);

    // "摄控表": the entries starting in a period, with the order's card,
    // names and packages and the largest telephone number of the card's
    // customers; grouped by service, ordered by telephone number.
    struct TableRow
    {
        QString action, orderId, cardId, customerName, packageNames, phone, staff;
        QDateTime start;
        bool finished = false;
    };
    static QList<TableRow> tableRows(const QDate &from, const QDate &to);

    static QString employeeName(const QString &empeId);

private:
    // One write of a save: the entry it replaces or removes (0: none) and
    // the section written in its place (none: the entry is only removed).
    struct Write
    {
        Service service = Indoor;
        qint64 replaces = 0;
        bool insert = false;
        Section section;
    };
    SaveResult write(const QVariant &areaId, const QList<Write> &writes);

    QString m_orderId;
    QList<Entry> m_entries;
    QMap<Service, Section> m_sections;
    QSet<qint64> m_readIds;
};
