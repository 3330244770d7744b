/*
 * Keeps the customer list shown in the grid. It holds a fixed table of caption, column and schema
 * type, a paged seek model over T_Customer ordered by card number, sex rank and person id, and a
 * display proxy that turns lookup keys, dates and the photo flag into text. open loads the lookup
 * lists and regions once, then run builds the select from the column table and the current filter
 * and hands it to the model. After a write, placeRow puts the one changed row where the order says
 * without reading the list again, and falls back to run only for a row with no card number. Static
 * helpers map captions to columns for inserts, updates and deletes.
 */
#include "CustomerList.h"

#include "ColumnTypes.h"
#include "Database.h"
#include "DateText.h"
#include "KeyedTable.h"
#include "Schema.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

// The order here is both the grid's column order and the index every caption lookup returns, so
// column 0 is the person id that the model uses as its key. A column whose type the schema does
// not report is treated as Text.
QList<CustomerColumn> buildColumns()
{
    // Grid order; each column's type is the schema's.
    const QList<std::pair<const char *, const char *>> columns = {
        {"个人编号", "Psnl_ID"},        {"客户卡号", "Cstm_ID"},       {"客户姓名", "Cstm_Name"},
        {"性别", "Cstm_Sex"},           {"生日", "Cstm_Birthday"},     {"客户区域", "Cstm_Area"},
        {"结婚日期", "Cstm_MarryDate"}, {"手机", "Cstm_MobilePhone"},  {"电话", "Cstm_Phone"},
        {"小灵通", "Cstm_MobilePhone1"}, {"职业", "Cstm_Vocation"},    {"电子邮件", "Cstm_EMail"},
        {"客户等级", "Cstm_Grade"},     {"客户类别", "Cstm_Kind"},     {"工作单位", "Cstm_Employer"},
        {"住址", "Cstm_Address"},       {"介绍人", "Cstm_Introducer"}, {"介绍人编号", "Cstm_IntroID"},
        {"消息来源", "Cstm_Origin"},    {"相片", "Cstm_pic"},          {"备注", "Cstm_Remark"},
        {"不接收短信", "Cstm_NoSms"},
    };
    QList<CustomerColumn> out;
    for (const auto &[caption, column] : columns)
        out << CustomerColumn{QString::fromUtf8(caption), QString::fromUtf8(column),
                              ColumnTypes::of(QStringLiteral("T_Customer"), QString::fromUtf8(column)).value_or(ColumnType::Text)};
    return out;
}

// Groom, bride, then anything else, as the ordering index holds it.
QString sexRankExpression()
{
    // Built once for alias a and then reused by every query the list runs.
    static const QString rank = Schema::customerSexRank(QStringLiteral("a"));
    return rank;
}

// Ranks a row's sex in the same order as the SQL expression, 0, 1 and then 2 for anything else,
// including null. placeRow compares these ranks to decide whether an edited row changed its place.
int sexRank(const QVariant &sex)
{
    const QString s = sex.toString();
    return s == QStringLiteral("男") ? 0 : s == QStringLiteral("女") ? 1 : 2;
}

// Picture columns are selected as a 0 or 1 flag so that pages never carry image bytes. Every
// column is aliased by its caption, which is how records, filters and the editor find fields, e.g.
// a.Cstm_Name AS 客户姓名.
QString selectList()
{
    QStringList parts;
    for (const CustomerColumn &c : CustomerList::columns()) {
        if (c.type == ColumnType::Picture) // whether there is one; the picture is read per person
            parts << QStringLiteral("case when a.%1 is null then 0 else 1 end AS %2").arg(c.column, c.caption);
        else
            parts << QStringLiteral("a.%1 AS %2").arg(c.column, c.caption);
    }
    return QStringLiteral("select ") + parts.join(QLatin1Char(',')) + QStringLiteral(" from T_Customer a");
}

// The list's order, card, groom before bride, person: the keys the index
// ix_customer_order holds, which the list's pages seek by.
QList<PagedQueryModel::SeekKey> orderKeys()
{
    // Each key pairs an SQL expression with a function that reads the same value from a loaded
    // row, so both sides agree on the order the pages follow.
    const int card = CustomerList::columnIndex(QStringLiteral("客户卡号"));
    const int sex = CustomerList::columnIndex(QStringLiteral("性别"));
    return {
        {QStringLiteral("a.Cstm_ID"), [card](const PagedQueryModel::Row &r) { return r.value(card); }},
        {sexRankExpression(), [sex](const PagedQueryModel::Row &r) { return QVariant(sexRank(r.value(sex))); }},
        {QStringLiteral("a.Psnl_ID"), [](const PagedQueryModel::Row &r) { return r.value(0); }},
    };
}

