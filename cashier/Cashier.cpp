#include "Cashier.h"

#include "Database.h"
#include "ServerLink.h"
#include "Session.h"
#include "UiServices.h"

#include <QMetaType>

namespace {

std::function<QDateTime()> &receiptClock()
{
    static std::function<QDateTime()> c;
    return c;
}

QVariant nullInt() { return QVariant(QMetaType(QMetaType::Int)); }

QVariant itemIdOf(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty() ? nullInt() : QVariant(v.toInt());
}

// Writes one receipt from its columns.
void insertReceipt(const QVariantMap &columns)
{
    QStringList names, marks;
    SqlParams params;
    int i = 0;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it, ++i) {
        names << it.key();
        marks << QStringLiteral(":p%1").arg(i);
        params.insert(QStringLiteral("p%1").arg(i), it.value());
    }
    Database::con1().exec(
        QStringLiteral("insert into T_ChargeTotal (%1) values (%2)").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        params);
}

// The columns every receipt of an owed row shares: customer, order, item id,
// amounts due, sign and sale employee from the row; operator and cashier the
// logged-in operator; both dates and the receipt number the moment of writing.
QVariantMap receiptOf(const OwedRow &row, const QDateTime &at)
{
    const QString op = Session::current().operatorId;
    return {
        {"Chtl_Log", Cashier::receiptNumber(at)},
        {"Cstm_ID", row.card},
        {"Cstm_Name", row.name},
        {"Oder_ID", row.orderId},
        {"Chtl_ItemID", itemIdOf(row.itemId)},
        {"Chtl_Item", row.item},
        {"Chtl_Money", row.money},
        {"Chtl_Agio", row.agio},
        {"Chtl_OperatorID", op},
        {"Chtl_OperateDate", at},
        {"Chtl_Date", at},
        {"Chtl_TreasurerID", op},
        {"Chtl_Sign", row.sign},
        {"Chtl_saleid", row.saleId},
        {"Chtl_print", false},
    };
}

// Writes one receipt of an owed row: the money moved and its remark, under the
// row's own item unless another is named (an advance deposit, a security deposit).
void writeReceipt(const OwedRow &row, const QDateTime &at, Money::Cents money, const QString &remark,
                  const QString &item = QString())
{
    QVariantMap r = receiptOf(row, at);
    if (!item.isEmpty())
        r.insert("Chtl_Item", item);
    r.insert("Chtl_MoneyFact", Money::amount(money));
    r.insert("Chtl_Remark", remark);
    insertReceipt(r);
}

// Moves the row from the paid and balance it was read with to new ones, in one
// statement that finds the row only while its balance is exactly the value
// read (the row is locked by then; this is the last guard). False when
// another desk changed it meanwhile.
bool moveRow(const OwedRow &row, Money::Cents newCharged, Money::Cents newBalance)
{
    return Database::con1().exec(
               QStringLiteral("update T_OughtChargeTotal set Chtl_Charged=:charged, Chtl_Balance=:balance "
                              "where Octl_ID=:id and Chtl_Balance=:asRead"),
               {{"charged", Money::amount(newCharged)},
                {"balance", Money::amount(newBalance)},
                {"id", row.id},
                {"asRead", row.balanceAsRead}})
        == 1;
}

// Locks an owed row for this transaction and reads it.
std::optional<OwedRow> lockedOwedRow(qint64 id)
{
    Database::con1().lockRows(QStringLiteral("T_OughtChargeTotal"), QStringLiteral("Octl_ID"), QStringLiteral("Octl_ID=:id"), {{"id", id}});
    return Cashier::owedRow(id);
}

// How often a payment reads its row again when the row changed under it.
// The row is locked before it is read, so one attempt is the rule; the bound
// keeps a row that never matches from holding the desk (and the database).
constexpr int MaxAttempts = 3;
const QString rowBusy = QStringLiteral("该收费项目正被其他电脑修改，请稍后再试！");

