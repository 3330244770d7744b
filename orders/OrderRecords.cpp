#include "OrderRecords.h"
#include "ServerLink.h"

#include "Classification.h"
#include "DateText.h"
#include "Database.h"
#include "KeyedTable.h"
#include "Money.h"
#include "PackageRecords.h"
#include "PagedQueryModel.h"
#include "Session.h"
#include "UiServices.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

Database &db() { return Database::con1(); }

UiServices &ui() { return UiServices::instance(); }

// A message box with no caption of its own shows the program's title.
void plainMessage(QWidget *parent, const QString &text)
{
    ui().information(parent, text, Session::applicationTitle());
}

// A step of a save that failed: the message the studio's staff see for it.
struct StepFailed
{
    QString message;
    QString caption;
};

// Runs one step of a save; a database failure becomes that step's message.
template<typename Work>
void step(const QString &message, Work &&work, const QString &caption = UiServices::captionInfo())
{
    try {
        work();
    } catch (const ConnectionLost &) {
        throw; // told as itself: the desk is reconnecting
    } catch (const RowBusy &) {
        throw;
    } catch (const DbError &) {
        throw StepFailed{message, caption};
    }
}

// The three money boxes of an order, read strictly into cents and a
// discount factor (see Money.h): nothing typed is rounded or wrapped.
struct OrderMoney
{
    Money::Cents amount = 0, charged = 0;
    Money::Rate discount = 0;
};

std::optional<OrderMoney> orderMoney(const OrderForm &form)
{
    const Money::Typed a = Money::read(form.amount), d = Money::readRate(form.discount), c = Money::read(form.charged);
    if (!a || !d || !c)
        return std::nullopt;
    return OrderMoney{a.value, c.value, d.value};
}

QVariant money(const QString &text)
{
    const Money::Typed t = Money::read(text);
    return t ? QVariant(Money::amount(t.value)) : QVariant();
}

QVariant discountValue(const QString &text)
{
    const Money::Typed t = Money::readRate(text);
    return t ? QVariant(Money::factor(t.value)) : QVariant();
}

QString coupleName(const OrderForm &form, bool trimmed)
{
    return trimmed ? form.groom.name.trimmed() + QLatin1Char(',') + form.bride.name.trimmed()
                   : form.groom.name + QLatin1Char(',') + form.bride.name;
}

bool isFilled(const DetailRow &r)
{
    return !r.itemName.trimmed().isEmpty() || !r.count.trimmed().isEmpty() || r.packageId.isValid();
}

// The rows with something typed in: the empty rows a grid leaves are dropped.
QList<DetailRow> filled(const QList<DetailRow> &rows)
{
    QList<DetailRow> out;
    for (const DetailRow &r : rows)
        if (isFilled(r))
            out << r;
    return out;
}

// Amount, discount and charged amount are all filled in and each is an
// amount the studio can mean; otherwise the message (of the first box refused).
bool moneyEntered(QWidget *parent, const OrderForm &form)
{
    if (form.amount.trimmed().isEmpty() || form.discount.trimmed().isEmpty() || form.charged.trimmed().isEmpty()) {
        ui().information(parent, QStringLiteral("请输入套系金额，折扣，实收金额。"));
        return false;
    }
    const Money::Typed a = Money::read(form.amount), d = Money::readRate(form.discount), c = Money::read(form.charged);
    const QString refusal = !a ? Money::refusalText(a.refusal, QStringLiteral("套系金额"))
                            : !d ? Money::rateRefusalText(d.refusal, QStringLiteral("折扣"))
                                 : Money::refusalText(c.refusal, QStringLiteral("实收金额"));
    if (refusal.isEmpty())
        return true;
    ui().information(parent, refusal);
    return false;
}

// The quantity a detail row is stored with. A package item stored without a
// quantity (a package made before its items were counted) is one of it; the
// line of a package that has no items at all carries no quantity.
QVariant storedCount(const DetailRow &row)
{
    const QString typed = row.count.trimmed();
    if (typed.isEmpty())
        return row.itemName.trimmed().isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(1);
    bool ok = false;
    const int n = typed.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("数量不是整数：%1").arg(row.count));
    return n;
}

// A quantity that is no whole number stops the save before anything is
// written, naming the row, so staff know which line to mend.
bool countsAreWhole(QWidget *parent, const QList<DetailRow> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        const QString typed = rows.at(i).count.trimmed();
        bool ok = typed.isEmpty();
        if (!ok)
            typed.toInt(&ok);
        if (!ok) {
            ui().information(parent, QStringLiteral("保存订单明细时数据非法,请检查后重试!\n第 %1 行「%2」的数量“%3”不是整数。")
                                         .arg(i + 1)
                                         .arg(rows.at(i).itemName.trimmed(), rows.at(i).count));
            return false;
        }
    }
    return true;
}

