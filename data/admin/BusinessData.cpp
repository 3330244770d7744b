/*
 * Fills one year of studio business into an existing database from a seeded random sequence, so a
 * rerun on the same data draws the same values. seedYear first, in one transaction, makes sure of
 * twenty employees through staffOf, gives the first five the store-front job and finds or creates
 * the charge items, then reads the customers grouped by card. Orders are built in memory a
 * thousand at a time and written, with their charges, receipts and schedule entries, through
 * Database::insertRows in one transaction per chunk, reporting progress after each. Leads and
 * monthly targets follow in a last transaction, then ANALYZE.
 */
#include "BusinessData.h"
#include "Database.h"

#include "../Database.h"
#include "SeedSequence.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

namespace {

// An employee's ID and name, as read from or written to T_Employee.
struct Staff
{
    QString id;
    QString name;
};

// Syllables from which the generated names of new staff and leads are picked.
const QStringList Surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const QStringList Given = {"晓", "雅", "思", "梦", "子", "嘉", "文", "欣", "若", "诗"};

// The employees of the studio in table order; adds numbered ones until there are `wanted`.
QList<Staff> staffOf(Database &db, int wanted)
{
    QList<Staff> staff;
    for (const QSqlRecord &r : db.records(QStringLiteral("select Empe_ID,Empe_Name from T_Employee")))
        staff << Staff{r.value(0).toString(), r.value(1).toString()};
    QSet<QString> ids;
    for (const Staff &s : std::as_const(staff))
        ids.insert(s.id);
    // n counts up from 1 and skips IDs already present, so a rerun reuses Y001 and so on instead
    // of adding duplicates; a studio that already has `wanted` employees or more keeps them all
    // and gets none added. Example: n = 1 gives "Y001" named 李晓欣.
    for (int n = 1; staff.size() < wanted; ++n) {
        const QString id = QStringLiteral("Y%1").arg(n, 3, 10, QLatin1Char('0'));
        if (ids.contains(id))
            continue;
        const QString name = Surnames.at(n % Surnames.size()) + Given.at((n / 3) % Given.size()) + Given.at((n * 7) % Given.size());
        // New employees are written as women and not operators.
        db.exec(QStringLiteral("insert into T_Employee (Empe_ID,Empe_Name,Empe_Sex,Empe_IsOperator) values (:i,:n,'女',false)"),
                {{"i", id}, {"n", name}});
        staff << Staff{id, name};
        ids.insert(id);
    }
    return staff;
}

qint64 kindId(Database &db, const QString &name, int sign)
{
    // Returns the T_VariedKind row with this name and sign when db.value yields a valid value;
    // otherwise the kind is inserted and its new Kind_ID returned.
    const QVariant v = db.value(QStringLiteral("select Kind_ID from T_VariedKind where Kind_Name=:n and Kind_Sign=:s"),
                                {{"n", name}, {"s", sign}});
    if (v.isValid())
        return v.toLongLong();
    return db.insert(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,:s)"), {{"n", name}, {"s", sign}},
                     QStringLiteral("Kind_ID"));
}

qint64 chargeItemId(Database &db, const QString &name, double money)
{
    // Looks up by name only, so an existing item keeps its stored price while the Item built in
    // seedYear carries the `money` given here.
    const QVariant v = db.value(QStringLiteral("select id from T_ChargeItem where charge_Item=:n"), {{"n", name}});
    if (v.isValid())
        return v.toLongLong();
    return db.insert(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values (:n,:m)"), {{"n", name}, {"m", money}},
                     QStringLiteral("id"));
}

} // namespace

