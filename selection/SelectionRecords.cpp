/*
 * Implements SelectionRecords on the connection con1: reading an order's photos and their marks,
 * pricing the chosen ones, holding the order's T_SelectionSession row for one desk, and
 * confirming. open() takes the session row in a locked transaction, and reload() then fills the
 * members with the photos, prices, allowance and confirmation counters. setMark() and confirm()
 * each run a transaction that first calls requireHeld() to lock and check the session row before
 * writing. The window calls open() first and keepAlive() while it works; setMark() refuses unless
 * the object is open.
 */
#include "SelectionRecords.h"

#include "Database.h"
#include "Session.h"
#include "UiServices.h"

#include <QHostInfo>
#include <QSqlRecord>
#include <algorithm>
#include <numeric>

namespace {

Database &db() { return Database::con1(); }

// A null QVariant of type int, so a bound parameter writes SQL NULL into an int column.
QVariant nullInt() { return QVariant(QMetaType::fromType<int>()); }

// Falls back to the id itself when no employee row matches or the name is empty.
QString operatorName(const QString &id)
{
    const QString name = db().value(QStringLiteral("select Empe_Name from T_Employee where Empe_ID=:id"), {{"id", id}}).toString();
    return name.isEmpty() ? id : name;
}

Refusal refusal(const QString &text)
{
    return Refusal(text, UiServices::captionInfo());
}

// Reads in two passes: the photo rows, then every selection row of the order, attached through
// 'at' (photo id to index in photos). A selection row whose photo is not in the order, or whose
// mark name is not one of markName's, is skipped. The sort works on indices so that 'at' stays
// valid while the marks are attached; the photos are copied into the sorted order only at the end.
QList<SelectionPhoto> readPhotos(const QString &orderId)
{
    QList<SelectionPhoto> photos;
    QHash<qint64, int> at;
    QList<QPair<QDateTime, int>> taken;
    for (const QSqlRecord &r :
         db().records(QStringLiteral("select Impt_ID,Impt_FileName,Impt_SourceName,Impt_Orientation,Impt_TakenAt "
                                     "from T_ImportPhoto where Oder_ID=:o"),
                      {{"o", orderId}})) {
        SelectionPhoto p;
        p.id = r.value(0).toLongLong();
        p.relativePath = r.value(1).toString();
        p.sourceName = r.value(2).toString();
        // A null orientation counts as 1.
        p.orientation = r.value(3).isNull() ? 1 : r.value(3).toInt();
        at.insert(p.id, photos.size());
        taken.append({r.value(4).toDateTime(), photos.size()});
        photos << p;
    }
    // The order they were shot in; photos without a capture time last; then by file.
    QList<int> order(photos.size());
    std::iota(order.begin(), order.end(), 0);
    // Example: A shot at 10:00, B at 09:00, C without a time gives B, A, C. Equal times fall back
    // to the path and then the id, so no two photos compare equal.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const QDateTime ta = taken.at(a).first, tb = taken.at(b).first;
        if (ta.isValid() != tb.isValid())
            return ta.isValid();
        if (ta.isValid() && ta != tb)
            return ta < tb;
        if (photos.at(a).relativePath != photos.at(b).relativePath)
            return photos.at(a).relativePath < photos.at(b).relativePath;
        return photos.at(a).id < photos.at(b).id;
    });
    for (const QSqlRecord &r :
         db().records(QStringLiteral("select Impt_ID,Psel_Mark,Phdt_ID from T_PhotoSelection where Oder_ID=:o"), {{"o", orderId}})) {
        const auto i = at.constFind(r.value(0).toLongLong());
        const std::optional<PhotoMark> mark = SelectionRecords::markFromName(r.value(1).toString());
        if (i == at.constEnd() || !mark)
            continue;
        SelectionPhoto &p = photos[*i];
        p.marks.insert(*mark);
        // Only the 加片 row's Phdt_ID is kept; a null Phdt_ID reads as 0, meaning no product.
        if (*mark == PhotoMark::Extra)
            p.productId = r.value(2).toInt();
    }
    QList<SelectionPhoto> sorted;
    sorted.reserve(photos.size());
    for (int i : order)
        sorted << photos.at(i);
    return sorted;
}