// The rows written to T_OrderDetails for the working list. A row typed in by
// hand has no package: it is stored under the package listed first in
// registration (the most expensive one).
void writeDetails(const OrderForm &form, const QList<DetailRow> &rows)
{
    QVariant firstPackage;
    bool firstRead = false;
    for (const DetailRow &row : rows) {
        QVariant packageId = row.packageId;
        if (packageId.isNull() || !packageId.isValid()) {
            if (!firstRead) {
                firstPackage = db().value(QStringLiteral("select Phse_ID from T_PhotoSeries order by Phse_Price DESC, Phse_ID"));
                firstRead = true;
            }
            packageId = firstPackage;
        }
        db().exec(QStringLiteral("insert into T_OrderDetails (Oder_ID,Cstm_ID,Phse_ID,Phse_Name,Elmt_ID,Elmt_Name,Elmt_Count) "
                                 "values (:o,:c,:p,:pn,:e,:n,:k)"),
                  {{"o", form.orderId}, {"c", form.cardId}, {"p", packageId}, {"pn", form.packages},
                   {"e", row.itemId.isValid() ? row.itemId : QVariant(QMetaType::fromType<int>())},
                   {"n", row.itemName}, {"k", storedCount(row)}});
    }
}

void insertPartner(const OrderForm &form, const Partner &p, const QString &sex)
{
    if (p.name.trimmed().isEmpty())
        return;
    // A couple registered again with the same card keeps its rows.
    if (db().value(QStringLiteral("select count(*) from T_Customer where Cstm_Name=:n and Cstm_ID=:c"),
                   {{"n", p.name}, {"c", form.cardId}}).toInt() > 0)
        return;
    const bool regionSet = p.regionId.isValid() && !p.regionId.isNull() && !p.regionId.toString().isEmpty();
    const bool gradeSet = form.gradeId.isValid() && !form.gradeId.isNull() && !form.gradeId.toString().isEmpty();
    db().exec(QStringLiteral("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Phone,Cstm_MobilePhone,Cstm_MobilePhone1,"
                             "Cstm_MarryDate,Cstm_Area,Cstm_Introducer,Cstm_IntroID,Cstm_Address,Cstm_Grade) "
                             "values (:c,:n,:s,:ph,:mo,:mo1,:md,:ar,:in,:ii,:ad,:gr)"),
              {{"c", form.cardId}, {"n", p.name}, {"s", sex}, {"ph", p.phone}, {"mo", p.mobile}, {"mo1", p.mobile2},
               {"md", form.marryDate.isNull() ? QVariant(QMetaType::fromType<QDate>()) : QVariant(DateText::date(form.marryDate))},
               {"ar", regionSet ? QVariant(p.regionId.toInt()) : QVariant(QMetaType::fromType<int>())},
               {"in", form.introducer}, {"ii", form.introducerId}, {"ad", p.regionName},
               {"gr", gradeSet ? QVariant(form.gradeId.toInt()) : QVariant(QMetaType::fromType<int>())}});
}

} // namespace

// ---------------------------------------------------------------------------

WorkingDetails::WorkingDetails(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void WorkingDetails::setRows(const QList<DetailRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int WorkingDetails::appendEmpty()
{
    const int r = int(m_rows.size());
    beginInsertRows({}, r, r);
    m_rows.append(DetailRow{});
    endInsertRows();
    return r;
}

void WorkingDetails::removeAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

QList<DetailRow> WorkingDetails::filledRows() const
{
    return filled(m_rows);
}

int WorkingDetails::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WorkingDetails::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant WorkingDetails::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const DetailRow &r = m_rows.at(index.row());
    return index.column() == 0 ? r.itemName : r.count;
}

bool WorkingDetails::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    DetailRow &r = m_rows[index.row()];
    (index.column() == 0 ? r.itemName : r.count) = value.toString();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags WorkingDetails::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant WorkingDetails::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("商品名称") : QStringLiteral("数  量");
}

// ---------------------------------------------------------------------------

QString OrderRecords::shortest(double value)
{
    return Money::text(Money::cents(value));
}

