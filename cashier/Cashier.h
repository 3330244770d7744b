#pragma once

#include "Money.h"

#include <QDateTime>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

// One owed-charge row (T_OughtChargeTotal): what a customer still owes for an
// order's package (sign 0) or for other consumption (sign 1).
struct OwedRow
{
    qint64 id = 0;
    QString card, name, orderId;
    QVariant itemId; // the charge item's id for other consumption; null for a package
    QString item;
    QVariant money, agio; // copied to receipts as they stand
    Money::Cents moneyFact = 0, charged = 0, balance = 0;
    QVariant balanceAsRead; // the column exactly as read: the row is changed only while it still holds it
    int sign = 0;
    QString saleId;

    static OwedRow from(const QSqlRecord &r);
};

// What the cashier typed in the payment boxes.
struct PaymentInput
{
    bool cash = false;          // 现金收费
    QString cashText;           // 本次收费：
    bool points = false;        // 积分消费
    QString pointsText;         // 消费积分：
    QString pointsCashText;     // 折合现金：
};

// The cashier's rules and statements, without a screen. Only the cashier
// changes what a customer owes, and every movement of money is a receipt
// (T_ChargeTotal) written in the same transaction as the change of the owed
// row (and, for points, the negative point row): a balance never changes
// without its receipt.
//
// Several desks may take money for the same row at the same moment. A
// payment locks the owed row before it reads it (on the embedded file the
// transaction holds the database from its start), then changes it by one
// update that carries the balance it read in its condition; should the row
// have changed all the same, it is read again and checked anew, a bounded
// number of times, and then the cashier is told to try again. So no payment
// is lost, no row is paid beyond what it owes, and no desk waits for ever.
// Amounts are whole cents throughout, typed amounts are read strictly and
// must be positive (see Money.h); money goes back only by the deposit refund.
//
// Refusals and questions go through UiServices with `parent`; each action
// returns true when it wrote something.
class Cashier
{
public:
    explicit Cashier(QWidget *parent = nullptr) : m_parent(parent) {}

    // The rows of a card: all, the largest balance first (the window opening),
    // or only those still owing, in the order they were written (a swipe).
    static QList<OwedRow> owedRows(const QString &card, bool onlyOwing);
    static QString owedCondition(bool onlyOwing); // its condition and order, card in :a
    static QString owedOrder(bool onlyOwing);
    static std::optional<OwedRow> owedRow(qint64 id);
    // The receipts of an owed row: for a package those of its order, for other
    // consumption those of its order and charge item. Receipt number order.
    static QString receiptsCondition(const OwedRow &row, QVariantMap &params);
    static QList<QSqlRecord> receipts(const OwedRow &row);
    // The customer's points; nullopt when the card has no point rows at all.
    static std::optional<double> points(const QString &card);

    // Items that take no advance deposit.
    static bool isBuiltInItem(const QString &item);

    bool pay(qint64 owedId, const PaymentInput &input);              // 收费
    bool takeAdvanceDeposit(qint64 owedId, const PaymentInput &input); // 收取定金
    bool takeSecurityDeposit(qint64 owedId, const PaymentInput &input); // 收押金
    bool payInFull(qint64 owedId);                                   // 一次付清
    bool refundDeposit(qint64 owedId, qint64 receiptId);             // 退还押金 (0: no receipt chosen)

    // The clock that stamps receipts (tests set their own).
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();
    static QString receiptNumber(const QDateTime &at) { return at.toString(QStringLiteral("yyyyMMddHHmmss")); }

    static QString itemAdvanceDeposit() { return QStringLiteral("定金"); }
    static QString itemSecurityDeposit() { return QStringLiteral("押金"); }
    static QString remarkCash() { return QStringLiteral("现金支付"); }
    static QString remarkPoints() { return QStringLiteral("消费积分"); }
    static QString remarkRefund() { return QStringLiteral("押金返还!"); }
    static QString refundSuffix() { return QStringLiteral("押金返还"); }

private:
    enum class Kind { Payment, AdvanceDeposit };
    bool collect(qint64 owedId, const PaymentInput &input, Kind kind);
    void tell(const QString &text) const;

    QWidget *m_parent;
};