// Product id to unit price in cents, the table summarize() prices with.
QHash<int, Money::Cents> readPrices()
{
    QHash<int, Money::Cents> prices;
    for (const SelectionProduct &p : SelectionRecords::products())
        prices.insert(p.id, p.price);
    return prices;
}

} // namespace

QString SelectionSummary::line() const
{
    return QStringLiteral("已选 %1 张，套系含 %2 张，超出 %3 张，加片金额 ¥%4").arg(chosen).arg(included).arg(beyond).arg(Money::text(amount));
}

// An empty desk means this machine's host name. The session row is held under this desk, so two
// objects with the same desk count as the same holder.
SelectionRecords::SelectionRecords(const QString &orderId, const QString &desk)
    : m_orderId(orderId), m_desk(desk.isEmpty() ? thisDesk() : desk)
{
}

// These names are what T_PhotoSelection.Psel_Mark stores and what markFromName matches, so rows
// written under another name are skipped by readPhotos.
QString SelectionRecords::markName(PhotoMark m)
{
    switch (m) {
    case PhotoMark::Album: return QStringLiteral("入册");
    case PhotoMark::Retouch: return QStringLiteral("精修");
    case PhotoMark::Extra: return QStringLiteral("加片");
    case PhotoMark::Enlarge: return QStringLiteral("放大");
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

std::optional<PhotoMark> SelectionRecords::markFromName(const QString &name)
{
    for (PhotoMark m : allMarks())
        if (markName(m) == name)
            return m;
    return std::nullopt;
}

QString SelectionRecords::thisDesk()
{
    const QString host = QHostInfo::localHostName();
    // An empty host name falls back to 本机.
    return host.isEmpty() ? QStringLiteral("本机") : host;
}

// Every product in id order, its price turned into cents by Money::cents; read anew on each call,
// so product edits show on the next reload.
QList<SelectionProduct> SelectionRecords::products()
{
    QList<SelectionProduct> out;
    for (const QSqlRecord &r : db().records(
             QStringLiteral("select Phdt_ID,Phdt_Name,Phdt_Size,Phdt_UnitPrice,Phdt_Allowance from T_PhotoProducts order by Phdt_ID"))) {
        SelectionProduct p;
        p.id = r.value(0).toInt();
        p.name = r.value(1).toString();
        p.size = r.value(2).toString();
        p.price = Money::cents(r.value(3));
        p.countsTowardsAllowance = r.value(4).toBool();
        out << p;
    }
    return out;
}

// Sums Phdt_MembersCut over the items of the packages on the order's detail rows whose product has
// Phdt_Allowance set. With no such item the sum is NULL and toInt() gives 0. Example: flagged
// items of 20 and 10 and an unflagged one of 1 give 30.
int SelectionRecords::allowanceOf(const QString &orderId)
{
    // An item names its product by number, or by name when it was added
    // without one (the package item window).
    return db().value(QStringLiteral("select sum(m.Phdt_MembersCut) from T_PhSMembers m, T_PhotoProducts p "
                                     "where m.Phse_ID in (select Phse_ID from T_OrderDetails where Oder_ID=:o) "
                                     "and p.Phdt_Allowance=:t "
                                     "and (m.Phdt_ID=p.Phdt_ID or ((m.Phdt_ID is null or m.Phdt_ID=0) and m.Phdt_Name=p.Phdt_Name))"),
                      {{"o", orderId}, {"t", true}})
        .toInt();
}

// The latest 选片 reminder row (by date, then id) with a nonblank employee id gives the seller;
// blank ids are skipped, and with none the current operator is used.
QString SelectionRecords::sellerOf(const QString &orderId)
{
    for (const QSqlRecord &r : db().records(QStringLiteral("select Rmdt_EmployeeID from T_RemindData where Oder_ID=:o and Rmdt_Action=:a "
                                                           "order by Rmdt_Date desc, Rmdt_ID desc"),
                                            {{"o", orderId}, {"a", QStringLiteral("选片")}}))
        if (!r.value(0).toString().trimmed().isEmpty())
            return r.value(0).toString().trimmed();
    return Session::current().operatorId;
}

// Example: allowance 3; chosen are two 入册 photos without a product and 加片 photos at 1500, 2000 and
// 3000 cents. The sort gives the two unpriced ones, then 1500, 2000, 3000. The first three are
// included, so beyond = 2 and amount = 5000. A 加片 photo whose product is 0 or missing from prices
// counts as unpriced.
SelectionSummary SelectionRecords::summarize(const QList<SelectionPhoto> &photos, int allowance, const QHash<int, Money::Cents> &prices)
{
    struct Chosen
    {
        bool priced;
        Money::Cents price;
        qint64 id;
    };
    QList<Chosen> chosen;
    for (const SelectionPhoto &p : photos) {
        if (!p.chosen())
            continue;
        const bool priced = p.has(PhotoMark::Extra) && p.productId > 0 && prices.contains(p.productId);
        chosen.append({priced, priced ? prices.value(p.productId) : 0, p.id});
    }
    // The allowance covers the photos without a product first, then the cheapest.
    std::sort(chosen.begin(), chosen.end(), [](const Chosen &a, const Chosen &b) {
        if (a.priced != b.priced)
            return !a.priced;
        if (a.price != b.price)
            return a.price < b.price;
        return a.id < b.id;
    });
    SelectionSummary s;
    s.chosen = int(chosen.size());
    // A negative allowance counts as 0; when included exceeds chosen the loop does not run and
    // beyond stays 0.
    s.included = qMax(0, allowance);
    s.beyond = qMax(0, s.chosen - s.included);
    // Unpriced photos past the allowance are counted so that confirm() can refuse them.
    for (int i = s.included; i < chosen.size(); ++i) {
        if (chosen.at(i).priced)
            s.amount += chosen.at(i).price;
        else
            ++s.unpriced;
    }
    return s;
}

SelectionSummary SelectionRecords::summary() const
{
    return summarize(m_photos, m_allowance, m_prices);
}

// Runs in one transaction locked on T_SelectionSession: checks that the order exists, then creates
// the session row or takes it over. Another desk's hold is honoured only while its Slss_Seen is
// less than StaleMinutes old. Example: holder seen at 10:00; at 10:04 the open is refused, at
// 10:05 the row is taken. The same desk reopens freely.
void SelectionRecords::open()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString operatorId = Session::current().operatorId;
    db().lockedTransaction(QStringLiteral("T_SelectionSession"), [&] {
        if (!db().value(QStringLiteral("select Oder_ID from T_Order where Oder_ID=:o"), {{"o", m_orderId}}).isValid())
            throw refusal(QStringLiteral("订单【%1】不存在，或已被其他工作站删除。").arg(m_orderId));
        const auto r = db().first(QStringLiteral("select Slss_Desk,Slss_OperatorID,Slss_Since,Slss_Seen from T_SelectionSession "
                                                 "where Oder_ID=:o"),
                                  {{"o", m_orderId}});
        if (!r) {
            // A new row starts with Slss_Confirmed 0 and Slss_Changed false.
            db().exec(QStringLiteral("insert into T_SelectionSession (Oder_ID,Slss_Desk,Slss_OperatorID,Slss_Since,Slss_Seen,"
                                     "Slss_Confirmed,Slss_Changed) values (:o,:d,:op,:t,:t,0,:c)"),
                      {{"o", m_orderId}, {"d", m_desk}, {"op", operatorId}, {"t", now}, {"c", false}});
            return;
        }
        const QString holder = r->value(0).toString();
        const QDateTime seen = r->value(3).toDateTime();
        if (!holder.isEmpty() && holder != m_desk && seen.isValid() && seen.secsTo(now) < StaleMinutes * 60)
            throw refusal(QStringLiteral("订单【%1】正在工作站 %2 上选片（操作员 %3，%4 起）。\n请等那边关闭选片窗口后再打开。")
                              .arg(m_orderId, holder, operatorName(r->value(1).toString()),
                                   r->value(2).toDateTime().toString(QStringLiteral("HH:mm"))));
        // A takeover rewrites the desk, operator, Since and Seen; the confirmation count and the
        // changed flag stay.
        db().exec(QStringLiteral("update T_SelectionSession set Slss_Desk=:d,Slss_OperatorID=:op,Slss_Since=:t,Slss_Seen=:t "
                                 "where Oder_ID=:o"),
                  {{"o", m_orderId}, {"d", m_desk}, {"op", operatorId}, {"t", now}});
    });
    // Set only once the session row names this desk; reload() then fills the members.
    m_open = true;
    reload();
}

void SelectionRecords::keepAlive()
{
    if (!m_open)
        return;
    // The count of rows changed. 0 means the row no longer names this desk (taken over after going
    // stale, or given back), so this object stops writing.
    const int held = db().exec(QStringLiteral("update T_SelectionSession set Slss_Seen=:t where Oder_ID=:o and Slss_Desk=:d"),
                               {{"t", QDateTime::currentDateTime()}, {"o", m_orderId}, {"d", m_desk}});
    if (held == 0) {
        m_open = false;
        throw refusal(QStringLiteral("订单【%1】的选片已被其他工作站打开，本窗口不再保存标记。").arg(m_orderId));
    }
}

void SelectionRecords::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Clears the hold only while this desk still has it, so closing after a takeover leaves the
    // other desk's hold alone.
    db().exec(QStringLiteral("update T_SelectionSession set Slss_Desk=NULL,Slss_Seen=NULL where Oder_ID=:o and Slss_Desk=:d"),
              {{"o", m_orderId}, {"d", m_desk}});
}

