/*
 * Reads and writes the T_RemindData schedule rows of one order, one section per service. load()
 * turns the rows into entries, keeps the last row of each service as its section, and records
 * every row id it read. save() and add() turn the shown sections into a list of deletes and
 * inserts. write() then checks them, locks the order, confirms that the rows are still the ones
 * read, applies the list in one transaction and reloads. The static functions serve the day and
 * table views and name lookups.
 */
#include "ScheduleArrangement.h"

#include "Database.h"
#include "DateText.h"

#include <algorithm>

namespace {

// A null column reads as an empty string; anything else is trimmed.
QString text(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    return v.isNull() ? QString() : v.toString().trimmed();
}

QVariant orNull(const QString &s)
{
    // A blank value becomes a null QVariant of string type, so the column is written as NULL
    // rather than as an empty or spaced string.
    return s.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s.trimmed());
}


// The staff member an entry names: the staff member of photo selection,
// production and pick-up, else the photographer of a shoot, else the make-up
// artist of the bridal make-up.
QString leadStaff(const QSqlRecord &r, std::initializer_list<int> columns)
{
    // The first non-blank column in the given order wins. For example, dayEntries passes columns
    // 4, 5 and 6 (employee, photographer, make-up artist), so a blank employee and photographer
    // "E12" gives "E12". All blank gives an empty string.
    for (int c : columns) {
        const QString id = r.value(c).toString().trimmed();
        if (!id.isEmpty())
            return id;
    }
    return {};
}

} // namespace

QList<ScheduleArrangement::Service> ScheduleArrangement::services()
{
    // save() and add() walk the services in this order when they build their writes.
    return {Indoor, Outdoor, Selection, Production, PickUp, BridalMakeup};
}

QString ScheduleArrangement::actionName(Service s)
{
    switch (s) {
    case Indoor: return QStringLiteral("拍照(内景)");
    case Outdoor: return QStringLiteral("拍照(外景)");
    case Selection: return QStringLiteral("选片");
    case Production: return QStringLiteral("制作");
    case PickUp: return QStringLiteral("取片");
    case BridalMakeup: return QStringLiteral("新娘妆");
    }
    return {};
}

QString ScheduleArrangement::sectionCaption(Service s)
{
    switch (s) {
    case Indoor: return QStringLiteral(" 拍 照 内 景 ");
    case Outdoor: return QStringLiteral(" 拍 照 外 景 ");
    case Selection: return QStringLiteral(" 选 片 ");
    case Production: return QStringLiteral(" 制 作 ");
    case PickUp: return QStringLiteral(" 取 片 ");
    case BridalMakeup: return QStringLiteral(" 新 娘 妆 ");
    }
    return {};
}

int ScheduleArrangement::serviceOfAction(const QString &action)
{
    // An exact match after trimming the action; anything else gives -1.
    for (Service s : services())
        if (actionName(s) == action.trimmed())
            return s;
    return -1;
}

QList<ScheduleArrangement::Staff> ScheduleArrangement::staffOf(Service s)
{
    // The Section fields each service stores; write() writes the other staff columns as NULL.
    switch (s) {
    case Indoor:
    case Outdoor:
        return {Staff::Photographer, Staff::PhotographerAssistant, Staff::MakeupArtist, Staff::MakeupAssistant};
    case Selection:
    case Production:
    case PickUp:
        return {Staff::Member, Staff::Other};
    case BridalMakeup:
        return {Staff::MakeupArtist, Staff::MakeupAssistant, Staff::Other};
    }
    return {};
}

QString ScheduleArrangement::staffLabel(Staff s)
{
    switch (s) {
    case Staff::Photographer: return QStringLiteral("摄 影 师 :");
    case Staff::PhotographerAssistant: return QStringLiteral("摄 影 助 理 :");
    case Staff::MakeupArtist: return QStringLiteral("化 妆 师 :");
    case Staff::MakeupAssistant: return QStringLiteral("化 妆 助 理 :");
    case Staff::Member: return QStringLiteral("服 务 人 员:");
    case Staff::Other: return QStringLiteral("其他服务人员:");
    }
    return {};
}