std::optional<double> OrderRecords::number(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString OrderRecords::chargedFor(const QString &amount, const QString &discount)
{
    const Money::Typed a = Money::read(amount), d = Money::readRate(discount);
    if (!a || !d)
        return {};
    return Money::text(Money::discounted(a.value, d.value));
}

std::optional<OrderRecords::Grade> OrderRecords::gradeFor(const QString &charged)
{
    if (charged.trimmed().isEmpty())
        return Grade{};
    const auto x = number(charged);
    if (!x)
        return std::nullopt;
    const QVariant id = Classification::gradeForAmount(*x);
    if (!id.isValid() || id.isNull())
        return Grade{};
    return Grade{db().value(QStringLiteral("select Argd_Name from T_AreaGrade where Argd_ID=:id"), {{"id", id}}).toString(), id};
}

OrderRecords::PackageChoice OrderRecords::choose(const QStringList &checkedNames)
{
    PackageChoice c;
    QStringList services;
    for (const QString &name : checkedNames) {
        const PackageRecords::Package p = PackageRecords::byName(name);
        if (!p.id.isValid())
            continue;
        const QList<QSqlRecord> items =
            db().records(QStringLiteral("SELECT a.Phse_ID,b.Phdt_ID,b.Phdt_Name,b.Phdt_MembersCut FROM T_PhotoSeries a "
                                        "LEFT JOIN T_PhsMembers b ON a.Phse_ID=b.Phse_ID WHERE a.Phse_ID=:id"),
                         {{"id", p.id}});
        for (const QSqlRecord &r : items) {
            DetailRow row;
            row.packageId = r.value(0);
            row.itemId = r.value(1).isNull() ? QVariant() : r.value(1);
            row.itemName = r.value(2).toString();
            row.count = r.value(3).isNull() ? QString() : r.value(3).toString();
            c.details << row;
        }
        services << p.service;
        c.sum += p.price;
        c.names += QLatin1Char(' ') + name;
    }
    c.service = services.join(QLatin1Char('\n'));
    c.names = c.names.trimmed();
    return c;
}

QStringList OrderRecords::employeeNames()
{
    QStringList names;
    for (const QSqlRecord &r : db().records(QStringLiteral("select Empe_Name from T_Employee order by Empe_ID")))
        names << r.value(0).toString();
    return names;
}

QString OrderRecords::receiverId(const QString &receiverName)
{
    const QVariant id = receiverName.isEmpty()
                            ? QVariant()
                            : db().value(QStringLiteral("select Empe_ID from T_Employee where Empe_Name=:n order by Empe_ID"),
                                         {{"n", receiverName}});
    return id.isValid() && !id.isNull() ? id.toString() : Session::current().operatorId;
}

// ---------------------------------------------------------------------------

OrderRecords::SaveResult OrderRecords::saveNew(QWidget *parent, const OrderForm &form, const QList<DetailRow> &details,
                                               bool packagePending, [[maybe_unused]] const QDate &openedOn)
{
    if (packagePending) {
        ui().information(parent, QStringLiteral("请先保存套系。"));
        return {false, Focus::PackageList};
    }
    if (form.orderId.trimmed().isEmpty()) {
        ui().information(parent, QStringLiteral("请填写订单号。"));
        return {false, Focus::OrderId};
    }
    auto orderExists = [&] {
        return db().value(QStringLiteral("select count(*) from T_Order where Oder_ID=:id"), {{"id", form.orderId}}).toInt() > 0;
    };
    if (orderExists()) {
        ui().information(parent, QStringLiteral("订单号重复，请重新输入。"));
        return {false, Focus::OrderId};
    }
    if (details.isEmpty()) {
        ui().information(parent, QStringLiteral("消费明细不能为空！，请输入。"));
        return {false, Focus::Details};
    }
    if (!moneyEntered(parent, form))
        return {false, Focus::Amount};
    if (!form.points.trimmed().isEmpty()) {
        // Points go to the introducer's card: without an introducer there is
        // no card to credit (a row for card '' would be points from nothing).
        if (form.introducerId.trimmed().isEmpty()) {
            ui().information(parent, QStringLiteral("填写了积分，但没有介绍人：积分无处可记。请先选择介绍人，或清空积分。"));
            return {};
        }
        // A number that is no amount of points is told here; text that is no
        // number at all fails the points step below, as it always has.
        const Money::Typed points = Money::readPositive(form.points);
        if (!points && points.refusal != Money::Refusal::NotANumber) {
            ui().information(parent, Money::refusalText(points.refusal, QStringLiteral("积分")));
            return {};
        }
    }
    if (form.cardId.isEmpty() || form.regDate.isNull()) {
        plainMessage(parent, QStringLiteral("客户卡号,登记日期于不能为空！"));
        return {};
    }
    if (form.receiver.isEmpty()
        && !ui().confirm(parent, QStringLiteral("接单员没有填写,系统将默认操作员为接单员!请确认")))
        return {};
    const QList<DetailRow> rows = filled(details);
    if (rows.isEmpty()) {
        plainMessage(parent, QStringLiteral("消费明细为空，不能生成订单！"));
        return {};
    }
    if (!countsAreWhole(parent, rows))
        return {false, Focus::Details};

    const QString operatorId = Session::current().operatorId;
    const QString salesId = receiverId(form.receiver);
    const QDateTime now = ServerLink::now();
    const bool wedding = form.shootType == QStringLiteral("婚纱照");
    // Made before the save is sent: should the answer to its COMMIT be lost,
    // this key tells whether the order was written.
    const QString commitKey = ServerLink::newCommitKey();
    try {
        // The couple's rows are looked for and added inside the save: the
        // customers' lock keeps two desks registering the same couple at once
        // from both finding no row and both adding it.
        db().lockedTransaction(QStringLiteral("T_Customer"), [&] {
            ServerLink::recordCommitKey(commitKey);
            step(QStringLiteral("保存订单遇到意外! 请重试"), [&] {
                db().exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,"
                                         "Oder_RegDate,Oder_PhyKind,Oder_Introducer,Oder_IntroID,Oder_marrydate,Oder_Service,"
                                         "Oder_SalesManID,Oder_OperatorID,Oder_Sign,Oder_ls,Oder_Remark) values "
                                         "(:id,:card,:names,:pkg,:m,:a,:f,:reg,:kind,:intro,:introid,:marry,:service,:sales,:op,:sign,:ls,:rem)"),
                          {{"id", form.orderId}, {"card", form.cardId}, {"names", coupleName(form, true)},
                           {"pkg", form.packages.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(form.packages)},
                           {"m", money(form.amount)}, {"a", discountValue(form.discount)}, {"f", money(form.charged)},
                           {"reg", DateText::date(form.regDate)}, {"kind", form.shootType}, {"intro", form.introducer},
                           {"introid", form.introducerId},
                           // A wedding date nobody gave stays empty (no anniversary greeting on a day not theirs).
                           {"marry", wedding && !form.marryDate.isNull() ? QVariant(DateText::date(form.marryDate))
                                                                         : QVariant(QMetaType::fromType<QString>())},
                           {"service", form.service}, {"sales", salesId}, {"op", operatorId}, {"sign", false}, {"ls", false},
                           {"rem", form.secondReceiver}});
            });
            step(QStringLiteral("保存订单明细时数据非法,请检查后重试!"), [&] { writeDetails(form, rows); });
            if (!form.carriedOver) {
                step(QStringLiteral("添加收费记录时遇到异常,请重试!"), [&] {
                    db().exec(QStringLiteral("insert into T_OughtChargeTotal (Cstm_ID,Cstm_Name,Oder_ID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                                             "Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,Chtl_OperateDate,Chtl_Sign,"
                                             "Chtl_saleid,Chtl_Remark) values (:c,:n,:o,:i,:m,:a,:f,0,:b,:op,:at,0,:s,:r)"),
                              {{"c", form.cardId}, {"n", coupleName(form, false)}, {"o", form.orderId}, {"i", form.packages},
                               {"m", money(form.amount)}, {"a", discountValue(form.discount)}, {"f", money(form.charged)},
                               {"b", money(form.charged)}, {"op", operatorId}, {"at", now}, {"s", salesId},
                               {"r", QStringLiteral("订单") + form.orderId + QStringLiteral("收费")}});
                });
            } else {
                step(QStringLiteral("保存老客户资料失败!"), [&] {
                    db().exec(QStringLiteral("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Cstm_Name,Oder_ID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                                             "Chtl_MoneyFact,Chtl_OperatorID,Chtl_OperateDate,Chtl_Date,Chtl_TreasurerID,Chtl_Sign) "
                                             "values (:log,:c,:n,:o,:i,:m,:a,:f,:op,:at,:d,:t,0)"),
                              {{"log", now.toString(QStringLiteral("yyyyMMddHHmmss"))}, {"c", form.cardId},
                               {"n", coupleName(form, false)}, {"o", form.orderId}, {"i", form.packages},
                               {"m", money(form.amount)}, {"a", discountValue(form.discount)}, {"f", money(form.charged)},
                               {"op", operatorId}, {"at", DateText::date(now.date())}, {"d", DateText::date(form.regDate)},
                               {"t", operatorId}});
                });
            }
            if (!form.subCard.trimmed().isEmpty()) {
                step(QStringLiteral("更新积分时出现错误,请检查数据类型是否对应!"), [&] {
                    db().exec(QStringLiteral("update T_SubCard set Revk_Flag=:f,Revk_Date=:a,Revk_ManID=:b where SubC_Card=:c"),
                              {{"f", true}, {"a", DateText::date(now.date())}, {"b", operatorId}, {"c", form.subCard}});
                });
            }
            step(QStringLiteral("保存客户资料时数据类型不匹配!"), [&] {
                insertPartner(form, form.groom, QStringLiteral("男"));
                insertPartner(form, form.bride, QStringLiteral("女"));
                // A couple entered before its order has no grade yet: the order gives it, as to a new couple.
                if (form.gradeId.isValid() && !form.gradeId.isNull() && !form.gradeId.toString().isEmpty())
                    db().exec(QStringLiteral("update T_Customer set Cstm_Grade=:g where Cstm_ID=:c and Cstm_Grade is null"),
                              {{"g", form.gradeId.toInt()}, {"c", form.cardId}});
            });
            if (!form.points.trimmed().isEmpty()) {
                step(QStringLiteral("添加积分失败,数据类型不匹配!"), [&] {
                    const Money::Typed typed = Money::readPositive(form.points);
                    if (!typed)
                        throw DbError(QStringLiteral("积分不是数字：%1").arg(form.points));
                    const double points = Money::amount(typed.value);
                    db().exec(QStringLiteral("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date,Cmpt_Cause,Cmpt_OperatorID) "
                                             "values (:c,:p,:d,:why,:op)"),
                              {{"c", form.introducerId}, {"p", points}, {"d", now}, {"why", QStringLiteral("介绍积分")},
                               {"op", operatorId}});
                });
            }
            // Only the potential customer the order came from: an order not
            // started from one deletes nothing.
            if (!form.leadCard.isEmpty()) {
                step(QStringLiteral("删除潜在客户时遇到意外! 请在潜在客户列表中手动删除"), [&] {
                    db().exec(QStringLiteral("delete from T_LatencyClient where Cstm_id=:c"), {{"c", form.leadCard}});
                }, QStringLiteral("删除提示"));
            }
        });
    } catch (const StepFailed &failed) {
        // Another desk saved the same order number meanwhile: its insert won.
        if (failed.message == QStringLiteral("保存订单遇到意外! 请重试") && orderExists()) {
            ui().information(parent, QStringLiteral("订单号重复，请重新输入。"));
            return {false, Focus::OrderId};
        }
        ui().information(parent, failed.message, failed.caption);
        return {};
    } catch (const ConnectionLost &lost) {
        if (!lost.commitUnknown())
            throw;
        // Never saved a second time by itself: the key says what happened.
        const std::optional<bool> written = ServerLink::wasCommitted(commitKey);
        if (!written) {
            ui().information(parent, QStringLiteral("与数据库服务器的连接在保存时中断，暂时无法查明订单 %1 是否已经保存。"
                                                    "连接恢复后请先在订单列表中查看，不要直接重新保存。")
                                         .arg(form.orderId));
            return {};
        }
        ui().information(parent, *written ? QStringLiteral("与数据库服务器的连接在保存时中断；重新连接后查明：订单 %1 已经保存。").arg(form.orderId)
                                          : QStringLiteral("与数据库服务器的连接在保存时中断；重新连接后查明：订单 %1 没有保存，请重新保存。").arg(form.orderId));
        if (!*written)
            return {};
    }
    return {true, Focus::None};
}