// The row of `b` sorts before the row of `a` in the list's order (a's card
// is not empty). The engines place rows without a card number first
// (SQLite) or last (PostgreSQL), as their ORDER BY does.
QString sortsBefore(const QString &b, const QString &a)
{
    // For aliases b and a it yields: b's card is less than a's, or the cards are equal and b's sex
    // rank is lower, or both are equal and b's Psnl_ID is lower. On SQLite a null card on b also
    // sorts before.
    const QString rb = Schema::customerSexRank(b), ra = Schema::customerSexRank(a);
    QString cond = QStringLiteral("(%1.Cstm_ID<%2.Cstm_ID or (%1.Cstm_ID=%2.Cstm_ID and (%3<%4 or (%3=%4 and %1.Psnl_ID<%2.Psnl_ID))))")
                       .arg(b, a, rb, ra);
    if (Database::con1().engine() == DbSettings::Engine::Sqlite)
        cond = QStringLiteral("(%1.Cstm_ID is null or %2)").arg(b, cond);
    return cond;
}

} // namespace

// A value at exactly midnight shows as a date only, and any other time keeps the time. A value
// that does not convert to a valid date and time shows empty.
QString customerDateText(const QVariant &value)
{
    const QDateTime dt = DateText::toDateTime(value);
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return DateText::date(dt.date());
    return DateText::dateTime(dt);
}

// The grid reads through the proxy. Key column 0, the person id, is what rowOfKey and the row
// placement functions look rows up by.
CustomerList::CustomerList(QObject *parent)
    : QObject(parent)
{
    m_grid.setSourceModel(&m_model);
    m_model.setKeyColumn(0);
}

const QList<CustomerColumn> &CustomerList::columns()
{
    // Built on the first call and kept for the process, so references from columns and pointers
    // from columnByCaption stay valid.
    static const QList<CustomerColumn> c = buildColumns();
    return c;
}

// Returns null for a caption that is not in the table.
const CustomerColumn *CustomerList::columnByCaption(const QString &caption)
{
    for (const CustomerColumn &c : columns())
        if (c.caption == caption)
            return &c;
    return nullptr;
}

// Returns -1 for a caption that is not in the table.
int CustomerList::columnIndex(const QString &caption)
{
    const auto &cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols.at(i).caption == caption)
            return i;
    return -1;
}

// Runs only once, and later calls do nothing. The region names read here serve both filtering and
// display, and refresh does not read them again.
void CustomerList::open()
{
    if (m_open)
        return;
    Database &db = Database::con1();
    if (!LookupLists::instance().isLoaded())
        LookupLists::instance().load(db);
    m_regions.clear();
    QSqlQuery q = db.query(QStringLiteral("select * from T_VariedKind where Kind_Sign=4"));
    while (q.next())
        m_regions << LookupEntry{q.value(QStringLiteral("Kind_ID")), q.value(QStringLiteral("Kind_Name")).toString()};
    run();
    m_open = true;
}

void CustomerList::refresh()
{
    run();
}

// Returns a condition on alias and adds its parameters to params; an empty result means no filter.
// A card filter is an exact match. For the three lookup captions the text is matched
// case-insensitively against the names in memory and becomes a list of ids: text matching two
// region names gives alias.Cstm_Area in (:r0,:r1), and no match gives 1=0 so no row shows. Other
// fields use LIKE %text%, with non-text types cast to TEXT first.
QString CustomerList::filterCondition(SqlParams &params, const QString &alias) const
{
    if (m_filterKind == FilterKind::Card) {
        params.insert(QStringLiteral("card"), m_filterValue);
        return alias + QStringLiteral(".Cstm_ID=:card");
    }
    if (m_filterKind != FilterKind::Field)
        return {};
    const CustomerColumn *c = columnByCaption(m_filterCaption);
    // Names shown through a list are searched by the name staff see.
    const QList<LookupEntry> *names = nullptr;
    if (c->caption == QStringLiteral("客户区域"))
        names = &m_regions;
    else if (c->caption == QStringLiteral("客户等级"))
        names = &LookupLists::instance().grades();
    else if (c->caption == QStringLiteral("客户类别"))
        names = &LookupLists::instance().serviceAreas();
    if (names) {
        QStringList marks;
        for (const LookupEntry &e : *names) {
            if (!e.name.contains(m_filterValue, Qt::CaseInsensitive))
                continue;
            const QString p = QStringLiteral("r%1").arg(marks.size());
            marks << QLatin1Char(':') + p;
            params.insert(p, e.id);
        }
        return marks.isEmpty() ? QStringLiteral("1=0") : QStringLiteral("%1.%2 in (%3)").arg(alias, c->column, marks.join(QLatin1Char(',')));
    }
    const bool text = c->type == ColumnType::Text || c->type == ColumnType::Memo;
    const QString field = text ? alias + QLatin1Char('.') + c->column : QStringLiteral("CAST(%1.%2 AS TEXT)").arg(alias, c->column);
    params.insert(QStringLiteral("pattern"), QLatin1Char('%') + m_filterValue + QLatin1Char('%'));
    return field + QStringLiteral(" like :pattern");
}