// A typed payment amount, or the message refusing it (the box's own message
// when it is empty).
std::optional<Money::Cents> typedPayment(const QString &text, const QString &box, const QString &whenEmpty, QString *refusal)
{
    const Money::Typed t = Money::readPositive(text);
    if (t.ok())
        return t.value;
    *refusal = t.refusal == Money::Refusal::Empty ? whenEmpty : Money::refusalText(t.refusal, box);
    return std::nullopt;
}

const QString rowGone = QStringLiteral("该收费项目已不存在，请重新刷卡！");

// Runs a transaction that moves money under a commit key made before it is
// sent. True when it was written. When the connection broke after the COMMIT
// went out, the key tells what happened and the cashier is told (`what`
// names the action: 收费, 收取押金, ...); nothing is run a second time by
// itself, so a payment is never taken twice.
bool keyedTransaction(QWidget *parent, const QString &what, const std::function<void()> &work)
{
    const QString key = ServerLink::newCommitKey();
    try {
        Database::con1().transaction([&] {
            ServerLink::recordCommitKey(key);
            work();
        });
        return true;
    } catch (const ConnectionLost &e) {
        if (!e.commitUnknown())
            throw;
        const std::optional<bool> written = ServerLink::wasCommitted(key);
        QString text;
        if (!written)
            text = QStringLiteral("与数据库服务器的连接在保存时中断，暂时无法查明本次%1是否已经保存。"
                                  "连接恢复后请先查看收费记录，不要直接重新%1。")
                       .arg(what);
        else if (*written)
            text = QStringLiteral("与数据库服务器的连接在保存时中断；重新连接后查明：本次%1已经保存，请勿重复%1。").arg(what);
        else
            text = QStringLiteral("与数据库服务器的连接在保存时中断；重新连接后查明：本次%1没有保存，请重新%1。").arg(what);
        UiServices::instance().information(parent, text, UiServices::captionInfo());
        return written.value_or(false);
    }
}

} // namespace

OwedRow OwedRow::from(const QSqlRecord &r)
{
    OwedRow o;
    o.id = r.value(QStringLiteral("Octl_ID")).toLongLong();
    o.card = r.value(QStringLiteral("Cstm_ID")).toString();
    o.name = r.value(QStringLiteral("Cstm_Name")).toString();
    o.orderId = r.value(QStringLiteral("Oder_ID")).toString();
    o.itemId = r.value(QStringLiteral("Chtl_ItemID"));
    o.item = r.value(QStringLiteral("Chtl_Item")).toString();
    o.money = r.value(QStringLiteral("Chtl_Money"));
    o.agio = r.value(QStringLiteral("Chtl_Agio"));
    o.moneyFact = Money::cents(r.value(QStringLiteral("Chtl_MoneyFact")));
    o.charged = Money::cents(r.value(QStringLiteral("Chtl_Charged")));
    o.balanceAsRead = r.value(QStringLiteral("Chtl_Balance"));
    o.balance = Money::cents(o.balanceAsRead);
    o.sign = r.value(QStringLiteral("Chtl_Sign")).toInt();
    o.saleId = r.value(QStringLiteral("Chtl_saleid")).toString();
    return o;
}

QString Cashier::owedOrder(bool onlyOwing)
{
    return onlyOwing ? QStringLiteral("order by Octl_ID") : QStringLiteral("order by Chtl_Balance desc, Octl_ID");
}

QString Cashier::owedCondition(bool onlyOwing)
{
    // A balance under half a cent is paid.
    return (onlyOwing ? QStringLiteral("where (Cstm_ID=:a)and(Chtl_Balance>=0.005 or Chtl_Balance<=-0.005) ")
                      : QStringLiteral("where Cstm_ID=:a "))
        + owedOrder(onlyOwing);
}

QList<OwedRow> Cashier::owedRows(const QString &card, bool onlyOwing)
{
    QList<OwedRow> out;
    for (const QSqlRecord &r :
         Database::con1().records(QStringLiteral("select * from T_OughtChargeTotal ") + owedCondition(onlyOwing), {{"a", card}}))
        out << OwedRow::from(r);
    return out;
}

