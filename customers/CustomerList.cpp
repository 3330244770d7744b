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
    static const QString rank = Schema::customerSexRank(QStringLiteral("a"));
    return rank;
}

int sexRank(const QVariant &sex)
{
    const QString s = sex.toString();
    return s == QStringLiteral("男") ? 0 : s == QStringLiteral("女") ? 1 : 2;
}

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

QString orderBy()
{
    return QStringLiteral(" order by a.Cstm_ID,%1,a.Psnl_ID").arg(sexRankExpression());
}

// Rows that sort before the row (card, rank, id) in the list's order. The
// engines place rows without a card number differently: first (SQLite) or
// last (PostgreSQL), as their ORDER BY does.
QString sortsBefore(SqlParams &params, const QVariant &card, const QVariant &sex, const QVariant &id)
{
    params.insert(QStringLiteral("k0"), card);
    params.insert(QStringLiteral("k1"), sexRank(sex));
    params.insert(QStringLiteral("k2"), id);
    const QString rank = sexRankExpression();
    QString cond = QStringLiteral("(a.Cstm_ID<:k0 or (a.Cstm_ID=:k0 and (%1<:k1 or (%1=:k1 and a.Psnl_ID<:k2))))").arg(rank);
    if (Database::con1().engine() == DbSettings::Engine::Sqlite)
        cond = QStringLiteral("(a.Cstm_ID is null or %1)").arg(cond);
    return cond;
}

} // namespace

QString customerDateText(const QVariant &value)
{
    const QDateTime dt = DateText::toDateTime(value);
    if (!dt.isValid())
        return {};
    if (dt.time() == QTime(0, 0))
        return DateText::date(dt.date());
    return DateText::dateTime(dt);
}

CustomerList::CustomerList(QObject *parent)
    : QObject(parent)
{
    m_grid.setSourceModel(&m_model);
    m_model.setKeyColumn(0);
}

const QList<CustomerColumn> &CustomerList::columns()
{
    static const QList<CustomerColumn> c = buildColumns();
    return c;
}

const CustomerColumn *CustomerList::columnByCaption(const QString &caption)
{
    for (const CustomerColumn &c : columns())
        if (c.caption == caption)
            return &c;
    return nullptr;
}

int CustomerList::columnIndex(const QString &caption)
{
    const auto &cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols.at(i).caption == caption)
            return i;
    return -1;
}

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

QString CustomerList::filterCondition(SqlParams &params) const
{
    if (m_filterKind == FilterKind::Card) {
        params.insert(QStringLiteral("card"), m_filterValue);
        return QStringLiteral("a.Cstm_ID=:card");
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
        return marks.isEmpty() ? QStringLiteral("1=0") : QStringLiteral("a.%1 in (%2)").arg(c->column, marks.join(QLatin1Char(',')));
    }
    const bool text = c->type == ColumnType::Text || c->type == ColumnType::Memo;
    const QString field = text ? QStringLiteral("a.") + c->column : QStringLiteral("CAST(a.%1 AS TEXT)").arg(c->column);
    params.insert(QStringLiteral("pattern"), QLatin1Char('%') + m_filterValue + QLatin1Char('%'));
    return field + QStringLiteral(" like :pattern");
}

void CustomerList::run()
{
    SqlParams params;
    const QString cond = filterCondition(params);
    QString sql = selectList();
    if (!cond.isEmpty())
        sql += QStringLiteral(" where ") + cond;
    m_model.setQuery(Database::con1(), sql + orderBy(), params);
    emit reloaded();
}

