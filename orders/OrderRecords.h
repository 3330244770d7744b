#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QSqlQueryModel>

class PagedQueryModel;
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QWidget;

// One row of an order's consumption details while the order is entered: the
// package it came from (none for a row typed in by hand), the item and the
// quantity as typed.
struct DetailRow
{
    QVariant packageId;
    QString packageName;
    QVariant itemId;
    QString itemName;
    QString count;
};

// The working detail list of one registration window ("消费明细", columns
// 商品名称 and 数  量). It lives in the window, not in a table shared by every
// desk, so two desks registering at once never touch each other's list.
// The grid edits it in place; a new row can be typed in at the end.
class WorkingDetails : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit WorkingDetails(QObject *parent = nullptr);

    const QList<DetailRow> &rows() const { return m_rows; }
    void setRows(const QList<DetailRow> &rows);
    void clear() { setRows({}); }
    // Appends an empty row for typing; returns its number.
    int appendEmpty();
    void removeAt(int row);
    // Rows with something typed in (the empty rows a grid leaves are dropped).
    QList<DetailRow> filledRows() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<DetailRow> m_rows;
};

// One partner of the couple as the registration window shows them.
struct Partner
{
    QString name;
    QString phone;
    QString mobile;
    QString mobile2;    // 小灵通
    QString regionName;
    QVariant regionId;
};

// Everything the registration window holds about an order, as typed.
struct OrderForm
{
    QString orderId;
    QString cardId;
    QString subCard;
    QString introducer;
    QString introducerId;
    QString points;
    Partner groom;
    Partner bride;
    QString packages;          // 套系: the chosen packages' names, one blank between them
    QString amount;            // 套系金额
    QString discount = QStringLiteral("1");
    QString charged;           // 实收金额
    QDate regDate;             // null while the box is shown blank
    QDate marryDate;           // null while the box is shown blank
    QString shootType;         // "婚纱照", "艺术写真" or "其他"
    QString receiver;          // 接单员, an employee name
    QString secondReceiver;    // 副接, an employee name
    bool carriedOver = false;  // 老客户
    QString gradeName;
    QVariant gradeId;
    QString leadCard;          // the potential customer the order came from
    QString service;           // 服务内容
};

// The values of an order as it was loaded, to tell whether another desk
// changed it before this desk saves its edit: the order's columns the
// window shows and its detail lines are what the edit read.
struct LoadedOrder
{
    OrderForm form;
    QVariantMap asRead;                           // the order's columns, as read
    QList<DetailRow> details;
    QVariant packages, amount, discount, charged; // as read from the database
    QDate marryDate;
    bool customersComplete = true;                // a customer row of the card exists
    QString receiverName;
};

// The statements and rules of order registration, the order list and the
// introducer search, with no window: what the window shows is computed here
// and every save runs here, so tests drive it without a screen. Messages go
// through UiServices with the studio's exact words.
namespace OrderRecords {

// Amounts are shown in their shortest decimal form, never rounded to cents.
QString shortest(double value);
// A money text as a number: digits, one ".", one leading "+" or "-"; nothing otherwise.
std::optional<double> number(const QString &text);
// 实收金额 for an amount and a discount: their product, shortest form; empty
// when either is blank or not a number.
QString chargedFor(const QString &amount, const QString &discount);

// The grade whose inclusive range holds the charged amount (the first one).
struct Grade
{
    QString name;
    QVariant id;
};
// Nothing when the text is not a number (the grade is left as it was); an
// empty grade when no range holds it or the text is blank.
std::optional<Grade> gradeFor(const QString &charged);

// The packages ticked in the list, in list order: their items become the
// working list, their prices are summed and their names and services joined.
struct PackageChoice
{
    QList<DetailRow> details;
    QString service;
    double sum = 0;
    QString names;
};
PackageChoice choose(const QStringList &checkedNames);

// Every employee name, for the two receiver drop-downs.
QStringList employeeNames();
// The id of the first employee of that name; the logged-in operator's when none.
QString receiverId(const QString &receiverName);

// Which box the window puts the focus in after a refusal.
enum class Focus { None, OrderId, Amount, Details, PackageList };

struct SaveResult
{
    bool saved = false;
    Focus focus = Focus::None;
};

// Saves a new order. The checks run first, in this order, each showing its
// own message and stopping the save: a package being created; a blank order
// number; an order number in use; an empty detail list; a blank amount,
// discount or charged amount; a blank card number or registration date; a
// blank receiver (a question: No stops); no detail row left. Then the order,
// its details, the owed charge (new customer) or the receipt (carried-over
// customer), the sub-card take-back, the couple's customer rows, the
// introducer's points and the deletion of the potential customer are written
// in ONE transaction: a failure at any step shows that step's message and
// leaves nothing of the order in any table. Two desks saving the same order
// number at once: one order is written, the other desk is told the number is
// in use.
// `openedOn` is the day the window opened: a wedding shoot saved without a
// wedding date gets that day as the order's wedding date.
SaveResult saveNew(QWidget *parent, const OrderForm &form, const QList<DetailRow> &details, bool packagePending,
                   const QDate &openedOn);

// Loads an order for editing; nothing when the order does not exist.
std::optional<LoadedOrder> load(const QString &orderId);

// Saves the edit of a loaded order: the money, the packages and the wedding
// date, the details (replaced when changed) and the couple's wedding date,
// in one transaction, writing only the order columns that changed. When
// another desk changed the order or its detail lines since it was loaded,
// or deleted it, nothing is written and the house message of a changed row
// is shown (RowConflict); the edit stays as typed.
SaveResult saveEdit(QWidget *parent, const OrderForm &form, const QList<DetailRow> &details, bool packagePending,
                    const LoadedOrder &loaded);

// Deletes an order's photo imports, owed charges, receipts, schedule
// entries, details and the order, in one transaction. Customers, points and
// sub-cards stay. An order that is gone already (another desk deleted it)
// throws RowConflict.
void remove(const QString &orderId);

// The holder of the parent card of a presented sub-card, as introducer
// (name, card); empty when the sub-card is unknown.
QPair<QString, QString> introducerForSubCard(const QString &subCard);

// A potential customer's rows fill the couple: a row of sex "男" the groom,
// any other the bride (name, telephone, mobile).
void fillFromLead(OrderForm &form, const QString &leadCard);

// The order list: orders with a package name, narrowed by the ticked filters
// (exact card number, customer name, order number), read a page at a time. Columns Oder_ID 订单号,
// Cstm_ID 客户卡号, Cstm_Name 客户名称.
struct OrderFilter
{
    std::optional<QString> cardId;
    std::optional<QString> customerName;
    std::optional<QString> orderId;
};
void searchOrders(PagedQueryModel &model, const OrderFilter &filter);

// The introducer search: customers whose name, employer or card number
// contains the text (every customer for an empty text). Columns 客户编号,
// 客户姓名, 工作单位.
void searchIntroducers(PagedQueryModel &model, const QString &text);

} // namespace OrderRecords