// ---------------------------------------------------------------------------

namespace {

// The columns of an order that the registration window shows and an edit
// rests on; another desk's change to any of them refuses the edit.
std::optional<QSqlRecord> readOrder(const QString &orderId)
{
    return db().first(QStringLiteral("select Oder_ID,Cstm_ID,Oder_Introducer,Oder_SalesManID,Oder_RegDate,Oder_marrydate,"
                                     "Phse_Name,Oder_Money,Oder_Agio,Oder_MoneyFact from T_Order where Oder_ID=:id"),
                      {{"id", orderId}});
}

// The order's detail lines as stored, in the order they were written.
QList<DetailRow> readDetails(const QString &orderId)
{
    QList<DetailRow> rows;
    for (const QSqlRecord &r : db().records(QStringLiteral("select Phse_ID,Phse_Name,Elmt_ID,Elmt_Name,Elmt_Count from T_OrderDetails "
                                                           "where Oder_ID=:id order by Dtal_ID"),
                                            {{"id", orderId}})) {
        DetailRow row;
        row.packageId = r.value(0).isNull() ? QVariant() : r.value(0);
        row.packageName = r.value(1).toString();
        row.itemId = r.value(2).isNull() ? QVariant() : r.value(2);
        row.itemName = r.value(3).toString();
        row.count = r.value(4).isNull() ? QString() : r.value(4).toString();
        rows << row;
    }
    return rows;
}

bool sameDetails(const QList<DetailRow> &a, const QList<DetailRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const DetailRow &x = a.at(i), &y = b.at(i);
        if (x.packageId.toString() != y.packageId.toString() || x.packageName != y.packageName
            || x.itemId.toString() != y.itemId.toString() || x.itemName != y.itemName || x.count != y.count)
            return false;
    }
    return true;
}

} // namespace