// Rebuilds the query from the current filter each time and emits reloaded, so any row placed or
// pinned by placeRow is dropped.
void CustomerList::run()
{
    SqlParams params;
    const QString cond = filterCondition(params);
    m_model.setSeekQuery(Database::con1(), selectList(), cond, orderKeys(), params);
    emit reloaded();
}

// Returns the row the person now occupies. It returns -1 when the row no longer exists or fails
// the filter, and any loaded copy is dropped. A loaded row whose card and sex rank are unchanged
// is replaced in place. A row whose order keys changed is removed and placed again by a recursive
// call, which then takes the not-loaded path.
int CustomerList::placeRow(const QVariant &psnlId)
{
    // One statement reads the row as it is now and, beside it, where it
    // goes: whether the last row read sorts before it (it then goes after
    // the rows read), else how many rows sort before it, and how many of
    // the rows pinned after the rows read do.
    SqlParams params;
    const QString cond = filterCondition(params);
    const QString filter = cond.isEmpty() ? QString() : QStringLiteral(" and ") + cond;
    // The second call builds the same condition for alias b and inserts the same parameter names
    // with the same values, so both aliases share them.
    const QString otherFilter = cond.isEmpty() ? QString() : QStringLiteral(" and ") + filterCondition(params, QStringLiteral("b"));
    params.insert(QStringLiteral("id"), psnlId);
    // head counts the rows read in order from the pages. Rows from head up to rowCount are the
    // pinned rows placed after them.
    const int head = m_model.headRows();
    QString beyond = QStringLiteral("1=0");
    // Only while pages remain unread can the row belong beyond the rows read. Example: the last
    // row read has card 100 and this row has card 250, so place_in_head comes back as -1 and the
    // row is pinned.
    if (head > 0 && !m_model.isComplete()) {
        params.insert(QStringLiteral("last"), m_model.record(head - 1).value(0));
        beyond = QStringLiteral("exists (select 1 from T_Customer b where b.Psnl_ID=:last and %1)").arg(sortsBefore(QStringLiteral("b"), QStringLiteral("a")));
    }
    QString pinned = QStringLiteral("0");
    if (m_model.pinnedRows() > 0) {
        QStringList marks;
        for (int r = head; r < m_model.rowCount(); ++r) {
            const QString name = QStringLiteral("p%1").arg(marks.size());
            marks << QLatin1Char(':') + name;
            params.insert(name, m_model.record(r).value(0));
        }
        pinned = QStringLiteral("(select count(*) from T_Customer b where b.Psnl_ID in (%1) and %2)")
                     .arg(marks.join(QLatin1Char(',')), sortsBefore(QStringLiteral("b"), QStringLiteral("a")));
    }
    // Two extra columns come after the caption columns. place_in_head counts the filtered rows
    // that sort before this one.
    const QString place = QStringLiteral(",case when %1 then -1 else (select count(*) from T_Customer b where %2%3) end AS place_in_head,%4 AS place_in_pinned")
                              .arg(beyond, sortsBefore(QStringLiteral("b"), QStringLiteral("a")), otherFilter, pinned);
    QString select = selectList();
    // Splices the extra columns in just before the FROM, relying on selectList ending with exactly
    // that text.
    select.replace(QStringLiteral(" from T_Customer a"), place + QStringLiteral(" from T_Customer a"));
    QList<PagedQueryModel::Row> found = m_model.readRows(select + QStringLiteral(" where a.Psnl_ID=:id") + filter, params);
    int row = m_model.rowOfKey(psnlId);
    if (found.isEmpty()) {
        m_model.removeLoadedRow(row);
        return -1;
    }
    PagedQueryModel::Row values = found.first();
    // The pinned count is the last column and the head place comes before it. Taking both off
    // leaves values in caption column order, as the model's rows hold them.
    const int inPinned = values.takeLast().toInt();
    const int inHead = values.takeLast().toInt();
    const int card = columnIndex(QStringLiteral("客户卡号")), sex = columnIndex(QStringLiteral("性别"));
    if (row >= 0) {
        const QSqlRecord was = m_model.record(row);
        // The person id never changes, so an equal card and sex rank mean the row keeps its
        // position.
        if (was.value(card) == values.value(card) && sexRank(was.value(sex)) == sexRank(values.value(sex))) {
            m_model.replaceRow(row, values);
            return row;
        }
        // It moves: where it goes is worked out again without it.
        m_model.removeLoadedRow(row);
        return placeRow(psnlId);
    }
    if (values.value(card).isNull()) {
        // No card number to place it by: read the list again.
        run();
        // rowOfPersonalId may fetch further pages until it reaches the row.
        return rowOfPersonalId(psnlId);
    }
    // The row goes into the head when its place lies within the rows read, or anywhere when the
    // whole list is loaded, and qMin turns a place past the end into an append. Example: head 50
    // and inHead 12 insert at row 12. A complete list of 50 with inHead 60 appends at row 50.
    if (inHead >= 0 && (inHead < head || m_model.isComplete())) {
        m_model.insertHeadRow(qMin(inHead, head), values);
        return qMin(inHead, head);
    }
    // Beyond the rows read: pinned after them, in order among the pinned rows.
    return m_model.pinRow(inPinned, values);
}