QString ScheduleArrangement::Section::staff(Staff s) const
{
    // Member is the Rmdt_EmployeeID column and Other the Rmdt_remark column in load() and write().
    switch (s) {
    case Staff::Photographer: return photographer;
    case Staff::PhotographerAssistant: return photographerAssistant;
    case Staff::MakeupArtist: return makeupArtist;
    case Staff::MakeupAssistant: return makeupAssistant;
    case Staff::Member: return member;
    case Staff::Other: return otherStaff;
    }
    return {};
}

void ScheduleArrangement::Section::setStaff(Staff s, const QString &value)
{
    switch (s) {
    case Staff::Photographer: photographer = value; break;
    case Staff::PhotographerAssistant: photographerAssistant = value; break;
    case Staff::MakeupArtist: makeupArtist = value; break;
    case Staff::MakeupAssistant: makeupAssistant = value; break;
    case Staff::Member: member = value; break;
    case Staff::Other: otherStaff = value; break;
    }
}

ScheduleArrangement::ScheduleArrangement(QString orderId) : m_orderId(std::move(orderId)) {}

bool ScheduleArrangement::serviceAreas(const QVariant &gradeId, QList<Area> *areas)
{
    // The list is cleared first, so it is empty on false. A grade such as " 3 " gives 3, while a
    // blank or non-numeric grade returns false without a query. No matching rows still returns
    // true.
    areas->clear();
    bool ok = false;
    const int grade = gradeId.toString().trimmed().toInt(&ok);
    if (!ok)
        return false;
    const auto rows = Database::con1().records(
        QStringLiteral("select Pkar_ID,Pkar_Name from T_PrinkArea where Argd_ID=:g order by Pkar_ID"), {{"g", grade}});
    for (const QSqlRecord &r : rows)
        areas->append({r.value(0).toInt(), r.value(1).toString()});
    return true;
}

ScheduleArrangement::Header ScheduleArrangement::headerOf(const QString &orderId)
{
    Header h;
    const auto r = Database::con1().first(
        QStringLiteral("select Cstm_Name,Cstm_ID,Oder_ID,Phse_Name,Oder_MoneyFact,Oder_marrydate from T_Order where Oder_ID=:o"),
        {{"o", orderId}});
    // With no order row, found stays false and every field is empty.
    if (!r)
        return h;
    h.found = true;
    h.customerNames = text(*r, "Cstm_Name");
    h.cardId = text(*r, "Cstm_ID");
    h.orderId = text(*r, "Oder_ID");
    h.packageNames = text(*r, "Phse_Name");
    const QVariant money = r->value(QStringLiteral("Oder_MoneyFact"));
    // Up to 15 significant digits without trailing zeros: 1200 becomes "1200", and 1200.5 becomes
    // "1200.5".
    h.moneyFact = money.isNull() ? QString() : QString::number(money.toDouble(), 'g', 15);
    h.marryDate = DateText::toDate(r->value(QStringLiteral("Oder_marrydate")));
    return h;
}

QStringList ScheduleArrangement::ordersOfCard(const QString &cardId)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(
             QStringLiteral("select Oder_ID from T_Order where Cstm_ID=:c order by Oder_ID"), {{"c", cardId}}))
        out << r.value(0).toString();
    return out;
}