std::optional<LoadedOrder> OrderRecords::load(const QString &orderId)
{
    const auto order = readOrder(orderId);
    if (!order)
        return std::nullopt;
    LoadedOrder l;
    l.asRead = KeyedTable::columnsOf(*order);
    OrderForm &f = l.form;
    f.discount.clear();
    f.orderId = order->value(0).toString();
    f.cardId = order->value(1).toString();
    f.introducer = order->value(2).toString();
    l.receiverName = db().value(QStringLiteral("select Empe_Name from T_Employee where Empe_ID=:id"), {{"id", order->value(3)}}).toString();
    f.receiver = l.receiverName;
    f.regDate = DateText::toDate(order->value(4));
    f.marryDate = DateText::toDate(order->value(5));
    l.marryDate = f.marryDate;
    l.packages = order->value(6);
    l.amount = order->value(7);
    l.discount = order->value(8);
    l.charged = order->value(9);
    f.packages = l.packages.toString();
    // Shown as the cents and discount they are, never in full floating point.
    auto moneyText = [](const QVariant &v) { return v.isNull() ? QString() : Money::text(Money::cents(v)); };
    f.amount = moneyText(l.amount);
    f.discount = l.discount.isNull() ? QString() : Money::rateText(Money::rate(l.discount));
    f.charged = moneyText(l.charged);

    const QList<QSqlRecord> customers =
        db().records(QStringLiteral("select a.Cstm_Name,a.Cstm_Sex,a.Cstm_Phone,a.Cstm_MobilePhone,a.Cstm_MobilePhone1,a.Cstm_Area,b.Kind_Name "
                                    "from T_Customer a left join T_VariedKind b on a.Cstm_Area=b.Kind_ID where a.Cstm_ID=:c order by a.Psnl_ID"),
                     {{"c", f.cardId}});
    l.customersComplete = !customers.isEmpty();
    for (const QSqlRecord &r : customers) {
        Partner &p = r.value(1).toString() == QStringLiteral("男") ? f.groom : f.bride;
        p.name = r.value(0).toString();
        p.phone = r.value(2).toString();
        p.mobile = r.value(3).toString();
        p.mobile2 = r.value(4).toString();
        p.regionId = r.value(5).isNull() ? QVariant() : r.value(5);
        p.regionName = r.value(6).toString();
    }

    l.details = readDetails(orderId);
    return l;
}