BusinessData::Figures BusinessData::seedYear(Database &db, int year, const std::function<void(int, int)> &progress)
{
    Figures figures;
    const QDate first(year, 1, 1);
    const int daysInYear = first.daysInYear();
    // Only schedule entries finishing before this moment can be marked done.
    const QDateTime yearEnd(QDate(year, 12, 31), QTime(23, 59, 59));

    QList<Staff> staff, front, service;
    struct Item { QString name; qint64 id; double price; };
    QList<Item> items;
    QStringList cards;
    QHash<QString, QString> couples; // card -> names as the order writes them
    db.transaction([&] {
        // staffOf returns at least twenty employees, so front has five and service at least
        // fifteen, enough for the role ranges indexed below.
        staff = staffOf(db, 20);
        front = staff.mid(0, 5);
        service = staff.mid(5);
        const qint64 frontJob = kindId(db, QStringLiteral("门市"), 6);
        for (const Staff &s : std::as_const(front))
            db.exec(QStringLiteral("update T_Employee set Empe_Job=:j where Empe_ID=:i"), {{"j", frontJob}, {"i", s.id}});
        const QList<QPair<QString, double>> itemNames = {
            {QStringLiteral("安瓶"), 0}, {QStringLiteral("加片"), 0}, {QStringLiteral("新娘妆"), 0},
            {QStringLiteral("礼服"), 0}, {QStringLiteral("精修加洗"), 200}, {QStringLiteral("礼服租赁"), 500}};
        // A price of 0 marks an item whose amount is drawn per bill below.
        for (const auto &[name, money] : itemNames)
            items << Item{name, chargeItemId(db, name, money), money};
    });
    // The customers' cards and names, each couple once (groom before bride).
    {
        // Rows come in Cstm_ID order, so the first name read for a card leads and a third row with
        // the same card is ignored.
        QSqlQuery q = db.query(QStringLiteral("select Cstm_ID,Cstm_Name,Cstm_Sex from T_Customer order by Cstm_ID"));
        while (q.next()) {
            const QString card = q.value(0).toString();
            auto it = couples.find(card);
            if (it == couples.end()) {
                cards << card;
                couples.insert(card, q.value(1).toString());
            } else if (!it->contains(QLatin1Char(','))) {
                *it += QLatin1Char(',') + q.value(1).toString();
            }
        }
    }
    int customers = 0;
    for (const QString &c : std::as_const(cards))
        customers += couples.value(c).contains(QLatin1Char(',')) ? 2 : 1;
    // Example: 800 cards, all couples, give 1600 customers and 200 orders; a database without
    // customers gets no orders, leads or schedule, only targets.
    const int orderCount = cards.isEmpty() ? 0 : qMax(1, customers / 8);

    // The seed depends only on the year and the draws happen in a fixed order, so the same
    // database yields the same rows; adding or moving any draw below changes every later row.
    SeedSequence dice(0xb05e55ULL + quint64(year));
    const QStringList actions = {QStringLiteral("拍照(内景)"), QStringLiteral("拍照(外景)"), QStringLiteral("选片"),
                                 QStringLiteral("制作"), QStringLiteral("取片"), QStringLiteral("新娘妆")};
    const QList<int> actionDays = {14, 15, 25, 32, 45, 0};
    // Each chunk's rows are held in memory and written in one transaction, which bounds both
    // memory and transaction size.
    const int chunk = 1000;
    for (int start = 0; start < orderCount; start += chunk) {
        const int end = qMin(orderCount, start + chunk);
        QList<QVariantList> orders, ought, receipts, schedule;
        for (int i = start; i < end; ++i) {
            // Example: year 2024 and i = 0 give "B2024000001".
            const QString order = QStringLiteral("B%1%2").arg(year).arg(i + 1, 6, 10, QLatin1Char('0'));
            const QString card = cards.at(dice.below(int(cards.size())));
            const QString names = couples.value(card);
            // Orders spread over the year, a few more at the weekends.
            QDate reg = first.addDays(qint64(i) * daysInYear / orderCount);
            // Example: with 125 orders in 366 days, order i = 1 falls 366 / 125 = 2 days after 1
            // January; a weekday chosen for moving goes forward to Saturday, e.g. Tuesday (2) plus
            // 4 days.
            if (reg.dayOfWeek() < 6 && dice.chance(10))
                reg = reg.addDays(6 - reg.dayOfWeek());
            // A move past 31 December is pulled back to that day, so every order stays in the
            // year.
            if (reg.year() != year)
                reg = QDate(year, 12, 31);
            const Staff &sales = front.at(dice.below(int(front.size())));
            const QString second = dice.chance(30) ? front.at(dice.below(int(front.size()))).name : QString();
            // Package prices are 2999 plus a multiple of 1000; the agio of 0.9 takes a tenth off.
            const double price = 2999 + 1000 * dice.below(8);
            const double agio = dice.chance(25) ? 0.9 : 1.0;
            const double fact = price * agio;
            const QDate marry = reg.addDays(40 + dice.below(150));
            const bool finished = dice.chance(60);
            const bool lost = !finished && dice.chance(10);
            // Field order follows the T_Order column list given to insertRows below; 1000.0 is the
            // earnest.
            orders << QVariantList{order, card, names, QStringLiteral("套系%1").arg(1 + dice.below(5)), price, agio, fact, 1000.0,
                                   reg, QStringLiteral("婚纱照"), marry, sales.id, sales.id, finished, lost, second};

            const QDateTime regAt(reg, QTime(10 + dice.below(8), dice.below(60), dice.below(60)));
            // paid is what is paid beyond the 1000 earnest: either the rest, or half the price
            // less the earnest, never below zero. Example with fact 4999: 3999 leaves no balance;
            // otherwise 1499.5 leaves 4999 − 1000 − 1499.5 = 2500.5.
            const double paid = dice.chance(70) ? fact - 1000 : qMax(0.0, fact / 2 - 1000);
            ought << QVariantList{card, names, order, QVariant(), QStringLiteral("婚纱照"), price, agio, fact, 1000 + paid,
                                  fact - 1000 - paid, sales.id, regAt, 0, sales.id, QStringLiteral("订单") + order + QStringLiteral("收费")};
            // Appends one T_ChargeTotal row: Chtl_Log is the moment as yyyyMMddHHmmss text, the
            // operator is the order's salesperson and the treasurer the first store-front
            // employee; `moved` is the amount paid, negative for a refund.
            auto receipt = [&](const QDateTime &at, const QVariant &itemId, const QString &item, double money, double agioValue,
                               double moved, const QString &remark, int sign, const QString &saleId) {
                receipts << QVariantList{at.toString(QStringLiteral("yyyyMMddHHmmss")), card, names, order, itemId, item, money,
                                         agioValue, moved, sales.id, at, at, front.first().id, remark, sign, saleId, false};
            };
            // The earnest receipt carries the discounted price as money and 1000 as the amount
            // moved.
            receipt(regAt, QVariant(), QStringLiteral("定金"), fact, agio, 1000, QStringLiteral("定金"), 0, sales.id);
            if (paid > 0)
                receipt(regAt.addDays(7 + dice.below(50)).addSecs(3600), QVariant(), QStringLiteral("婚纱照"), fact, agio, paid,
                        QStringLiteral("现金支付"), 0, sales.id);
            // The 500 security deposit is taken at the shoot, 14 days after registration, and in
            // most orders returned 31 days later as −500.
            const QDateTime shoot(reg.addDays(14), QTime(9, 0));
            receipt(shoot, QVariant(), QStringLiteral("押金"), 500, 1, 500, QStringLiteral("押金"), 0, sales.id);
            if (dice.chance(80))
                receipt(shoot.addDays(31), QVariant(), QStringLiteral("押金"), 500, 1, -500, QStringLiteral("押金返还!"), 0, sales.id);

            // Other consumption: billed to a seller, mostly paid.
            const int extras = dice.chance(45) ? 1 + dice.below(2) : 0;
            for (int e = 0; e < extras; ++e) {
                const Item &it = items.at(dice.below(int(items.size())));
                // Items with a price are billed at it; the others draw a multiple of 100.
                const double money = it.price > 0 ? it.price : 100.0 * (1 + dice.below(8));
                const Staff &seller = dice.chance(70) ? sales : front.at(dice.below(int(front.size())));
                const QDateTime billed = regAt.addDays(14 + dice.below(40));
                const bool settled = dice.chance(80);
                // An unpaid bill keeps its whole amount as balance and gets no receipt; these rows
                // carry Chtl_Sign 1, the order's own charge 0.
                ought << QVariantList{card, names, order, it.id, it.name, money, 1.0, money, settled ? money : 0.0,
                                      settled ? 0.0 : money, seller.id, billed, 1, seller.id, QString()};
                if (settled)
                    receipt(billed.addSecs(600), it.id, it.name, money, 1, money, QStringLiteral("现金支付"), 1, seller.id);
                ++figures.otherConsumption;
            }

            // The service arrangement: six entries, staff in every role.
            for (int a = 0; a < actions.size(); ++a) {
                // The sixth action, bridal makeup, falls on the wedding day; the others follow
                // registration by their actionDays plus a small random drift.
                const QDate day = a == 5 ? marry : reg.addDays(actionDays.at(a) + dice.below(3));
                const QDateTime begin(day, QTime(9 + a % 4, 0));
                const QDateTime finish = begin.addSecs(3 * 3600);
                // The service list is split by position into photographers, their assistants,
                // makeup artists and makeup assistants, the last from index 10 to the end of the
                // list.
                const Staff &photo = service.at(dice.below(4));
                const Staff &photoAid = service.at(4 + dice.below(3));
                const Staff &makeup = service.at(7 + dice.below(3));
                const Staff &makeupAid = service.at(10 + dice.below(int(service.size()) - 10));
                // Rmdt_bit is set only for entries that finish before the year's end, and then not
                // for all of them.
                schedule << QVariantList{order, begin, finish, 1 + dice.below(8), actions.at(a), sales.id, photo.id, photoAid.id,
                                         makeup.id, makeupAid.id, dice.chance(20) ? service.last().name : QString(),
                                         finish < yearEnd && dice.chance(90)};
            }
        }
        // Column names line up with the QVariantList fields built above, so a field added to a row
        // needs its column here at the same position.
        db.transaction([&] {
            db.insertRows(QStringLiteral("T_Order"),
                          {"Oder_ID", "Cstm_ID", "Cstm_Name", "Phse_Name", "Oder_Money", "Oder_Agio", "Oder_MoneyFact", "Oder_Earnest",
                           "Oder_RegDate", "Oder_PhyKind", "Oder_marrydate", "Oder_SalesManID", "Oder_OperatorID", "Oder_Sign",
                           "Oder_ls", "Oder_Remark"},
                          orders);
            db.insertRows(QStringLiteral("T_OughtChargeTotal"),
                          {"Cstm_ID", "Cstm_Name", "Oder_ID", "Chtl_ItemID", "Chtl_Item", "Chtl_Money", "Chtl_Agio", "Chtl_MoneyFact",
                           "Chtl_Charged", "Chtl_Balance", "Chtl_OperatorID", "Chtl_OperateDate", "Chtl_Sign", "Chtl_saleid",
                           "Chtl_Remark"},
                          ought);
            db.insertRows(QStringLiteral("T_ChargeTotal"),
                          {"Chtl_Log", "Cstm_ID", "Cstm_Name", "Oder_ID", "Chtl_ItemID", "Chtl_Item", "Chtl_Money", "Chtl_Agio",
                           "Chtl_MoneyFact", "Chtl_OperatorID", "Chtl_OperateDate", "Chtl_Date", "Chtl_TreasurerID", "Chtl_Remark",
                           "Chtl_Sign", "Chtl_saleid", "Chtl_print"},
                          receipts);
            db.insertRows(QStringLiteral("T_RemindData"),
                          {"Oder_ID", "Rmdt_Date", "Rmdt_dateend", "Rmdt_area", "Rmdt_Action", "Rmdt_EmployeeID", "Rmdt_SyId",
                           "Rmdt_SyzlId", "Rmdt_HzId", "Rmdt_HzzlId", "Rmdt_remark", "Rmdt_bit"},
                          schedule);
        });
        figures.orders += int(orders.size());
        figures.receipts += int(receipts.size());
        figures.scheduleEntries += int(schedule.size());
        // Called with the orders written so far and the total, e.g. (1000, 2500) after the first
        // chunk.
        if (progress)
            progress(end, orderCount);
    }

    // Leads that did not order, and every store-front employee's targets.
    db.transaction([&] {
        QList<QVariantList> leads;
        for (int i = 0; i < orderCount / 3; ++i) {
            // Leads number a third of the orders and spread over the year like them; qMax keeps
            // the divisor non-zero.
            const QDate day = first.addDays(qint64(i) * daysInYear / qMax(1, orderCount / 3));
            leads << QVariantList{QStringLiteral("L%1%2").arg(year).arg(i + 1, 6, 10, QLatin1Char('0')),
                                  Surnames.at(dice.below(int(Surnames.size()))) + Given.at(dice.below(int(Given.size()))),
                                  dice.chance(50) ? QStringLiteral("男") : QStringLiteral("女"), QStringLiteral("婚纱照"),
                                  3000.0 + 1000 * dice.below(6), front.at(dice.below(int(front.size()))).id, day};
        }
        db.insertRows(QStringLiteral("T_LatencyClient"),
                      {"Cstm_id", "Cstm_name", "Cstm_sex", "Oder_phykind", "Oder_money", "Oder_salesmanid", "Cstm_date"}, leads);
        QList<QVariantList> targets;
        // Example: 125 orders and five store-front staff give 125 / 12 / 5 = 2 orders a month
        // each, with targets 2000, 1 (8/10 of 2, truncated), 10000 and 600.
        const int perEmployee = qMax(1, orderCount / 12 / int(front.size()));
        for (int m = 1; m <= 12; ++m)
            for (const Staff &s : std::as_const(front))
                targets << QVariantList{s.id, s.name, QStringLiteral("%1-%2").arg(year).arg(m), QString::number(perEmployee),
                                        QString::number(perEmployee * 1000), QString::number(perEmployee * 8 / 10),
                                        QString::number(perEmployee * 5000), QString::number(perEmployee * 300)};
        db.insertRows(QStringLiteral("mbsd"), {"ygbh", "ygxm", "yf", "mb_ds", "mb_dj", "mb_ps", "mb_je", "mb_ecxf"}, targets);
    });
    // Refreshes the statistics the query planner uses, after the bulk inserts have changed the
    // tables' sizes.
    db.exec(QStringLiteral("ANALYZE"));
    return figures;
}