int CustomerList::placeRow(const QVariant &psnlId)
{
    Database &db = Database::con1();
    SqlParams params;
    QString cond = filterCondition(params);
    const QString filter = cond.isEmpty() ? QString() : QStringLiteral(" and ") + cond;
    params.insert(QStringLiteral("id"), psnlId);
    const QList<PagedQueryModel::Row> found =
        m_model.readRows(selectList() + QStringLiteral(" where a.Psnl_ID=:id") + filter, params);
    int row = m_model.rowOfKey(psnlId);
    if (found.isEmpty()) {
        m_model.removeLoadedRow(row);
        return -1;
    }
    const PagedQueryModel::Row &values = found.first();
    const int card = columnIndex(QStringLiteral("客户卡号")), sex = columnIndex(QStringLiteral("性别"));
    if (row >= 0) {
        const QSqlRecord was = m_model.record(row);
        if (was.value(card) == values.value(card) && sexRank(was.value(sex)) == sexRank(values.value(sex))) {
            m_model.replaceRow(row, values);
            return row;
        }
        m_model.removeLoadedRow(row);
    }
    if (values.value(card).isNull()) {
        // No card number to place it by: read the list again.
        run();
        return rowOfPersonalId(psnlId);
    }
    // How many rows sort before it, counted only as far as the rows read.
    SqlParams before;
    filterCondition(before);
    const QString precedes = sortsBefore(before, values.value(card), values.value(sex), psnlId);
    const int head = m_model.headRows();
    // The usual new card sorts after every row read so far: one lookup of the
    // last row read says so, without counting the rows before it.
    bool beyondHead = false;
    if (head > 0 && !m_model.isComplete()) {
        SqlParams last;
        const QString lastPrecedes = sortsBefore(last, values.value(card), values.value(sex), psnlId);
        last.insert(QStringLiteral("last"), m_model.record(head - 1).value(0));
        beyondHead = db.value(QStringLiteral("select count(*) from T_Customer a where a.Psnl_ID=:last and ") + lastPrecedes, last)
                         .toInt()
                     > 0;
    }
    if (!beyondHead) {
        const int position = db.value(QStringLiteral("select count(*) from (select a.Psnl_ID from T_Customer a where %1%2 limit %3) t")
                                          .arg(precedes, filter)
                                          .arg(head + 1),
                                      before)
                                 .toInt();
        if (position < head || m_model.isComplete()) {
            m_model.insertHeadRow(qMin(position, head), values);
            return qMin(position, head);
        }
    }
    // Beyond the rows read: pinned after them, in order among the pinned rows.
    int among = 0;
    if (m_model.pinnedRows() > 0) {
        SqlParams pinned;
        const QString p = sortsBefore(pinned, values.value(card), values.value(sex), psnlId);
        QStringList marks;
        for (int r = head; r < m_model.rowCount(); ++r) {
            const QString name = QStringLiteral("p%1").arg(marks.size());
            marks << QLatin1Char(':') + name;
            pinned.insert(name, m_model.record(r).value(0));
        }
        among = db.value(QStringLiteral("select count(*) from T_Customer a where a.Psnl_ID in (%1) and %2").arg(marks.join(QLatin1Char(',')), p),
                         pinned)
                    .toInt();
    }
    return m_model.pinRow(among, values);
}

int CustomerList::refreshKeeping(const QVariant &psnlId)
{
    run();
    if (!psnlId.isValid() || psnlId.isNull())
        return -1;
    return placeRow(psnlId);
}

void CustomerList::setCardFilter(const QString &card)
{
    m_filterKind = FilterKind::Card;
    m_filterCaption = QStringLiteral("客户卡号");
    m_filterValue = card;
    run();
}

void CustomerList::setFieldFilter(const QString &caption, const QString &text)
{
    const CustomerColumn *c = columnByCaption(caption);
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
    case FilterKind::Field: return m_filterCaption + QStringLiteral(" like %") + m_filterValue + QLatin1Char('%');
    }
    return {};
}

QSqlRecord CustomerList::record(int row) const
{
    if (row < 0 || row >= m_model.rowCount())
        return {};
    return m_model.record(row);
}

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
    if (column.type == ColumnType::Text || column.type == ColumnType::Memo)
        return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
    if (column.type == ColumnType::YesNo && value.isNull()) // a flag is never unset
        return false;
    return ColumnTypes::storable(column.type, value).value_or(QVariant());
}

// The photo column of a row read from the list holds only whether there is
// a photo; it is written only when a picture was loaded into it.
static bool writesColumn(const CustomerColumn &c, const QVariantMap &values)
{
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
    if (names.isEmpty()) {
        names << QStringLiteral("Cstm_ID");
        marks << QStringLiteral(":p0");
        params.insert(QStringLiteral("p0"), QString());
    }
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
        if (i >= 0 && c.type != ColumnType::Picture)
            read.insert(c.column, asRead.value(i));
    }
    return read;
}

} // namespace

void CustomerList::updateCustomer(const QSqlRecord &asRead, const QVariantMap &values)
{
    QVariantMap edited;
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
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > PhotoSide || image.height() > PhotoSide)
        image = image.scaled(PhotoSide, PhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 85))
        return {};
    return jpeg;
}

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