int CustomerList::refreshKeeping(const QVariant &psnlId)
{
    run();
    // With a null or invalid id the list is only rerun and no row is placed.
    if (!psnlId.isValid() || psnlId.isNull())
        return -1;
    return placeRow(psnlId);
}

void CustomerList::setCardFilter(const QString &card)
{
    m_filterKind = FilterKind::Card;
    // The caption is stored only so filterText can show it.
    m_filterCaption = QStringLiteral("客户卡号");
    m_filterValue = card;
    run();
}

void CustomerList::setFieldFilter(const QString &caption, const QString &text)
{
    const CustomerColumn *c = columnByCaption(caption);
    // An unknown caption or the picture column leaves the current filter and list unchanged.
    if (!c || c->type == ColumnType::Picture)
        return;
    m_filterKind = FilterKind::Field;
    m_filterCaption = caption;
    m_filterValue = text;
    run();
}

void CustomerList::clearFilter()
{
    m_filterKind = FilterKind::None;
    m_filterCaption.clear();
    m_filterValue.clear();
    run();
}

QString CustomerList::filterText() const
{
    switch (m_filterKind) {
    case FilterKind::None: return {};
    case FilterKind::Card: return m_filterCaption + QLatin1Char('=') + m_filterValue;
    // Example: caption 电话 with text 88 gives 电话 like %88%.
    case FilterKind::Field: return m_filterCaption + QStringLiteral(" like %") + m_filterValue + QLatin1Char('%');
    }
    return {};
}

QSqlRecord CustomerList::record(int row) const
{
    // An out-of-range row yields an empty record, which the editor takes as no current row.
    if (row < 0 || row >= m_model.rowCount())
        return {};
    return m_model.record(row);
}

// Scans the loaded rows and fetches further pages until the id is found or none remain, so a late
// or absent id can load the whole list. An empty id gives -1 at once.
int CustomerList::rowOfPersonalId(const QVariant &psnlId)
{
    const QString key = psnlId.toString();
    if (key.isEmpty())
        return -1;
    int row = 0;
    for (;;) {
        for (; row < m_model.rowCount(); ++row)
            if (m_model.index(row, 0).data().toString() == key)
                return row;
        if (!m_model.canFetchMore())
            return -1;
        m_model.fetchMore();
    }
}

QVariant CustomerList::storedValue(const CustomerColumn &column, const QVariant &value)
{
    // Text columns are never written as null, and a null becomes an empty string.
    if (column.type == ColumnType::Text || column.type == ColumnType::Memo)
        return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
    if (column.type == ColumnType::YesNo && value.isNull()) // a flag is never unset
        return false;
    // Other types go through ColumnTypes, and a value it cannot store becomes a null QVariant.
    return ColumnTypes::storable(column.type, value).value_or(QVariant());
}

// The photo column of a row read from the list holds only whether there is
// a photo; it is written only when a picture was loaded into it.
static bool writesColumn(const CustomerColumn &c, const QVariantMap &values)
{
    // Auto-number columns are never written, and captions absent from values leave their column
    // untouched.
    if (c.type == ColumnType::AutoNumber || !values.contains(c.caption))
        return false;
    return c.type != ColumnType::Picture || values.value(c.caption).metaType().id() == QMetaType::QByteArray;
}