void ScheduleArrangement::load()
{
    m_entries.clear();
    m_sections.clear();
    m_readIds.clear();
    const auto rows = Database::con1().records(
        QStringLiteral("SELECT Rmdt_ID,Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_EmployeeID,Rmdt_SyId,Rmdt_SyzlId,"
                       "Rmdt_HzId,Rmdt_HzzlId,Rmdt_area,Rmdt_remark FROM T_RemindData where Oder_ID=:o order by Rmdt_ID"),
        {{"o", m_orderId}});
    for (const QSqlRecord &r : rows) {
        const qint64 id = r.value(QStringLiteral("Rmdt_ID")).toLongLong();
        // Every id is recorded, including rows whose action is not one of the six services, so
        // write() also notices when such a row is added or removed.
        m_readIds.insert(id);
        const int service = serviceOfAction(text(r, "Rmdt_Action"));
        if (service < 0)
            continue; // not one of the six services: kept, but shown nowhere
        Entry e;
        e.id = id;
        e.service = Service(service);
        e.start = DateText::toDateTime(r.value(QStringLiteral("Rmdt_Date")));
        e.end = DateText::toDateTime(r.value(QStringLiteral("Rmdt_dateend")));
        e.area = r.value(QStringLiteral("Rmdt_area"));
        Section &s = e.section;
        s.date = e.start.date();
        // Production keeps a date range and no times. The other services keep their times, and all
        // of them use the start's date as the section date.
        if (e.service == Production) {
            s.endDate = e.end.date();
        } else {
            s.startTime = e.start.time();
            s.endTime = e.end.time();
        }
        s.photographer = text(r, "Rmdt_SyId");
        s.photographerAssistant = text(r, "Rmdt_SyzlId");
        s.makeupArtist = text(r, "Rmdt_HzId");
        s.makeupAssistant = text(r, "Rmdt_HzzlId");
        s.member = text(r, "Rmdt_EmployeeID");
        s.otherStaff = text(r, "Rmdt_remark");
        m_entries << e;
        // Rows come in id order, so when a service has several rows its section is the last one.
        // entryIdOf() finds the same row by searching from the end.
        m_sections[e.service] = s;
    }
}

QVariant ScheduleArrangement::loadedArea() const
{
    // The area of the last entry that has one. With no entries, the result is an invalid QVariant,
    // which save() treats as a changed area.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (!it->area.isNull())
            return it->area;
    return {};
}

qint64 ScheduleArrangement::entryIdOf(Service s) const
{
    // 0 means the service has no entry, so its write inserts without deleting.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (it->service == s)
            return it->id;
    return 0;
}

namespace {

bool complete(ScheduleArrangement::Service s, const ScheduleArrangement::Section &sec)
{
    // Production needs its end date; every other service needs both its start and end times.
    if (s == ScheduleArrangement::Production)
        return sec.endDate.isValid();
    return sec.startTime.isValid() && sec.endTime.isValid();
}

bool hasArea(const QVariant &areaId)
{
    // An invalid, null or blank area id all count as no area.
    return !areaId.isNull() && areaId.isValid() && !areaId.toString().trimmed().isEmpty();
}

} // namespace

ScheduleArrangement::SaveResult ScheduleArrangement::save(const QVariant &areaId, const QMap<Service, Section> &sections)
{
    if (!hasArea(areaId))
        return SaveResult::NoArea;
    // A new area is the user's change to every arranged section shown.
    const QVariant readArea = loadedArea();
    // For example, a read area of 5 and a shown "5" compare equal through toInt(), so nothing
    // changes. With no entry read at all, every arranged section is written.
    const bool areaChanged = !readArea.isValid() || readArea.isNull() || readArea.toInt() != areaId.toInt();
    QList<Write> writes;
    for (Service s : services()) {
        const Section shown = sections.value(s);
        const qint64 id = entryIdOf(s);
        // A section that is no longer arranged but has an entry becomes a delete with no insert.
        if (!shown.isArranged()) {
            if (id != 0)
                writes << Write{s, id, false, {}};
            continue;
        }
        // An unchanged section with the same area is skipped. Any other arranged section replaces
        // its entry, or is inserted when there is none.
        if (id != 0 && !areaChanged && shown == m_sections.value(s))
            continue;
        writes << Write{s, id, true, shown};
    }
    return write(areaId, writes);
}

ScheduleArrangement::SaveResult ScheduleArrangement::add(const QVariant &areaId, const QMap<Service, Section> &sections)
{
    // Every arranged section is inserted beside the existing entries; none is replaced. The
    // read-id check in write() still applies.
    if (!hasArea(areaId))
        return SaveResult::NoArea;
    QList<Write> writes;
    for (Service s : services())
        if (sections.value(s).isArranged())
            writes << Write{s, 0, true, sections.value(s)};
    return write(areaId, writes);
}