namespace {

// Two amounts (or two discounts) are the same in cents (in ten-thousandths).
bool sameMoney(const QVariant &stored, const QVariant &typed, bool rate)
{
    if (stored.isNull() || typed.isNull())
        return stored.isNull() == typed.isNull();
    return rate ? Money::rate(stored) == Money::rate(typed) : Money::cents(stored) == Money::cents(typed);
}

// Takes the order's row for the rest of the transaction (see KeyedTable::hold):
// another desk's edit or deletion of the same order waits until this one has
// ended. Deleted meanwhile: RowConflict.
void holdOrder(const QString &orderId)
{
    static const KeyedTable orders(QStringLiteral("T_Order"), QStringLiteral("Oder_ID"), KeyedTable::TypedKey);
    orders.hold(orderId);
}

// Writes an edited order. The order's row is held first, then it and its
// detail lines are compared with what the edit read: any change another desk
// saved meanwhile refuses the whole edit (RowConflict) and nothing is written.
// Otherwise only the columns the user changed are written, and the detail
// lines only when they differ from the ones read.
void writeEditedOrder(const OrderForm &form, const QList<DetailRow> &rows, const LoadedOrder &loaded)
{
    holdOrder(form.orderId);
    const auto stored = readOrder(form.orderId);
    if (!stored)
        throw RowConflict(RowConflict::Deleted);
    for (auto it = loaded.asRead.constBegin(); it != loaded.asRead.constEnd(); ++it)
        if (!KeyedTable::sameValue(it.value(), stored->value(it.key())))
            throw RowConflict(RowConflict::Changed);
    if (!sameDetails(readDetails(form.orderId), loaded.details))
        throw RowConflict(RowConflict::Changed);

    enum Kind { Text, Amount, Rate };
    struct Column
    {
        const char *name;
        QVariant loaded;
        QVariant typed;
        Kind kind;
    };
    const QList<Column> columns{
        {"Phse_Name", loaded.packages, QVariant(form.packages), Text},
        {"Oder_Money", loaded.amount, money(form.amount), Amount},
        {"Oder_Agio", loaded.discount, discountValue(form.discount), Rate},
        {"Oder_MoneyFact", loaded.charged, money(form.charged), Amount},
    };
    auto same = [](const Column &c, const QVariant &a, const QVariant &b) {
        return c.kind == Text ? a.toString() == b.toString() : sameMoney(a, b, c.kind == Rate);
    };
    QStringList sets;
    SqlParams params{{"id", form.orderId}};
    for (const Column &c : columns) {
        const QString name = QLatin1String(c.name);
        const bool changed = !same(c, c.loaded, c.typed);
        if (changed) {
            sets << name + QStringLiteral("=:new_") + name;
            params.insert(QStringLiteral("new_") + name, c.typed);
        }
    }
    if (!form.marryDate.isNull() && form.marryDate != loaded.marryDate) {
        sets << QStringLiteral("Oder_marrydate=:marry");
        params.insert(QStringLiteral("marry"), DateText::date(form.marryDate));
    }
    if (!sets.isEmpty())
        db().exec(QStringLiteral("update T_Order set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where Oder_ID=:id"), params);

    // The lines as the user left them: unchanged lines stay as they are.
    if (form.packages != loaded.packages.toString() || !sameDetails(rows, loaded.details)) {
        db().exec(QStringLiteral("delete from T_OrderDetails where Oder_ID=:id"), {{"id", form.orderId}});
        writeDetails(form, rows);
    }
}

// The order's own owed charge follows an edit of its money: the amount
// to pay becomes the new charged amount and the balance what is left of it
// after what was already paid. Refused (nothing written) when more was
// already paid than the order now comes to. A carried-over customer's order
// has no owed charge: its receipt stays as it was written.
void updateOwedCharge(const QString &orderId, Money::Cents amount, Money::Rate discount, Money::Cents charged)
{
    const SqlParams order{{"o", orderId}};
    const QString where = QStringLiteral("Oder_ID=:o and Chtl_Sign=0");
    db().lockRows(QStringLiteral("T_OughtChargeTotal"), QStringLiteral("Octl_ID"), where, order);
    for (const QSqlRecord &r : db().records(QStringLiteral("select Octl_ID,Chtl_Charged from T_OughtChargeTotal where ") + where, order)) {
        const Money::Cents paid = Money::cents(r.value(1));
        if (paid > charged)
            throw Refusal(QStringLiteral("订单【%1】已收款 %2 元，多于修改后的实收金额 %3 元，不能保存修改。请先在收银处核对收款，"
                                         "或把实收金额改为不少于已收金额。")
                              .arg(orderId, Money::text(paid), Money::text(charged)),
                          UiServices::captionInfo());
        db().exec(QStringLiteral("update T_OughtChargeTotal set Chtl_Money=:m, Chtl_Agio=:a, Chtl_MoneyFact=:f, Chtl_Balance=:b "
                                 "where Octl_ID=:id"),
                  {{"m", Money::amount(amount)},
                   {"a", Money::factor(discount)},
                   {"f", Money::amount(charged)},
                   {"b", Money::amount(charged - paid)},
                   {"id", r.value(0)}});
    }
}

} // namespace