std::optional<OwedRow> Cashier::owedRow(qint64 id)
{
    if (auto r = Database::con1().first(QStringLiteral("select * from T_OughtChargeTotal where Octl_ID=:id"), {{"id", id}}))
        return OwedRow::from(*r);
    return std::nullopt;
}

QString Cashier::receiptsCondition(const OwedRow &row, QVariantMap &params)
{
    params.insert(QStringLiteral("a"), row.orderId);
    if (row.sign == 0) {
        params.insert(QStringLiteral("b"), row.sign);
        return QStringLiteral("where (Oder_ID=:a)and(Chtl_Sign=:b) order by Chtl_Log, Chtl_ID");
    }
    // Consumption without an order has an empty order number: the customer
    // tells one customer's receipts from another's.
    params.insert(QStringLiteral("b"), itemIdOf(row.itemId));
    params.insert(QStringLiteral("c"), row.card);
    return QStringLiteral("where (Oder_ID=:a)and(Chtl_ItemID=:b)and(Cstm_ID=:c) order by Chtl_Log, Chtl_ID");
}

QList<QSqlRecord> Cashier::receipts(const OwedRow &row)
{
    QVariantMap params;
    const QString where = receiptsCondition(row, params);
    return Database::con1().records(QStringLiteral("select * from T_ChargeTotal ") + where, params);
}

std::optional<double> Cashier::points(const QString &card)
{
    const auto rows = Database::con1().records(QStringLiteral("select Cstm_Point from T_CustomerPoint where Cstm_ID=:a"), {{"a", card}});
    if (rows.isEmpty())
        return std::nullopt;
    Money::Cents total = 0;
    for (const QSqlRecord &r : rows)
        total += Money::cents(r.value(0));
    return Money::amount(total);
}

bool Cashier::isBuiltInItem(const QString &item)
{
    static const QStringList items = {"安瓶", "加片", "新娘妆", "礼服"};
    return items.contains(item);
}

void Cashier::setClock(std::function<QDateTime()> c)
{
    receiptClock() = std::move(c);
}

QDateTime Cashier::now()
{
    // The database's clock: on the shared server every desk stamps the server's time.
    return receiptClock() ? receiptClock()() : ServerLink::now();
}

void Cashier::tell(const QString &text) const
{
    UiServices::instance().information(m_parent, text, UiServices::captionInfo());
}

bool Cashier::pay(qint64 owedId, const PaymentInput &input)
{
    return collect(owedId, input, Kind::Payment);
}

bool Cashier::takeAdvanceDeposit(qint64 owedId, const PaymentInput &input)
{
    return collect(owedId, input, Kind::AdvanceDeposit);
}