void SelectionRecords::reload()
{
    // Replaces the photos, prices and allowance; the confirmation counters stay as they were when
    // the order has no session row.
    m_photos = readPhotos(m_orderId);
    m_prices = readPrices();
    m_allowance = allowanceOf(m_orderId);
    if (const auto r = db().first(QStringLiteral("select Slss_Confirmed,Slss_Changed from T_SelectionSession where Oder_ID=:o"),
                                  {{"o", m_orderId}})) {
        m_confirmed = r->value(0).toInt();
        m_changed = r->value(1).toBool();
    }
}

void SelectionRecords::requireHeld()
{
    // Inside the caller's transaction: the session row is taken first, so a
    // desk that took the order over meanwhile is seen.
    db().lockRows(QStringLiteral("T_SelectionSession"), QStringLiteral("Slss_ID"), QStringLiteral("Oder_ID=:o"), {{"o", m_orderId}});
    const QString holder =
        db().value(QStringLiteral("select Slss_Desk from T_SelectionSession where Oder_ID=:o"), {{"o", m_orderId}}).toString();
    // A closed object also throws, and m_open is cleared so that later setMark calls are refused
    // before any transaction.
    if (!m_open || holder != m_desk) {
        m_open = false;
        throw refusal(holder.isEmpty()
                          ? QStringLiteral("订单【%1】的选片已关闭，请重新打开选片。").arg(m_orderId)
                          : QStringLiteral("订单【%1】的选片已被工作站 %2 打开，本窗口不再保存标记。").arg(m_orderId, holder));
    }
}