QVariant CustomerList::insertCustomer(const QVariantMap &values)
{
    QStringList names, marks;
    SqlParams params;
    for (const CustomerColumn &c : columns()) {
        if (!writesColumn(c, values))
            continue;
        const QString p = QStringLiteral("p%1").arg(names.size());
        names << c.column;
        marks << QLatin1Char(':') + p;
        params.insert(p, storedValue(c, values.value(c.caption)));
    }
    // With nothing to write, an empty card number is inserted so that a row is still created.
    if (names.isEmpty()) {
        names << QStringLiteral("Cstm_ID");
        marks << QStringLiteral(":p0");
        params.insert(QStringLiteral("p0"), QString());
    }
    // Psnl_ID is named as the key column, and the value insert returns is handed back as the new
    // row's id.
    return Database::con1().insert(QStringLiteral("insert into T_Customer (%1) values (%2)")
                                       .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                   params, QStringLiteral("Psnl_ID"));
}

namespace {

KeyedTable customerTable()
{
    return KeyedTable(QStringLiteral("T_Customer"), QStringLiteral("Psnl_ID"), KeyedTable::AutoKey);
}

// The record of a list row (captions) as table columns.
QVariantMap columnsAsRead(const QSqlRecord &asRead)
{
    QVariantMap read;
    for (const CustomerColumn &c : CustomerList::columns()) {
        // The list holds only whether there is a photo, not the photo.
        const int i = asRead.indexOf(c.caption);
        // The result is keyed by table column, as KeyedTable's saveRow and removeRow take the row
        // as read.
        if (i >= 0 && c.type != ColumnType::Picture)
            read.insert(c.column, asRead.value(i));
    }
    return read;
}

} // namespace

void CustomerList::updateCustomer(const QSqlRecord &asRead, const QVariantMap &values)
{
    QVariantMap edited;
    // Only the captions present in values are written, keyed by table column, against the row as
    // it was read.
    for (const CustomerColumn &c : columns()) {
        if (!writesColumn(c, values))
            continue;
        edited.insert(c.column, storedValue(c, values.value(c.caption)));
    }
    customerTable().saveRow(columnsAsRead(asRead), edited);
}

void CustomerList::deleteCustomer(const QSqlRecord &asRead)
{
    customerTable().removeRow(columnsAsRead(asRead));
}

// Returns the row to show next: the same index, or the new last row, or -1 once the list is empty.
// When the deleted row was the last one loaded and more pages remain, one more page is fetched so
// the next row can take its place. A row out of range deletes nothing and returns -1.
int CustomerList::removeRow(int row)
{
    const QSqlRecord r = record(row);
    if (r.isEmpty())
        return -1;
    deleteCustomer(r);
    m_model.removeLoadedRow(row);
    // The row after it takes its place; it may still be unread.
    if (row >= m_model.rowCount() && m_model.canFetchMore())
        m_model.fetchMore();
    return qMin(row, m_model.rowCount() - 1);
}

QByteArray CustomerList::photo(const QVariant &psnlId)
{
    return Database::con1().value(QStringLiteral("select Cstm_pic from T_Customer where Psnl_ID=:id"), {{"id", psnlId}}).toByteArray();
}

QByteArray CustomerList::photoFromFile(const QString &fileName)
{
    QImageReader reader(fileName);
    // Applies the orientation stored in the image file, so photos appear upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Only images larger than PhotoSide on either side are scaled down, keeping their aspect
    // ratio, and smaller ones are never enlarged.
    if (image.width() > PhotoSide || image.height() > PhotoSide)
        image = image.scaled(PhotoSide, PhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Converted to RGB32 before saving as JPEG at quality 85. An unreadable file or a failed save
    // gives an empty array.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 85))
        return {};
    return jpeg;
}

// Only the display role is translated. The edit role and every other role return raw values, so
// records and editors keep ids, dates and the photo flag. Region, grade and category ids show as
// their names, dates go through customerDateText, and a non-zero photo flag shows a label.
QVariant CustomerList::GridModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QVariant raw = QIdentityProxyModel::data(index, Qt::EditRole);
    const CustomerColumn &c = CustomerList::columns().at(index.column());
    if (c.caption == QStringLiteral("客户区域"))
        return LookupLists::nameOf(m_list->regions(), raw);
    if (c.caption == QStringLiteral("客户等级"))
        return LookupLists::nameOf(LookupLists::instance().grades(), raw);
    if (c.caption == QStringLiteral("客户类别"))
        return LookupLists::nameOf(LookupLists::instance().serviceAreas(), raw);
    if (c.type == ColumnType::Date)
        return customerDateText(raw);
    if (c.type == ColumnType::Picture)
        return raw.toInt() != 0 ? QStringLiteral("(图片)") : QString();
    return raw;
}