bool Cashier::collect(qint64 owedId, const PaymentInput &input, Kind kind)
{
    try {
        const std::optional<OwedRow> first = owedRow(owedId);
        if (!first) {
            tell(rowGone);
            return false;
        }
        if (kind == Kind::AdvanceDeposit && isBuiltInItem(first->item)) {
            tell(QStringLiteral("安瓶,加片,新娘妆,礼服项目不能收取定金！"));
            return false;
        }
        if (!input.cash && !input.points) {
            tell(QStringLiteral("请选择现金收费或积分消费！"));
            return false;
        }
        QString refusal;
        std::optional<Money::Cents> cash(0), points(0), pointsCash(0);
        if (input.cash)
            cash = typedPayment(input.cashText, QStringLiteral("本次收费"), QStringLiteral("请输入完整的现金付款信息！"), &refusal);
        if (!cash) {
            tell(refusal);
            return false;
        }
        if (input.points) {
            const QString incomplete = QStringLiteral("请输入完整的积分消费信息！");
            if (input.pointsText.trimmed().isEmpty() || input.pointsCashText.trimmed().isEmpty()) {
                tell(incomplete);
                return false;
            }
            points = typedPayment(input.pointsText, QStringLiteral("消费积分"), incomplete, &refusal);
            if (points)
                pointsCash = typedPayment(input.pointsCashText, QStringLiteral("折合现金"), incomplete, &refusal);
            if (!points || !pointsCash) {
                tell(refusal);
                return false;
            }
        }
        const Money::Cents total = *cash + *pointsCash;

        Database &db = Database::con1();
        const bool written = keyedTransaction(m_parent, kind == Kind::AdvanceDeposit ? QStringLiteral("收取定金") : QStringLiteral("收费"), [&] {
            refusal = rowBusy;
            for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
                const std::optional<OwedRow> row = lockedOwedRow(owedId);
                if (!row) {
                    refusal = rowGone;
                    return;
                }
                if (row->balance < total) {
                    refusal = QStringLiteral("收款金额大于未收金额 不能继续！");
                    return;
                }
                if (input.points) {
                    // Hold the customer's point rows until this payment is
                    // written, so two desks cannot spend the same points.
                    db.lockRows(QStringLiteral("T_CustomerPoint"), QStringLiteral("Cmpt_ID"), QStringLiteral("Cstm_ID=:c"),
                                {{"c", row->card}});
                    const std::optional<double> held = Cashier::points(row->card);
                    if (Money::cents(held.value_or(0)) < *points) {
                        refusal = QStringLiteral("消费积分大于客户现有积分 不能继续！当前积分：") + Money::text(held.value_or(0));
                        return;
                    }
                }
                if (!moveRow(*row, row->charged + total, row->balance - total))
                    continue; // another desk paid meanwhile: check again against the new balance

                const QDateTime at = now();
                const QString item = kind == Kind::AdvanceDeposit ? itemAdvanceDeposit() : row->item;
                if (input.cash)
                    writeReceipt(*row, at, *cash, kind == Kind::AdvanceDeposit ? itemAdvanceDeposit() : remarkCash(), item);
                if (input.points) {
                    writeReceipt(*row, at, *pointsCash, remarkPoints() + Money::text(*points), item);
                    db.exec(QStringLiteral("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date,Cmpt_Cause,Cmpt_OperatorID) "
                                           "values (:c,:p,:d,:cause,:op)"),
                            {{"c", row->card},
                             {"p", -Money::amount(*points)},
                             {"d", at},
                             {"cause", remarkPoints()},
                             {"op", Session::current().operatorId}});
                }
                refusal.clear();
                return;
            }
        });
        if (!written)
            return false;
        if (!refusal.isEmpty()) {
            tell(refusal);
            return false;
        }
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_parent, e);
        return false;
    }
}

bool Cashier::takeSecurityDeposit(qint64 owedId, const PaymentInput &input)
{
    if (!input.cash) {
        UiServices::instance().information(m_parent, QStringLiteral("押金不能用积分来兑换！"), QStringLiteral("提示"));
        return false;
    }
    QString refusal;
    const std::optional<Money::Cents> cash =
        typedPayment(input.cashText, QStringLiteral("本次收费"), QStringLiteral("请输入完整的现金付款信息！"), &refusal);
    if (!cash) {
        tell(refusal);
        return false;
    }
    try {
        bool gone = false;
        const bool written = keyedTransaction(m_parent, QStringLiteral("收押金"), [&] {
            // The row is locked (not changed) so an order deleted meanwhile is seen.
            const std::optional<OwedRow> row = lockedOwedRow(owedId);
            if (!row) {
                gone = true;
                return;
            }
            // The owed row does not change: a security deposit is given back.
            writeReceipt(*row, now(), *cash, itemSecurityDeposit(), itemSecurityDeposit());
        });
        if (!written)
            return false;
        if (gone) {
            tell(rowGone);
            return false;
        }
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_parent, e);
        return false;
    }
}