ScheduleArrangement::SaveResult ScheduleArrangement::write(const QVariant &areaId, const QList<Write> &writes)
{
    // Completeness is checked before the database is touched, so an incomplete section returns
    // before any transaction starts.
    for (const Write &w : writes)
        if (w.insert && !complete(w.service, w.section))
            return SaveResult::Incomplete;

    Database &db = Database::con1();
    Database::Transaction t(db);
    // Locks the order for the length of the save: a second desk saving
    // the same order waits here until this save is committed, and then
    // sees that the schedule is no longer the one it read.
    if (db.exec(QStringLiteral("update T_Order set Oder_ID=Oder_ID where Oder_ID=:o"), {{"o", m_orderId}}) == 0)
        return SaveResult::OrderMissing;
    QSet<qint64> now;
    for (const QSqlRecord &r :
         db.records(QStringLiteral("select Rmdt_ID from T_RemindData where Oder_ID=:o"), {{"o", m_orderId}}))
        now.insert(r.value(0).toLongLong());
    // Any row added or removed for this order since load(), for any action, makes the sets differ.
    if (now != m_readIds)
        return SaveResult::ChangedMeanwhile;
    // Unchanged is returned only after the lock and the check, so it means nothing was written and
    // nothing changed meanwhile.
    if (writes.isEmpty())
        return SaveResult::Unchanged;
    for (const Write &w : writes) {
        // A replaced entry gets a new key, so any other desk that read the
        // order before this save finds its schedule changed.
        if (w.replaces != 0
            && db.exec(QStringLiteral("DELETE FROM T_RemindData WHERE Rmdt_ID=:rmdtID"), {{"rmdtID", w.replaces}}) != 1)
            return SaveResult::ChangedMeanwhile;
        if (!w.insert)
            continue;
        const Section &sec = w.section;
        QDateTime start, end;
        // Production is stored as midnight of its first and last days. Other services take both
        // times on the section date: Indoor from 09:00 to 11:30 is written as that date at 09:00
        // and that date at 11:30.
        if (w.service == Production) {
            start = QDateTime(sec.date, QTime(0, 0));
            end = QDateTime(sec.endDate, QTime(0, 0));
        } else {
            start = QDateTime(sec.date, sec.startTime);
            end = QDateTime(sec.date, sec.endTime);
        }
        const QList<Staff> used = staffOf(w.service);
        // Staff the service does not use are written as NULL even if the section holds them. For
        // example, Selection leaves the photographer columns empty.
        auto staff = [&](Staff st) { return used.contains(st) ? orNull(sec.staff(st)) : orNull(QString()); };
        db.exec(QStringLiteral("INSERT INTO T_RemindData(Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_area,Rmdt_Action,"
                               "Rmdt_EmployeeID,Rmdt_SyId,Rmdt_SyzlId,Rmdt_HzId,Rmdt_HzzlId,Rmdt_remark) "
                               "VALUES(:orderID,:rmdtDate,:Rmdtdateend,:Rmdtarea,:rmdtAction,:employeeID,:SyId,"
                               ":SyzlId,:HzId,:HzzlId,:remark)"),
                {{"orderID", m_orderId},
                 {"rmdtDate", start},
                 {"Rmdtdateend", end},
                 {"Rmdtarea", areaId.toInt()},
                 {"rmdtAction", actionName(w.service)},
                 {"employeeID", staff(Staff::Member)},
                 {"SyId", staff(Staff::Photographer)},
                 {"SyzlId", staff(Staff::PhotographerAssistant)},
                 {"HzId", staff(Staff::MakeupArtist)},
                 {"HzzlId", staff(Staff::MakeupAssistant)},
                 {"remark", staff(Staff::Other)}});
    }
    t.commit();
    // Reloads after the commit, so the read ids and entry ids match the new rows for the next
    // save.
    load();
    return SaveResult::Saved;
}