OrderRecords::SaveResult OrderRecords::saveEdit(QWidget *parent, const OrderForm &form, const QList<DetailRow> &details,
                                                bool packagePending, const LoadedOrder &loaded)
{
    if (packagePending) {
        ui().information(parent, QStringLiteral("请先保存套系。"));
        return {false, Focus::PackageList};
    }
    if (!moneyEntered(parent, form))
        return {false, Focus::Amount};
    // The charged amount must be the product, rounded to the cent, compared in cents.
    const OrderMoney typed = *orderMoney(form);
    if (Money::discounted(typed.amount, typed.discount) != typed.charged) {
        ui().information(parent, QStringLiteral("您的折扣与实收金额不符，请修改后保存！"));
        return {};
    }
    const QList<DetailRow> rows = filled(details);
    if (rows.isEmpty()) {
        plainMessage(parent, QStringLiteral("消费明细为空，不能生成订单！"));
        return {};
    }
    if (!countsAreWhole(parent, rows))
        return {false, Focus::Details};
    try {
        db().transaction([&] {
            writeEditedOrder(form, rows, loaded);
            updateOwedCharge(form.orderId, typed.amount, typed.discount, typed.charged);
            if (!form.marryDate.isNull() && form.marryDate != loaded.marryDate)
                db().exec(QStringLiteral("update T_Customer set Cstm_MarryDate=:d where Cstm_ID=:c"),
                          {{"d", DateText::date(form.marryDate)}, {"c", form.cardId}});
        });
    } catch (const DbError &e) {
        ui().databaseError(parent, e);
        return {};
    }
    ui().information(parent, QStringLiteral("修改成功"));
    return {true, Focus::None};
}

void OrderRecords::remove(const QString &orderId)
{
    db().transaction([&] {
        // Receipts are the studio's record of money taken: they are never
        // deleted, and an order whose receipts still hold money (they do not
        // net to nothing) is not deleted either. Checked in the transaction
        // that deletes, so a payment another desk takes meanwhile is seen.
        // Held first, so lines another desk's edit adds meanwhile go too; an
        // order deleted already is said, not deleted again.
        holdOrder(orderId);
        db().lockRows(QStringLiteral("T_OughtChargeTotal"), QStringLiteral("Octl_ID"), QStringLiteral("Oder_ID=:o"), {{"o", orderId}});
        Money::Cents held = 0;
        int receipts = 0;
        for (const QSqlRecord &r :
             db().records(QStringLiteral("select Chtl_MoneyFact from T_ChargeTotal where Oder_ID=:o"), {{"o", orderId}})) {
            held += Money::cents(r.value(0));
            ++receipts;
        }
        if (held != 0)
            throw Refusal(QStringLiteral("订单【%1】有 %2 笔收款记录，合计 %3 元。收款记录是本店收到钱款的凭据，订单不能删除。"
                                         "如客户退单，请先退款；订单内容有误请用“修改”更正。")
                              .arg(orderId)
                              .arg(receipts)
                              .arg(Money::text(held)),
                          UiServices::captionInfo());
        for (const char *table : {"T_PhotoSelection", "T_SelectionSession", "T_ImportPhoto", "T_OughtChargeTotal", "T_RemindData",
                                  "T_OrderDetails", "T_Order"})
            db().exec(QStringLiteral("delete from %1 where Oder_ID=:orderID").arg(QLatin1String(table)), {{"orderID", orderId}});
    });
}

