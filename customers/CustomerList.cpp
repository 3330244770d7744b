#include "CustomerList.h"

#include "Database.h"
#include "DateText.h"
#include "KeyedTable.h"

namespace {

QList<CustomerColumn> buildColumns()
{
    using T = ColumnType;
    return {
        {"个人编号", "Psnl_ID", T::AutoNumber},    {"客户卡号", "Cstm_ID", T::Text},
        {"客户姓名", "Cstm_Name", T::Text},        {"性别", "Cstm_Sex", T::Text},
        {"生日", "Cstm_Birthday", T::Date},        {"客户区域", "Cstm_Area", T::Integer},
        {"结婚日期", "Cstm_MarryDate", T::Date},   {"手机", "Cstm_MobilePhone", T::Text},
        {"电话", "Cstm_Phone", T::Text},           {"小灵通", "Cstm_MobilePhone1", T::Text},
        {"职业", "Cstm_Vocation", T::Text},        {"电子邮件", "Cstm_EMail", T::Text},
        {"客户等级", "Cstm_Grade", T::Integer},    {"客户类别", "Cstm_Kind", T::Integer},
        {"工作单位", "Cstm_Employer", T::Text},    {"住址", "Cstm_Address", T::Text},
        {"介绍人", "Cstm_Introducer", T::Text},    {"介绍人编号", "Cstm_IntroID", T::Text},
        {"消息来源", "Cstm_Origin", T::Integer},   {"相片", "Cstm_pic", T::Picture},
        {"备注", "Cstm_Remark", T::Memo},
    };
}

QString selectList()
{
    QStringList parts;
    for (const CustomerColumn &c : CustomerList::columns())
        parts << QStringLiteral("a.%1 AS %2").arg(c.column, c.caption);
    return QStringLiteral("select ") + parts.join(QLatin1Char(',')) + QStringLiteral(" from T_Customer a");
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

void CustomerList::run()
{
    QString sql = selectList();
    SqlParams params;
    if (m_filterKind == FilterKind::Card) {
        sql += QStringLiteral(" where a.Cstm_ID=:card");
        params.insert(QStringLiteral("card"), m_filterValue);
    } else if (m_filterKind == FilterKind::Field) {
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
                const QString p = QStringLiteral("k%1").arg(marks.size());
                marks << QLatin1Char(':') + p;
                params.insert(p, e.id);
            }
            sql += marks.isEmpty() ? QStringLiteral(" where 1=0")
                                   : QStringLiteral(" where a.%1 in (%2)").arg(c->column, marks.join(QLatin1Char(',')));
        } else {
            const bool text = c->type == ColumnType::Text || c->type == ColumnType::Memo;
            const QString field = text ? QStringLiteral("a.") + c->column
                                       : QStringLiteral("CAST(a.%1 AS TEXT)").arg(c->column);
            sql += QStringLiteral(" where %1 like :pattern").arg(field);
            params.insert(QStringLiteral("pattern"), QLatin1Char('%') + m_filterValue + QLatin1Char('%'));
        }
    }
    sql += QStringLiteral(" order by a.Cstm_ID,a.Cstm_Sex,a.Psnl_ID");
    m_model.setQuery(Database::con1(), sql, params);
    emit reloaded();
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
    switch (column.type) {
    case ColumnType::Integer:
    case ColumnType::AutoNumber:
    case ColumnType::Number:
        if (value.isNull() || value.toString().trimmed().isEmpty())
            return QVariant();
        return value;
    case ColumnType::Date: {
        const QDateTime dt = DateText::toDateTime(value);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case ColumnType::Picture: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    default:
        return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
    }
}

QVariant CustomerList::insertCustomer(const QVariantMap &values)
{
    QStringList names, marks;
    SqlParams params;
    for (const CustomerColumn &c : columns()) {
        if (c.type == ColumnType::AutoNumber || !values.contains(c.caption))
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
        const int i = asRead.indexOf(c.caption);
        if (i >= 0)
            read.insert(c.column, asRead.value(i));
    }
    return read;
}

} // namespace

void CustomerList::updateCustomer(const QSqlRecord &asRead, const QVariantMap &values)
{
    QVariantMap edited;
    for (const CustomerColumn &c : columns()) {
        if (c.type == ColumnType::AutoNumber || !values.contains(c.caption))
            continue;
        edited.insert(c.column, storedValue(c, values.value(c.caption)));
    }
    customerTable().saveRow(columnsAsRead(asRead), edited);
}

void CustomerList::deleteCustomer(const QSqlRecord &asRead)
{
    customerTable().removeRow(columnsAsRead(asRead));
}

void CustomerList::removeRow(int row)
{
    const QSqlRecord r = record(row);
    if (r.isEmpty())
        return;
    deleteCustomer(r);
    run();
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
        return raw.toByteArray().isEmpty() ? QString() : QStringLiteral("(图片)");
    return raw;
}