bool ScheduleArrangement::deleteEntry(qint64 entryId)
{
    // Deletes without the order lock or the read-id check, and reloads whatever the count. True
    // when at least one row went.
    const int n = Database::con1().exec(QStringLiteral("DELETE FROM T_RemindData WHERE Rmdt_ID=:rmdtID"),
                                        {{"rmdtID", entryId}});
    load();
    return n > 0;
}

QList<ScheduleArrangement::DayRow> ScheduleArrangement::dayEntries(const QDate &day)
{
    QList<DayRow> out;
    // Matches rows from 00:00:00 to 23:59:59 of the day, in start then id order. A null area reads
    // as 0.
    const auto rows = Database::con1().records(
        QStringLiteral("select Rmdt_area,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_EmployeeID,Rmdt_SyId,Rmdt_HzId "
                       "from T_RemindData where Rmdt_Date between :a and :b order by Rmdt_Date,Rmdt_ID"),
        {{"a", QDateTime(day, QTime(0, 0))}, {"b", QDateTime(day, QTime(23, 59, 59))}});
    for (const QSqlRecord &r : rows) {
        DayRow d;
        d.area = r.value(0).toInt();
        d.start = DateText::toDateTime(r.value(1));
        d.end = DateText::toDateTime(r.value(2));
        d.action = r.value(3).toString();
        d.staff = leadStaff(r, {4, 5, 6});
        out << d;
    }
    return out;
}


QList<ScheduleArrangement::TableRow> ScheduleArrangement::tableRows(const QDate &from, const QDate &to)
{
    QList<TableRow> out;
    // Each subquery takes max(), so it yields one value per row even if several order or customer
    // rows match. The customer's phone is looked up through the order's card id.
    const auto rows = Database::con1().records(
        QStringLiteral(
            "select r.Rmdt_Action,r.Oder_ID,r.Rmdt_Date,r.Rmdt_EmployeeID,r.Rmdt_SyId,r.Rmdt_HzId,r.Rmdt_bit,"
            "(select max(o.Cstm_ID) from T_Order o where o.Oder_ID=r.Oder_ID) as cardid,"
            "(select max(o.Cstm_Name) from T_Order o where o.Oder_ID=r.Oder_ID) as cardnames,"
            "(select max(o.Phse_Name) from T_Order o where o.Oder_ID=r.Oder_ID) as packages,"
            "(select max(c.Cstm_Phone) from T_Customer c where c.Cstm_ID=(select max(o.Cstm_ID) from T_Order o "
            "where o.Oder_ID=r.Oder_ID)) as phone "
            "from T_RemindData r where r.Rmdt_Date between :a and :b order by r.Rmdt_Date,r.Rmdt_ID"),
        {{"a", QDateTime(from, QTime(0, 0))}, {"b", QDateTime(to, QTime(23, 59, 59))}});
    for (const QSqlRecord &r : rows) {
        TableRow t;
        t.action = r.value(0).toString();
        t.orderId = r.value(1).toString();
        t.start = DateText::toDateTime(r.value(2));
        t.staff = leadStaff(r, {3, 4, 5});
        t.finished = r.value(6).toBool();
        t.cardId = r.value(7).toString();
        t.customerName = r.value(8).toString();
        t.packageNames = r.value(9).toString();
        t.phone = r.value(10).toString();
        out << t;
    }
    // Grouped by service in the order of the sections, then by telephone number.
    std::stable_sort(out.begin(), out.end(), [](const TableRow &a, const TableRow &b) {
        const int sa = serviceOfAction(a.action), sb = serviceOfAction(b.action);
        if (sa != sb)
            return sa < sb;
        return a.phone < b.phone;
    });
    return out;
}

QString ScheduleArrangement::employeeName(const QString &empeId)
{
    // A blank id returns an empty name without a query.
    if (empeId.trimmed().isEmpty())
        return {};
    return Database::con1()
        .value(QStringLiteral("select Empe_Name from T_Employee where Empe_ID=:id"), {{"id", empeId.trimmed()}})
        .toString();
}