QPair<QString, QString> OrderRecords::introducerForSubCard(const QString &subCard)
{
    const auto r = db().first(QStringLiteral("select a.Cstm_Name,a.Cstm_ID from T_Customer a,T_SubCard b "
                                             "where (a.Cstm_ID=b.Pant_Card)and(b.SubC_Card=:c) order by a.Psnl_ID"),
                              {{"c", subCard}});
    return r ? qMakePair(r->value(0).toString(), r->value(1).toString()) : QPair<QString, QString>();
}

void OrderRecords::fillFromLead(OrderForm &form, const QString &leadCard)
{
    form.cardId = leadCard;
    form.leadCard = leadCard;
    for (const QSqlRecord &r : db().records(QStringLiteral("select Cstm_name,Cstm_sex,Cstm_phone,Cstm_mobilephone,Oder_phykind "
                                                           "from T_LatencyClient where Cstm_id=:c order by Id"),
                                            {{"c", leadCard}})) {
        Partner &p = r.value(1).toString() == QStringLiteral("男") ? form.groom : form.bride;
        p.name = r.value(0).toString();
        p.phone = r.value(2).toString();
        p.mobile = r.value(3).toString();
        if (form.shootType.isEmpty())
            form.shootType = r.value(4).toString();
    }
}

void OrderRecords::fillFromCustomer(OrderForm &form, const QString &card)
{
    form.cardId = card;
    // The groom's row and the bride's; a third row of the card (a relative) is no partner.
    bool groom = false, bride = false;
    for (const QSqlRecord &r : db().records(QStringLiteral("select Cstm_Name,Cstm_Sex,Cstm_Phone,Cstm_MobilePhone,Cstm_MobilePhone1 "
                                                           "from T_Customer where Cstm_ID=:c order by Psnl_ID"),
                                            {{"c", card}})) {
        const bool male = r.value(1).toString() == QStringLiteral("男");
        if ((male && groom) || (!male && bride))
            continue;
        (male ? groom : bride) = true;
        Partner &p = male ? form.groom : form.bride;
        p.name = r.value(0).toString();
        p.phone = r.value(2).toString();
        p.mobile = r.value(3).toString();
        p.mobile2 = r.value(4).toString();
    }
}

void OrderRecords::searchOrders(PagedQueryModel &model, const OrderFilter &filter)
{
    QString sql = QStringLiteral("select Oder_ID AS 订单号,Cstm_ID AS 客户卡号,Cstm_Name AS 客户名称 from T_Order where Phse_Name like '%'");
    SqlParams params;
    if (filter.cardId) {
        sql += QStringLiteral(" and(Cstm_ID=:card)");
        params.insert(QStringLiteral("card"), *filter.cardId);
    }
    if (filter.customerName) {
        sql += QStringLiteral(" and(Cstm_Name=:name)");
        params.insert(QStringLiteral("name"), *filter.customerName);
    }
    if (filter.orderId) {
        sql += QStringLiteral(" and(Oder_ID=:id)");
        params.insert(QStringLiteral("id"), *filter.orderId);
    }
    model.setQuery(db(), sql + QStringLiteral(" order by Oder_ID"), params);
}

namespace {

// Typed text to be found anywhere in a column, as a LIKE pattern with "!" as
// its escape character: a "%", "_" or "!" typed is looked for as itself.
QString containing(const QString &text)
{
    QString pattern = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            pattern += QLatin1Char('!');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

} // namespace

void OrderRecords::searchIntroducers(PagedQueryModel &model, const QString &text)
{
    const QString pattern = containing(text);
    model.setQuery(db(),
                   QStringLiteral("select Cstm_ID AS 客户编号,Cstm_Name AS 客户姓名,Cstm_Employer AS 工作单位 from T_Customer "
                                  "where Cstm_Name like :a escape '!' or Cstm_Employer like :b escape '!' or Cstm_ID like :c escape '!' "
                                  "order by Cstm_ID, Cstm_Sex, Psnl_ID"),
                   {{"a", pattern}, {"b", pattern}, {"c", pattern}});
}