int SelectionRecords::indexOf(qint64 photoId) const
{
    for (int i = 0; i < m_photos.size(); ++i)
        if (m_photos.at(i).id == photoId)
            return i;
    return -1;
}

// Throws before touching the database when not open, and ignores an id that is not among the
// loaded photos. The mark's row is deleted and, when on, inserted again, so setting a mark already
// set just refreshes its product, session and date. Psel_Session holds the number the next
// confirmation will have. The local photo changes only after the transaction.
void SelectionRecords::setMark(qint64 photoId, PhotoMark mark, bool on, int productId)
{
    if (!m_open)
        throw refusal(QStringLiteral("订单【%1】的选片没有打开，标记没有保存。").arg(m_orderId));
    const int i = indexOf(photoId);
    if (i < 0)
        return;
    const QString name = markName(mark);
    // Only 加片 carries a product; any other mark, or a product of 0, is written as NULL.
    const int product = mark == PhotoMark::Extra ? productId : 0;
    db().transaction([&] {
        requireHeld();
        const SqlParams key{{"o", m_orderId}, {"p", photoId}, {"m", name}};
        db().exec(QStringLiteral("delete from T_PhotoSelection where Oder_ID=:o and Impt_ID=:p and Psel_Mark=:m"), key);
        if (on)
            db().exec(QStringLiteral("insert into T_PhotoSelection (Oder_ID,Impt_ID,Psel_Mark,Phdt_ID,Psel_Session,Psel_Date) "
                                     "values (:o,:p,:m,:d,:s,:t)"),
                      {{"o", m_orderId},
                       {"p", photoId},
                       {"m", name},
                       {"d", product > 0 ? QVariant(product) : nullInt()},
                       {"s", m_confirmed + 1},
                       {"t", QDateTime::currentDateTime()}});
        // Any change marks the selection as changed since confirmation and also counts as this
        // desk's keepAlive.
        db().exec(QStringLiteral("update T_SelectionSession set Slss_Changed=:c,Slss_Seen=:t where Oder_ID=:o"),
                  {{"c", true}, {"t", QDateTime::currentDateTime()}, {"o", m_orderId}});
    });
    SelectionPhoto &p = m_photos[i];
    if (on)
        p.marks.insert(mark);
    else
        p.marks.remove(mark);
    if (mark == PhotoMark::Extra)
        p.productId = on ? product : 0;
    m_changed = true;
}

