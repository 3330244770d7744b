/*
 * Builds the statements that read a card's orders, its potential customer and the follow-ups of an
 * order or card, and writes follow-ups and an order's lost flag through two KeyedTable instances.
 * The reads return Chinese captions; writes map those captions back to column names with byColumn,
 * so a record as a list read it, and the user's edits, become column-keyed maps for saveRow and
 * removeRow. add builds its row from an Entry itself, and callers check that Entry with refusal
 * first.
 */
#include "FollowUpRecords.h"

#include "KeyedTable.h"

namespace FollowUpRecords {

namespace {

// Function-local static: built on the first call and shared by every later write through this
// namespace.
const KeyedTable &followUpTable()
{
    static const KeyedTable t(QStringLiteral("ZhuiDanJiLu"), QStringLiteral("id"), KeyedTable::AutoKey);
    return t;
}

const KeyedTable &orderTable()
{
    static const KeyedTable t(QStringLiteral("T_Order"), QStringLiteral("Oder_ID"), KeyedTable::TypedKey);
    return t;
}

// Caption -> column of the lists this window reads and writes back.
const QHash<QString, QString> &followUpColumns()
{
    // Keys are the captions the followUps statement returns ("id" is selected unaliased), so a
    // record from that list maps straight back to columns.
    static const QHash<QString, QString> m = {
        {"id", "id"},           {"单号", "Oder_id"},  {"客户卡号", "Cstm_id"},
        {"追单方式", "Zd_mode"}, {"追单人", "Zd_yg"}, {"追单时间", "Zd_date"},
    };
    return m;
}

const QHash<QString, QString> &orderColumns()
{
    // Keys are the captions ordersOf returns, so setLost can turn the order record as read back
    // into columns.
    static const QHash<QString, QString> m = {
        {"订单号", "Oder_ID"},      {"客户编号", "Cstm_ID"},        {"客户姓名", "Cstm_Name"}, {"拍摄类型", "Oder_PhyKind"},
        {"较欣赏套系", "Phse_Name"}, {"金额", "Oder_MoneyFact"}, {"是否流失", "Oder_ls"},
    };
    return m;
}

// A list's record or edited fields as column -> value; captions the table
// does not know are left out.
QVariantMap byColumn(const QHash<QString, QString> &columns, const QSqlRecord &record)
{
    // Example: a record with fields 单号 and 追单人 yields {Oder_id, Zd_yg}; a field the map lacks
    // (such as 客户名称) has an empty column and is dropped.
    QVariantMap out;
    for (int i = 0; i < record.count(); ++i) {
        const QString column = columns.value(record.fieldName(i));
        if (!column.isEmpty())
            out.insert(column, record.value(i));
    }
    return out;
}

// The same mapping for the edited fields, which arrive keyed by caption rather than as a record.
QVariantMap byColumn(const QHash<QString, QString> &columns, const QVariantMap &fields)
{
    QVariantMap out;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const QString column = columns.value(it.key());
        if (!column.isEmpty())
            out.insert(column, it.value());
    }
    return out;
}

} // namespace

AnalysisQuery ordersOf(const QString &card)
{
    return {QStringLiteral("select Oder_ID as 订单号, Cstm_ID as 客户编号,Cstm_Name as 客户姓名,Oder_PhyKind as 拍摄类型,"
                           "Phse_Name as 较欣赏套系,Oder_MoneyFact as 金额,Oder_ls as 是否流失 from T_Order "
                           "where Cstm_ID=:c order by Oder_ID"),
            {{QStringLiteral("c"), card}}};
}

AnalysisQuery leadOf(const QString &card)
{
    return {QStringLiteral("select Cstm_id as 客户卡号,Cstm_name as 客户名称,Cstm_sex as 性别,Cstm_phone as 电话,"
                           "Cstm_mobilephone as 手机,Cstm_address as 地址,Oder_phykind as 拍摄类型,Oder_money as 预算,"
                           "Phse_name as 较欣赏套系,Oder_salesmanid as 接洽门市,Cstm_date as 登记日期 "
                           "from T_LatencyClient where Cstm_id=:c order by Id"),
            {{QStringLiteral("c"), card}}};
}

AnalysisQuery followUps(Target target, const QString &key)
{
    // The column name goes into the text with arg(), but only ever one of these two literals; the
    // key itself is bound as :k.
    const QString where = target == Target::Order ? QStringLiteral("Oder_id") : QStringLiteral("Cstm_id");
    // Sorting by Zd_date and then id keeps follow-ups of the same time in the order they were
    // added.
    return {QStringLiteral("select id,Oder_id as 单号,Cstm_id as 客户卡号,Zd_mode as 追单方式,Zd_yg as 追单人,Zd_date as 追单时间 "
                           "from ZhuiDanJiLu where %1=:k order by Zd_date,id")
                .arg(where),
            {{QStringLiteral("k"), key}}};
}

// Example: phone and sms ticked with description "X" give "电话短信 描述:X"; with neither ticked the
// text starts with " 描述:".
QString modeText(bool phone, bool sms, const QString &description)
{
    QString mode;
    if (phone)
        mode += QStringLiteral("电话");
    if (sms)
        mode += QStringLiteral("短信");
    return mode + QStringLiteral(" 描述:") + description;
}

QString refusal(const Entry &entry)
{
    // A name of only spaces counts as missing, matching the trimmed name add stores.
    if (entry.employee.trimmed().isEmpty())
        return needEmployeeMessage();
    return {};
}

qint64 add(Target target, const QString &key, const Entry &entry)
{
    // The channels and the description share the single Zd_mode column; the employee is stored by
    // trimmed name.
    QVariantMap row{{QStringLiteral("Zd_mode"), modeText(entry.phone, entry.sms, entry.description)},
                    {QStringLiteral("Zd_yg"), entry.employee.trimmed()},
                    {QStringLiteral("Zd_date"), entry.date}};
    // Only the column for the target gets the key; the other one is left out of the row.
    row.insert(target == Target::Order ? QStringLiteral("Oder_id") : QStringLiteral("Cstm_id"), key);
    // The value insert returns is taken as the new row's id.
    return followUpTable().insert(row).toLongLong();
}

void change(const QSqlRecord &asRead, const QVariantMap &edited)
{
    followUpTable().saveRow(byColumn(followUpColumns(), asRead), byColumn(followUpColumns(), edited));
}

void remove(const QSqlRecord &asRead)
{
    followUpTable().removeRow(byColumn(followUpColumns(), asRead));
}

void setLost(const QSqlRecord &orderAsRead, bool lost)
{
    // Only Oder_ls is changed; the whole order record as read goes to saveRow alongside it.
    orderTable().saveRow(byColumn(orderColumns(), orderAsRead), {{QStringLiteral("Oder_ls"), lost}});
}

QString needEmployeeMessage() { return QStringLiteral("请填写追单人！"); }
QString saveFailedMessage() { return QStringLiteral("保存时出现意外, 请重试！"); }
QString needTargetMessage(Target target)
{
    return target == Target::Order ? QStringLiteral("没有选择要追单的订单，不能保存！")
                                   : QStringLiteral("没有找到要追单的潜在客户，不能保存！");
}
QString needWorkspaceMessage() { return QStringLiteral("请先打开客户资料！"); }

} // namespace FollowUpRecords