bool Cashier::payInFull(qint64 owedId)
{
    try {
        const std::optional<OwedRow> first = owedRow(owedId);
        if (!first) {
            tell(rowGone);
            return false;
        }
        const QString finished = QStringLiteral("该项目已经结束!");
        if (first->balance == 0) {
            tell(finished);
            return false;
        }
        if (!UiServices::instance().question(m_parent,
                                             QStringLiteral("确定要将订单【 ") + first->orderId + QStringLiteral(" 】单费用一次收齐吗？"),
                                             UiServices::captionQuestion()))
            return false;
        QString refusal;
        const bool written = keyedTransaction(m_parent, QStringLiteral("收费"), [&] {
            refusal = rowBusy;
            for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
                const std::optional<OwedRow> row = lockedOwedRow(owedId);
                if (!row) {
                    refusal = rowGone;
                    return;
                }
                if (row->balance == 0) {
                    refusal = finished;
                    return;
                }
                // Paid grows by exactly what the receipt says, so paid stays the sum of the receipts.
                if (!moveRow(*row, row->charged + row->balance, 0))
                    continue;
                writeReceipt(*row, now(), row->balance, remarkCash());
                refusal.clear();
                return;
            }
        });
        if (!written)
            return false;
        if (!refusal.isEmpty()) {
            tell(refusal);
            return false;
        }
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_parent, e);
        return false;
    }
}

bool Cashier::refundDeposit(qint64 owedId, qint64 receiptId)
{
    try {
        const auto deposit = receiptId == 0 ? std::nullopt
                                            : Database::con1().first(QStringLiteral("select * from T_ChargeTotal where Chtl_ID=:id"),
                                                                     {{"id", receiptId}});
        if (!deposit) {
            tell(QStringLiteral("请选择押金！"));
            return false;
        }
        if (deposit->value("Chtl_Item").toString() != itemSecurityDeposit()) {
            tell(QStringLiteral("非押金不能进行操作！"));
            return false;
        }
        if (deposit->value("Chtl_Remark").toString() == remarkRefund()) {
            tell(QStringLiteral("请选择正确的押金选项!"));
            return false;
        }
        // The refund shows the deposit's number, but names the deposit by its
        // key: two deposits taken in the same second share their number.
        const QString refundLog = deposit->value("Chtl_Log").toString() + refundSuffix();
        const SqlParams existing{{"id", receiptId}};
        const QString existingSql = QStringLiteral("select count(*) from T_ChargeTotal where Chtl_RefundOf=:id");
        const QString given = QStringLiteral("押金已经返还！");
        if (Database::con1().value(existingSql, existing).toInt() > 0) {
            tell(given);
            return false;
        }
        // 否 is the default: a stray Enter gives no money back.
        if (!UiServices::instance().ask(m_parent, QStringLiteral("确定将此押金返还吗?"), UiServices::Buttons::YesNo, false,
                                        QStringLiteral("询问")))
            return false;

        const std::optional<OwedRow> row = owedRow(owedId);
        bool refused = false;
        Database &db = Database::con1();
        const bool written = keyedTransaction(m_parent, QStringLiteral("退还押金"), [&] {
            // Hold the deposit receipt, then look again: two desks cannot both give it back.
            db.lockRows(QStringLiteral("T_ChargeTotal"), QStringLiteral("Chtl_ID"), QStringLiteral("Chtl_ID=:id"), {{"id", receiptId}});
            if (db.value(existingSql, existing).toInt() > 0) {
                refused = true;
                return;
            }
            const QDateTime at = now();
            QVariantMap r;
            for (const char *c : {"Cstm_ID", "Cstm_Name", "Oder_ID", "Chtl_Item", "Chtl_Money", "Chtl_Agio", "Chtl_OperatorID",
                                  "Chtl_TreasurerID", "Chtl_Sign", "Chtl_saleid"})
                r.insert(QString::fromLatin1(c), deposit->value(QString::fromLatin1(c)));
            r.insert("Chtl_Log", refundLog);
            r.insert("Chtl_RefundOf", receiptId);
            r.insert("Chtl_ItemID", row ? itemIdOf(row->itemId) : nullInt());
            r.insert("Chtl_MoneyFact", -Money::amount(Money::cents(deposit->value("Chtl_MoneyFact"))));
            r.insert("Chtl_OperateDate", at);
            r.insert("Chtl_Date", at);
            r.insert("Chtl_Remark", remarkRefund());
            r.insert("Chtl_print", false);
            insertReceipt(r);
        });
        if (!written)
            return false;
        if (refused) {
            tell(given);
            return false;
        }
        return true;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_parent, e);
        return false;
    }
}