// Example: a photo has 加片 with product 3. toggle(Extra, 5) switches it to product 5, while
// toggle(Extra, 3) or toggle(Extra, 0) removes the 加片 mark.
void SelectionRecords::toggle(qint64 photoId, PhotoMark mark, int productId)
{
    const int i = indexOf(photoId);
    if (i < 0)
        return;
    const SelectionPhoto &p = m_photos.at(i);
    // 加片 with another product changes the product; with the same, takes the mark off.
    if (mark == PhotoMark::Extra && p.has(mark) && productId > 0 && p.productId != productId)
        setMark(photoId, mark, true, productId);
    else
        setMark(photoId, mark, !p.has(mark), productId);
}

// One transaction after requireHeld. It recomputes the summary from the database and refuses while
// any photo beyond the allowance lacks a product. It then creates, updates or deletes the single
// owed row and stamps every selection row with the new confirmation number. It also adds 1 to
// Sele_SN and stores the owed key in the session row. The members are updated only after the
// transaction, from the values read inside it.
qint64 SelectionRecords::confirm()
{
    qint64 owedId = 0;
    int confirmed = 0;
    QList<SelectionPhoto> photos;
    QHash<int, Money::Cents> prices;
    int allowance = 0;
    db().transaction([&] {
        requireHeld();
        const auto session = db().first(QStringLiteral("select Slss_Confirmed,Octl_ID from T_SelectionSession where Oder_ID=:o"),
                                        {{"o", m_orderId}});
        // The session row is present here, since requireHeld found it naming this desk.
        confirmed = session->value(0).toInt() + 1;
        owedId = session->value(1).isNull() ? 0 : session->value(1).toLongLong();
        // What the database holds is what is confirmed.
        photos = readPhotos(m_orderId);
        prices = readPrices();
        allowance = allowanceOf(m_orderId);
        const SelectionSummary s = summarize(photos, allowance, prices);
        if (s.unpriced > 0)
            throw refusal(QStringLiteral("超出套系的照片中有 %1 张还没有选择加片产品，请先为它们选择产品和尺寸。").arg(s.unpriced));
        const auto order = db().first(QStringLiteral("select Cstm_ID,Cstm_Name from T_Order where Oder_ID=:o"), {{"o", m_orderId}});
        if (!order)
            throw refusal(QStringLiteral("订单【%1】不存在，或已被其他工作站删除。").arg(m_orderId));
        const QString remark = QStringLiteral("选片加片 %1 张").arg(s.beyond);

        // The owed row of an earlier confirmation moves by its unpaid part only.
        std::optional<QSqlRecord> owed;
        if (owedId > 0) {
            // Locked before Chtl_Charged is read, so the paid amount the update is based on stays
            // the one read.
            db().lockRows(QStringLiteral("T_OughtChargeTotal"), QStringLiteral("Octl_ID"), QStringLiteral("Octl_ID=:k"), {{"k", owedId}});
            owed = db().first(QStringLiteral("select Chtl_Charged from T_OughtChargeTotal where Octl_ID=:k"), {{"k", owedId}});
        }
        // Example: an owed row of 8000 cents with 3000 paid. A new amount of 5000 sets Money and
        // MoneyFact to 5000 and Balance to 2000. A new amount of 2000 is refused because 3000
        // exceeds it. A new amount of 0 with nothing paid deletes the row and clears the session's
        // Octl_ID.
        if (owed) {
            const Money::Cents paid = Money::cents(owed->value(0));
            if (paid > s.amount)
                throw refusal(QStringLiteral("订单【%1】的加片已收款 %2 元，多于修改后的加片金额 %3 元，不能确认这次修改。\n"
                                             "请保留已付款的照片，或先在收银处核对收款。")
                                  .arg(m_orderId, Money::text(paid), Money::text(s.amount)));
            if (s.amount == 0 && paid == 0) {
                db().exec(QStringLiteral("delete from T_OughtChargeTotal where Octl_ID=:k"), {{"k", owedId}});
                owedId = 0;
            } else {
                db().exec(QStringLiteral("update T_OughtChargeTotal set Chtl_Money=:m,Chtl_MoneyFact=:m,Chtl_Balance=:b,Chtl_Remark=:r "
                                         "where Octl_ID=:k"),
                          {{"m", Money::amount(s.amount)}, {"b", Money::amount(s.amount - paid)}, {"r", remark}, {"k", owedId}});
            }
        } else {
            // An owedId whose row no longer exists is treated as none; a new row is made only for
            // a positive amount.
            owedId = 0;
            if (s.amount > 0) {
                // The lowest id of a charge item named 加片; with none, min() is NULL and
                // Chtl_ItemID is written as NULL.
                const QVariant itemId =
                    db().value(QStringLiteral("select min(id) from T_ChargeItem where charge_Item=:i"), {{"i", QStringLiteral("加片")}});
                owedId = db().insert(
                    QStringLiteral("insert into T_OughtChargeTotal (Cstm_ID,Cstm_Name,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                                   "Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,Chtl_OperateDate,Chtl_Sign,Chtl_saleid,"
                                   "Chtl_Remark) values (:c,:n,:o,:iid,:i,:m,1,:m,0,:m,:op,:at,1,:s,:r)"),
                    {{"c", order->value(0)},
                     {"n", order->value(1)},
                     {"o", m_orderId},
                     {"iid", itemId.isNull() || !itemId.isValid() ? nullInt() : QVariant(itemId.toInt())},
                     {"i", QStringLiteral("加片")},
                     {"m", Money::amount(s.amount)},
                     {"op", Session::current().operatorId},
                     {"at", QDateTime::currentDateTime()},
                     {"s", sellerOf(m_orderId)},
                     {"r", remark}},
                    QStringLiteral("Octl_ID"));
            }
        }
        // Every selection row of the order, draft or not, takes the new confirmation number.
        db().exec(QStringLiteral("update T_PhotoSelection set Psel_Session=:n where Oder_ID=:o"), {{"n", confirmed}, {"o", m_orderId}});
        db().exec(QStringLiteral("update T_OrderDetails set Sele_SN=coalesce(Sele_SN,0)+1 where Oder_ID=:o"), {{"o", m_orderId}});
        // Changed is set back to false, so the marks are no longer a draft until the next setMark.
        db().exec(QStringLiteral("update T_SelectionSession set Slss_Confirmed=:n,Octl_ID=:k,Slss_Changed=:c,Slss_Seen=:t where Oder_ID=:o"),
                  {{"n", confirmed},
                   {"k", owedId > 0 ? QVariant(int(owedId)) : nullInt()},
                   {"c", false},
                   {"t", QDateTime::currentDateTime()},
                   {"o", m_orderId}});
    });
    // Taken from what was read inside the transaction, so the window shows exactly what was
    // confirmed.
    m_photos = photos;
    m_prices = prices;
    m_allowance = allowance;
    m_confirmed = confirmed;
    m_changed = false;
    return owedId;
}
