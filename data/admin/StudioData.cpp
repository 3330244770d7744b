/*
 * Fills a studio database in two ways: createDemo writes a small studio shaped by hand, with every
 * date relative to the moment it runs, and seed writes one of a size the caller chooses, for
 * benchmarks. Both draw their varying values from a SeedSequence with a fixed seed, so the same
 * day and the same count give the same rows. createDemo works in one transaction through
 * Database::exec and Database::insert, and passes the ids that insert returns to the rows written
 * after it. seed writes small lookup lists first and then drops the non-unique indexes on its six
 * bulk tables. It then loads couples in chunks through Database::insertRows, and finally recreates
 * those indexes and restores the durability settings it relaxed.
 */
#include "StudioData.h"
#include "Database.h"

#include "../DateText.h"
#include "../Database.h"
#include "SeedSequence.h"
#include "../PasswordHash.h"
#include "../Schema.h"

#include <QDateTime>
#include <QStringList>

namespace {

// Lists shared by both functions. Each pick from them is one SeedSequence draw, so reordering or
// resizing a list changes which entry each pick lands on.
const QStringList Surnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const QStringList MaleNames = {"伟", "强", "磊", "军", "洋", "勇", "杰", "涛", "明", "超", "浩", "鹏", "俊", "晨", "宇"};
const QStringList FemaleNames = {"芳", "娜", "敏", "静", "丽", "婷", "雪", "琳", "颖", "倩", "慧", "燕", "佳", "欣", "悦"};
const QStringList Vocations = {"教师", "医生", "工程师", "会计", "设计师", "公务员", "销售经理", "护士", "程序员", "律师"};
const QStringList Employers = {"市第一中学", "人民医院", "华信科技有限公司", "建设银行", "市税务局", "星海设计工作室", "恒通贸易公司"};
const QStringList Streets = {"解放路", "人民大道", "建设街", "新华路", "中山路", "滨江路", "文化路"};
// The position of each action sets its place in the schedule: index a gives the week offset and
// the start hour 9 + a % 4 in both functions. createDemo also matches "新娘妆" by its text to put
// that action on the wedding day.
const QStringList Actions = {"拍照(内景)", "拍照(外景)", "选片", "制作", "取片", "新娘妆"};

// Builds an 11-digit mobile number from one of ten three-digit prefixes and 10000000 +
// below(89999999). That range spans 10000000..99999998, so the tail always has eight digits. Each
// call uses two draws from s.
QString mobile(SeedSequence &s)
{
    // Static, so the list is built once, on the first call.
    static const QStringList prefixes = {"138", "139", "135", "136", "137", "150", "151", "158", "186", "188"};
    return s.pick(prefixes) + QString::number(10000000 + s.below(89999999));
}

} // namespace

// Later blocks rely on ids and list positions that earlier blocks produce, so the blocks keep this
// order: kinds, staff, grades and areas, products and packages, charge items, couples, points,
// leads, messages, attendance.
void StudioData::createDemo(Database &db)
{
    // The clock is read once. Every date below is an offset from now or today, so reminders and
    // schedules land around the day the demo is made.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // Fixed seed: each run gives the same names, phones and birthdays. Adding or removing a draw
    // anywhere shifts every value drawn after it.
    SeedSequence s(20121213);

    db.transaction([&] {
        // Inserts a T_VariedKind row and returns the Kind_ID that insert reports, so employees and
        // customers can store it. Kind_Sign groups the kinds: 5 for departments, 6 for jobs, 4 for
        // regions, 9 for sources.
        auto kind = [&](const QString &name, int sign, const QString &remark = {}) {
            return db.insert(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign,Kind_Remark) values (:n,:s,:r)"),
                             {{"n", name}, {"s", sign}, {"r", remark}}, QStringLiteral("Kind_ID"));
        };
        // Departments, the four fixed job types, regions, message sources.
        const qint64 deptFront = kind("门市部", 5), deptPhoto = kind("摄影部", 5), deptMakeup = kind("化妆部", 5);
        const qint64 deptPost = kind("后期制作部", 5), deptFinance = kind("财务部", 5);
        // jobPhoto is also the job of the post-production employee 009, who is in deptPost.
        // jobFront is also the job of the finance employee 010.
        const qint64 jobPhoto = kind("摄影师", 6), jobMakeup = kind("化妆师", 6), jobDress = kind("服装师", 6);
        const qint64 jobFront = kind("门市", 6);
        // regions and sources keep the new ids in insertion order, and each customer later picks
        // one of them at random.
        QList<qint64> regions;
        for (const char *r : {"城东区", "城西区", "高新区", "经济开发区", "滨江新区"})
            regions << kind(QString::fromUtf8(r), 4);
        QList<qint64> sources;
        for (const char *r : {"朋友介绍", "网络广告", "婚纱博览会", "路过门店", "老客户介绍"})
            sources << kind(QString::fromUtf8(r), 9);

        // Staff. Operators log in with the demo password.
        struct Emp { const char *id, *name, *sex; qint64 job, dept; bool op; };
        // Later rows name these ids as literals. Employees 001–003 are the sales staff in fronts,
        // 001 and 010 are the order and receipt operators, and 004–007 fill the photographer and
        // make-up slots of every schedule row.
        const QList<Emp> emps = {
            {"001", "周经理", "女", jobFront, deptFront, true},  {"002", "林小雨", "女", jobFront, deptFront, true},
            {"003", "陈晓峰", "男", jobFront, deptFront, true},  {"004", "张摄影", "男", jobPhoto, deptPhoto, false},
            {"005", "刘光影", "男", jobPhoto, deptPhoto, false}, {"006", "王美妆", "女", jobMakeup, deptMakeup, false},
            {"007", "赵彩霞", "女", jobMakeup, deptMakeup, false}, {"008", "孙衣橱", "女", jobDress, deptMakeup, false},
            {"009", "吴修图", "男", jobPhoto, deptPost, false},  {"010", "郑会计", "女", jobFront, deptFinance, true},
        };
        // The birthday day is capped at 28, so the date is valid in every month. Join dates fall
        // 300 to 1799 days before today.
        for (const Emp &e : emps) {
            db.exec(QStringLiteral("insert into T_Employee (Empe_ID,Empe_Name,Empe_Sex,Empe_Birthday,Empe_Phyle,Empe_Job,"
                                   "Empe_Phone,Empe_MobiPhone,Empe_Address,Empe_JoinDate,Empe_DeptID,Empe_IsOperator) "
                                   "values (:id,:n,:sex,:b,'汉族',:job,:ph,:mob,:addr,:join,:dept,:op)"),
                    {{"id", e.id}, {"n", QString::fromUtf8(e.name)}, {"sex", QString::fromUtf8(e.sex)},
                     {"b", QDate(1985 + s.below(12), 1 + s.below(12), 1 + s.below(28))},
                     {"job", e.job}, {"ph", "0571-8" + QString::number(1000000 + s.below(8999999))},
                     {"mob", mobile(s)}, {"addr", s.pick(Streets) + QString::number(1 + s.below(200)) + "号"},
                     {"join", today.addDays(-300 - s.below(1500))}, {"dept", e.dept}, {"op", e.op}});
            // Only 001, 002, 003 and 010 have op set, so only they get login rows; the rest exist
            // only as employees.
            if (e.op)
                db.exec(QStringLiteral("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values (:id,:n,:p)"),
                        {{"id", e.id}, {"n", QString::fromUtf8(e.name)}, {"p", PasswordHash::hash(QString::fromLatin1(DemoPassword))}}); // a salt of its own
        }

        // Grades with amount ranges, and the categories / service areas under them.
        struct Grade { const char *name; double lo, hi; QStringList areas; };
        // Each range is inclusive and is matched against an order's discounted price. Every grade
        // lists exactly two areas, which the customer insert relies on when it takes
        // areaIds.at(gradeIndex * 2) as a grade's first area.
        const QList<Grade> grades = {
            {"普通客户", 0, 2999, {"内景一区", "内景二区"}},
            {"银卡客户", 3000, 5999, {"欧式花园外景", "内景三区"}},
            {"金卡客户", 6000, 9999, {"海景外景基地", "VIP化妆间"}},
            {"钻石客户", 10000, 99999, {"旅拍专区", "VIP摄影棚"}},
        };
        // Both lists hold the returned ids in insertion order, so areaIds[2g] and areaIds[2g+1]
        // belong to gradeIds[g].
        QList<qint64> gradeIds, areaIds;
        for (const Grade &g : grades) {
            const qint64 gid = db.insert(QStringLiteral("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End,Argd_Remark) values (:n,:lo,:hi,'')"),
                                         {{"n", QString::fromUtf8(g.name)}, {"lo", g.lo}, {"hi", g.hi}}, QStringLiteral("Argd_ID"));
            gradeIds << gid;
            for (const QString &a : g.areas)
                areaIds << db.insert(QStringLiteral("insert into T_PrinkArea (Pkar_Name,Argd_ID,Pkar_Remark) values (:n,:g,'')"),
                                     {{"n", a}, {"g", gid}}, QStringLiteral("Pkar_ID"));
        }

        // Products and packages with their items.
        struct Product { int id; const char *name, *size; double price; };
        // Each id equals its 1-based position in this list, because package items are resolved
        // with products.at(pid - 1). An id out of sequence would attach another product's name.
        const QList<Product> products = {
            {1, "水晶相框", "12寸", 380}, {2, "油画框", "30寸", 880}, {3, "精修入册", "10寸", 60},
            {4, "放大照", "24寸", 260},   {5, "光盘", "DVD", 50},      {6, "台历", "8寸", 120},
            {7, "实木相册", "14寸", 1280}, {8, "钱包照", "2寸", 20},
        };
        for (const Product &p : products)
            db.exec(QStringLiteral("insert into T_PhotoProducts (Phdt_ID,Phdt_Name,Phdt_Size,Phdt_UnitPrice) values (:i,:n,:s,:p)"),
                    {{"i", p.id}, {"n", QString::fromUtf8(p.name)}, {"s", QString::fromUtf8(p.size)}, {"p", p.price}});
        // Each item pair is (product id, count). For example, the first package holds 20 of
        // product 3, one of product 1 and one of product 5.
        struct Series { const char *name; double price; const char *service; QList<QPair<int, int>> items; };
        const QList<Series> series = {
            {"浪漫经典套系", 2999, "内景两组，服装三套，化妆造型三款", {{3, 20}, {1, 1}, {5, 1}}},
            {"韩式唯美套系", 4999, "内景三组，外景一组，服装五套，化妆造型五款", {{3, 30}, {2, 1}, {1, 2}, {5, 1}}},
            {"欧式宫廷套系", 6999, "内景三组，欧式花园外景，服装六套，新娘妆一次", {{7, 1}, {2, 1}, {4, 2}, {5, 1}}},
            {"海景旅拍套系", 9999, "海景外景全天，服装八套，全程跟妆", {{7, 1}, {2, 2}, {4, 3}, {6, 1}, {5, 1}}},
            {"艺术写真套系", 1299, "内景一组，服装两套", {{3, 10}, {8, 8}}},
        };
        // Keeps the new Phse_ID and the resolved item names, so each order can copy its package's
        // details without reading them back.
        struct SeriesRow { qint64 id; QString name; double price; QString service; QList<QPair<QString, int>> items; };
        QList<SeriesRow> seriesRows;
        for (const Series &ps : series) {
            SeriesRow row{0, QString::fromUtf8(ps.name), ps.price, QString::fromUtf8(ps.service), {}};
            row.id = db.insert(QStringLiteral("insert into T_PhotoSeries (Phse_Name,Phse_Price,Phse_Service) values (:n,:p,:s)"),
                               {{"n", row.name}, {"p", ps.price}, {"s", row.service}}, QStringLiteral("Phse_ID"));
            // Each item is written with the product's name copied beside its id. The same (name,
            // count) pair is kept for the orders' T_OrderDetails rows.
            for (const auto &[pid, count] : ps.items) {
                const QString name = QString::fromUtf8(products.at(pid - 1).name);
                db.exec(QStringLiteral("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:s,:p,:n,:c)"),
                        {{"s", row.id}, {"p", pid}, {"n", name}, {"c", count}});
                row.items << qMakePair(name, count);
            }
            seriesRows << row;
        }

        // Charge items for other consumption: the four built-in ones and two more.
        QList<qint64> chargeItems;
        // chargeItems keeps these four ids in order, so index 1 is "加片" and index 2 is "新娘妆" for
        // the extra-consumption rows. The two items inserted after the loop carry fixed prices and
        // are not kept.
        for (const char *c : {"安瓶", "加片", "新娘妆", "礼服"})
            chargeItems << db.insert(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values (:n,'0')"),
                                     {{"n", QString::fromUtf8(c)}}, QStringLiteral("id"));
        db.exec(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values ('精修加洗',200)"));
        db.exec(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values ('礼服租赁',500)"));

        // Couples with their orders, money, schedule and cards.
        const QStringList fronts = {"001", "002", "003"};
        // Twelve couples, c = 0..11, and some indexes get a special shape. Couples 0 and 1 have
        // birthdays near today, 2 and 6 buy extra items, 4 pays a gown deposit and 5 has a remark.
        // Couple 9 is an old customer with a paid order, 10 has no order, and the bride of 11 has
        // no mobile.
        for (int c = 0; c < 12; ++c) {
            // Both partners share this card. c = 0 gives 81001, the card later named as introducer
            // and given points and sub-cards.
            const QString card = QStringLiteral("8%1").arg(1001 + c);
            // An odd c adds a second given name to the groom. The bride gets a second given name
            // unless c is a multiple of 3.
            const QString groom = s.pick(Surnames) + s.pick(MaleNames) + (c % 2 ? s.pick(MaleNames) : QString());
            const QString bride = s.pick(Surnames) + s.pick(FemaleNames) + (c % 3 ? s.pick(FemaleNames) : QString());
            // Wedding dates step by 37 days: c = 0 is 200 days ago and c = 11 is 207 days ahead.
            const QDate marry = today.addDays(-200 + c * 37);
            const qint64 region = s.pick(regions);
            // Packages cycle by couple. c = 4 and c = 9 get index 4, the portrait package, which
            // later sets a different photo kind and leaves the order's wedding date null.
            const int seriesIndex = c % seriesRows.size();
            const SeriesRow &ps = seriesRows.at(seriesIndex);
            // A 10% discount for c = 0, 4 and 8.
            const double agio = c % 4 == 0 ? 0.9 : 1.0;
            const double fact = ps.price * agio;
            // Takes the last grade whose inclusive range holds fact, or grade 0 if none does. For
            // c = 0, 2999 * 0.9 = 2699.1 gives grade 0. For c = 3, 9999 falls in 6000..9999 and
            // gives grade 2. For c = 8, 8999.1 also gives grade 2.
            int gradeIndex = 0;
            for (int g = 0; g < grades.size(); ++g)
                if (fact >= grades[g].lo && fact <= grades[g].hi)
                    gradeIndex = g;
            // Partner 0 is the groom. Both rows share the card, wedding date, grade, area kind and
            // region, while vocation, phones, employer, address and source are drawn per person.
            for (int partner = 0; partner < 2; ++partner) {
                const bool male = partner == 0;
                db.exec(QStringLiteral("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Birthday,Cstm_MarryDate,Cstm_Vocation,"
                                       "Cstm_Phone,Cstm_MobilePhone,Cstm_EMail,Cstm_Grade,Cstm_Kind,Cstm_Employer,Cstm_Address,"
                                       "Cstm_Introducer,Cstm_IntroID,Cstm_Area,Cstm_Origin,Cstm_Remark) values "
                                       "(:id,:n,:sex,:b,:m,:voc,:ph,:mob,:mail,:g,:k,:emp,:addr,:intro,:introid,:area,:src,:rem)"),
                        {{"id", card}, {"n", male ? groom : bride}, {"sex", male ? "男" : "女"},
                         // The first couple's birthdays fall today, the second's next week: reminders show them.
                         {"b", c == 0 ? QDate(1992, today.month(), today.day())
                               : c == 1 ? QDate(1990 + partner, today.addDays(7).month(), today.addDays(7).day())
                                        : QDate(1986 + s.below(10), 1 + s.below(12), 1 + s.below(28))},
                         {"m", marry}, {"voc", s.pick(Vocations)}, {"ph", "0571-8" + QString::number(1000000 + s.below(8999999))},
                         {"mob", c == 11 && !male ? QString() : mobile(s)},
                         {"mail", QStringLiteral("couple%1%2@example.com").arg(c).arg(male ? "a" : "b")},
                         {"g", gradeIds.at(gradeIndex)}, {"k", areaIds.at(gradeIndex * 2)}, {"emp", s.pick(Employers)},
                         {"addr", s.pick(Streets) + QString::number(1 + s.below(300)) + "号"},
                         {"intro", c > 2 && c % 3 == 0 ? QStringLiteral("老客户介绍") : QString()},
                         {"introid", c > 2 && c % 3 == 0 ? QStringLiteral("81001") : QString()},
                         {"area", region}, {"src", s.pick(sources)}, {"rem", c == 5 ? QStringLiteral("新娘对花粉过敏，布景勿用鲜花") : QString()}});
            }
            // Skipping here leaves couple 10 with customer rows only: no order, payments, schedule
            // or follow-up.
            if (c == 10)
                continue; // a couple registered as customers without an order yet

            // An order id is DD, the current year, and c + 1 padded to four digits, so c = 0 gives
            // DD followed by the year and 0001.
            const QString order = QStringLiteral("DD%1%2").arg(today.year()).arg(c + 1, 4, 10, QLatin1Char('0'));
            // Registration dates run in 9-day steps, from 120 days ago (c = 0) to 21 days ago (c =
            // 11).
            const QDate reg = today.addDays(-120 + c * 9);
            const QString names = groom + QLatin1Char(',') + bride;
            // Sales staff rotate 001, 002, 003 by couple.
            const QString sales = fronts.at(c % fronts.size());
            const bool oldCustomer = c == 9;
            // Oder_Sign is true for the first three couples, and odd couples carry a staff name as
            // remark. The introducer fields are set only for c = 3, 6 and 9, all pointing at card
            // 81001.
            db.exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Phse_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,"
                                   "Oder_Earnest,Oder_RegDate,Oder_PhyKind,Oder_Introducer,Oder_IntroID,Oder_marrydate,Oder_Service,"
                                   "Oder_SalesManID,Oder_OperatorID,Oder_Sign,Oder_ls,Oder_Remark) values "
                                   "(:o,:c,:n,:p,:m,:a,:f,:e,:r,:k,:i,:ii,:md,:sv,:s,'001',:sign,false,:rem)"),
                    {{"o", order}, {"c", card}, {"n", names}, {"p", ps.name}, {"m", ps.price}, {"a", agio}, {"f", fact},
                     {"e", 1000.0}, {"r", reg}, {"k", seriesIndex == 4 ? "艺术写真" : "婚纱照"},
                     {"i", c > 2 && c % 3 == 0 ? QStringLiteral("老客户介绍") : QString()},
                     {"ii", c > 2 && c % 3 == 0 ? QStringLiteral("81001") : QString()},
                     {"md", seriesIndex == 4 ? QVariant() : QVariant(marry)}, {"sv", ps.service}, {"s", sales},
                     {"sign", c < 3}, {"rem", c % 2 ? QStringLiteral("林小雨") : QString()}});
            // One detail row per package item, named from the product list and tied to the package
            // id.
            for (const auto &[item, count] : ps.items)
                db.exec(QStringLiteral("insert into T_OrderDetails (Oder_ID,Cstm_ID,Phse_ID,Phse_Name,Elmt_Name,Elmt_Count) values (:o,:c,:p,:pn,:e,:n)"),
                        {{"o", order}, {"c", card}, {"p", ps.id}, {"pn", ps.name}, {"e", item}, {"n", count}});

            // All of a couple's payment times are offsets from registration day at 10:30.
            const QDateTime regTime(reg, QTime(10, 30, 0));
            // Writes one T_ChargeTotal receipt. money goes to Chtl_Money, moved goes to
            // Chtl_MoneyFact, and at fills both the operate date and the charge date. The log
            // defaults to at as yyyyMMddHHmmss, so two receipts stamped in the same second get the
            // same default log.
            auto receipt = [&](const QDateTime &at, const QString &item, double money, double agioValue, double moved,
                               const QString &remark, const QVariant &itemId, int sign, const QString &log = {}) {
                db.exec(QStringLiteral("insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Cstm_Name,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,"
                                       "Chtl_Agio,Chtl_MoneyFact,Chtl_OperatorID,Chtl_OperateDate,Chtl_Date,Chtl_TreasurerID,"
                                       "Chtl_Remark,Chtl_Sign,Chtl_saleid,Chtl_print) values "
                                       "(:l,:c,:n,:o,:ii,:i,:m,:a,:f,'010',:d,:d,'010',:r,:s,:sale,false)"),
                        {{"l", log.isEmpty() ? at.toString(QStringLiteral("yyyyMMddHHmmss")) : log}, {"c", card}, {"n", names},
                         {"o", order}, {"ii", itemId}, {"i", item}, {"m", money}, {"a", agioValue}, {"f", moved},
                         {"d", at}, {"r", remark}, {"s", sign}, {"sale", sales}});
            };
            // The old customer (c = 9) gets one receipt for the whole discounted price and no
            // T_OughtChargeTotal row.
            if (oldCustomer) {
                // Carried over from before the system: the package is recorded as paid.
                receipt(regTime, ps.name, ps.price, agio, fact, QString(), QVariant(), 0);
            } else {
                // Couples before c = 6 pay in full: c = 1 has fact 4999, so the deposit is 1000,
                // the payment 3999 and the balance 0. From c = 6 the second payment is a flat
                // 1500, so c = 7, with fact 6999, is charged 2500 and keeps a balance of 4499.
                const double deposit = 1000, paid = c < 6 ? fact - deposit : 1500;
                const double charged = deposit + paid;
                db.exec(QStringLiteral("insert into T_OughtChargeTotal (Cstm_ID,Cstm_Name,Oder_ID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                                       "Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,Chtl_OperateDate,Chtl_Sign,"
                                       "Chtl_saleid,Chtl_Remark) values (:c,:n,:o,:i,:m,:a,:f,:ch,:b,'001',:d,0,:s,:r)"),
                        {{"c", card}, {"n", names}, {"o", order}, {"i", ps.name}, {"m", ps.price}, {"a", agio}, {"f", fact},
                         {"ch", charged}, {"b", fact - charged}, {"d", regTime}, {"s", sales}, {"r", "订单" + order + "收费"}});
                // The deposit receipt records the full fact as Chtl_Money and 1000 as
                // Chtl_MoneyFact. The package receipt follows 20 days later with the rest of the
                // charged amount.
                receipt(regTime, QStringLiteral("定金"), fact, agio, deposit, QStringLiteral("定金"), QVariant(), 0);
                receipt(regTime.addDays(20), ps.name, fact, agio, paid, QStringLiteral("现金支付"), QVariant(), 0);
            }
            if (c == 4) {
                // A security deposit for a rented gown and its refund.
                const QDateTime at = regTime.addDays(30);
                // Couple 4's deposit and its refund ten days later share one timestamp-based log.
                // The refund's log is extended so the two receipts differ, and its amount is
                // -2000.
                const QString log = at.toString(QStringLiteral("yyyyMMddHHmmss"));
                receipt(at, QStringLiteral("押金"), 0, 1, 2000, QStringLiteral("押金"), QVariant(), 0, log);
                receipt(at.addDays(10), QStringLiteral("押金"), 0, 1, -2000, QStringLiteral("押金返还!"), QVariant(), 0, log + "押金返还");
            }
            // Couples 2 and 6 each get one fully paid extra item, 40 days after registration: 680
            // for bridal make-up or 300 for extra prints. Each has an owed row with sign 1 and
            // zero balance and a matching receipt that carries the item id.
            if (c == 2 || c == 6) {
                // Other consumption: bridal make-up and extra prints.
                const qint64 itemId = chargeItems.at(c == 2 ? 2 : 1);
                const QString item = c == 2 ? QStringLiteral("新娘妆") : QStringLiteral("加片");
                const double money = c == 2 ? 680 : 300;
                db.exec(QStringLiteral("insert into T_OughtChargeTotal (Cstm_ID,Cstm_Name,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_Agio,"
                                       "Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_OperatorID,Chtl_OperateDate,Chtl_Sign,Chtl_saleid,Chtl_Remark) "
                                       "values (:c,:n,:o,:ii,:i,:m,1,:m,:m,0,'001',:d,1,:s,'')"),
                        {{"c", card}, {"n", names}, {"o", order}, {"ii", itemId}, {"i", item}, {"m", money},
                         {"d", regTime.addDays(40)}, {"s", sales}});
                receipt(regTime.addDays(40), item, money, 1, money, QStringLiteral("现金支付"), itemId, 1);
            }

            // Schedule: six services, past ones done, coming ones around today.
            const QDate first = c < 6 ? reg.addDays(14) : today.addDays(c - 8);
            for (int a = 0; a < Actions.size(); ++a) {
                // Services fall a week apart, counted from first, except bridal make-up, which is
                // put on the wedding day.
                const QDate day = Actions[a] == QStringLiteral("新娘妆") ? marry : first.addDays(a * 7);
                // Start hours cycle 9, 10, 11, 12, 9, 10 over the six actions, and each slot lasts
                // three hours.
                const QDateTime start(day, QTime(9 + a % 4, 0, 0));
                // The service area is drawn from all eight areas. Rmdt_bit is set only for slots
                // that ended on a day before today.
                db.exec(QStringLiteral("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_area,Rmdt_Action,Rmdt_EmployeeID,"
                                       "Rmdt_SyId,Rmdt_SyzlId,Rmdt_HzId,Rmdt_HzzlId,Rmdt_remark,Rmdt_bit) values "
                                       "(:o,:s,:e,:a,:act,:emp,'004','005','006','007','孙衣橱',:bit)"),
                        {{"o", order}, {"s", start}, {"e", start.addSecs(3 * 3600)}, {"a", areaIds.at(s.below(int(areaIds.size())))},
                         {"act", Actions[a]}, {"emp", sales}, {"bit", start.addSecs(3 * 3600).date() < today}});
            }

            // Follow-ups on the order.
            db.exec(QStringLiteral("insert into ZhuiDanJiLu (Oder_id,Cstm_id,Zd_mode,Zd_yg,Zd_date) values (:o,:c,:m,:y,:d)"),
                    {{"o", order}, {"c", card}, {"m", c % 2 ? "电话 描述:确认选片时间" : "电话,短信 描述:提醒取片"},
                     {"y", c % 2 ? "林小雨" : "陈晓峰"}, {"d", today.addDays(-c)}});
        }

        // Introducer points, a redemption, sub-cards.
        db.exec(QStringLiteral("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date,Cmpt_Cause,Cmpt_OperatorID) values ('81001',500,:d,'介绍积分','001')"),
                {{"d", today.addDays(-90)}});
        // Card 81001 earns 500 points and then spends 200, leaving 300. Card 81007 earns 300.
        db.exec(QStringLiteral("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date,Cmpt_Cause,Cmpt_OperatorID) values ('81001',-200,:d,'消费积分','010')"),
                {{"d", today.addDays(-30)}});
        db.exec(QStringLiteral("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Date,Cmpt_Cause,Cmpt_OperatorID) values ('81007',300,:d,'介绍积分','002')"),
                {{"d", today.addDays(-10)}});
        // Sub-cards Z5001..Z5003 belong to 81001 and Z5004 to 81003. Only Z5002 (k = 1) is
        // revoked, with a revoke date 20 days ago.
        for (int k = 0; k < 4; ++k)
            db.exec(QStringLiteral("insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag,Revk_Date,Revk_ManID,SubC_Remark) values (:p,:s,:g,:f,:r,'001',:rem)"),
                    {{"p", k < 3 ? "81001" : "81003"}, {"s", QStringLiteral("Z%1").arg(5001 + k)}, {"g", today.addDays(-100 + k)},
                     {"f", k == 1}, {"r", k == 1 ? QVariant(today.addDays(-20)) : QVariant()}, {"rem", k == 1 ? "已介绍新客户" : ""}});

        // Leads (potential customers), one couple with two rows.
        struct Lead { const char *card, *name, *sex, *kind; double budget; int series; const char *who; int daysAgo; };
        // The series field indexes seriesRows, so 2 names the third package and 4 the portrait
        // one. Card 90001 appears twice, as a couple of leads.
        const QList<Lead> leads = {
            {"90001", "钱浩然", "男", "婚纱照", 6000, 2, "002", 0}, {"90001", "冯诗雨", "女", "婚纱照", 6000, 2, "002", 0},
            {"90002", "蒋若曦", "女", "艺术写真", 1500, 4, "003", 3}, {"90003", "韩子轩", "男", "婚纱照", 10000, 3, "001", 8},
            {"90004", "曹梦瑶", "女", "其他", 800, 0, "002", 15},
        };
        // Leads get no landline, a random mobile and a street without a number. Their date is
        // daysAgo before today.
        for (const Lead &l : leads)
            db.exec(QStringLiteral("insert into T_LatencyClient (Cstm_id,Cstm_name,Cstm_sex,Cstm_phone,Cstm_mobilephone,Cstm_address,"
                                   "Oder_phykind,Oder_money,Phse_name,Oder_salesmanid,Cstm_date) values (:c,:n,:s,:ph,:m,:a,:k,:b,:p,:w,:d)"),
                    {{"c", l.card}, {"n", QString::fromUtf8(l.name)}, {"s", QString::fromUtf8(l.sex)}, {"ph", QString()},
                     {"m", mobile(s)}, {"a", s.pick(Streets)}, {"k", QString::fromUtf8(l.kind)}, {"b", l.budget},
                     {"p", seriesRows.at(l.series).name}, {"w", l.who}, {"d", today.addDays(-l.daysAgo)}});
        // A follow-up with an empty order id, tied only to lead 90003.
        db.exec(QStringLiteral("insert into ZhuiDanJiLu (Oder_id,Cstm_id,Zd_mode,Zd_yg,Zd_date) values ('','90003','短信 描述:发送套系优惠信息','周经理',:d)"),
                {{"d", today.addDays(-2)}});

        // SMS in every state, and templates.
        struct Sms { const char *text; const char *state; int daysAgo; };
        // State is stored as text, "0" to "3", with "1" used twice. ReceiveTime is now minus
        // daysAgo.
        const QList<Sms> sms = {
            {"尊敬的客户，您预约的外景拍摄将于明天上午九点开始，请准时到店。", "0", 0},
            {"您的相册已制作完成，欢迎到店取片。", "1", 2},
            {"好的，我们周六上午到店选片。", "2", 1},
            {"祝您新婚快乐，百年好合！", "3", 5},
            {"生日快乐！本月到店可享写真套系八折优惠。", "1", 10},
        };
        for (const Sms &m : sms)
            db.exec(QStringLiteral("insert into sms (Telephone,SmsMatter,ReceiveTime,State,Remark) values (:t,:m,:r,:s,'')"),
                    {{"t", mobile(s)}, {"m", QString::fromUtf8(m.text)}, {"r", now.addDays(-m.daysAgo)}, {"s", m.state}});
        const QList<QPair<QString, QString>> templates = {
            {"生日祝福", "亲爱的顾客，祝您生日快乐！本影楼全体员工为您送上最真挚的祝福。"},
            {"结婚纪念日", "结婚纪念日快乐！愿您二位永浴爱河，欢迎回店拍摄纪念照。"},
            {"取片通知", "您好，您的婚纱照已制作完成，请于营业时间到店取片。"},
            {"拍摄提醒", "您好，您预约的拍摄时间快到了，请提前半小时到店化妆。"},
        };
        for (const auto &[style, content] : templates)
            db.exec(QStringLiteral("insert into T_NoteCommUse (Ncus_Style,Ncus_Content) values (:s,:c)"), {{"s", style}, {"c", content}});

        // Attendance, a month target and a log entry.
        for (int d = 1; d <= 3; ++d)
            for (const char *e : {"001", "002"}) {
                // Over the last three days, employees 001 and 002 clock in at 08:51, 08:52 and
                // 08:53 and clock out at 18:01, 18:02 and 18:03. The minute digit comes from d.
                db.exec(QStringLiteral("insert into kaoqin (cstm_id,shangwuxiawu,shangbanxiaban,sktime,skdate) values (:e,'上午','上班',:t,:d)"),
                        {{"e", e}, {"t", QStringLiteral("08:5%1:00").arg(d)}, {"d", today.addDays(-d)}});
                db.exec(QStringLiteral("insert into kaoqin (cstm_id,shangwuxiawu,shangbanxiaban,sktime,skdate) values (:e,'下午','下班',:t,:d)"),
                        {{"e", e}, {"t", QStringLiteral("18:0%1:00").arg(d)}, {"d", today.addDays(-d)}});
            }
        // The month key is the year and month joined by a dash without padding; March gives the
        // year followed by -3.
        db.exec(QStringLiteral("insert into mbsd (ygbh,ygxm,yf,mb_ds,ds_wcl,mb_dj,dj_wcl,mb_ps,ps_wcl,mb_je,je_wcl,mb_ecxf,ecxf_wcl) "
                               "values ('002','林小雨',:m,'10','','8','','10','','50000','','5000','')"),
                {{"m", QStringLiteral("%1-%2").arg(today.year()).arg(today.month())}});
        // A single login entry, an hour before now.
        db.exec(QStringLiteral("insert into T_Log (Empe_ID,Oper_Date,Oper_Action) values ('001',:d,'登录了系统')"), {{"d", now.addSecs(-3600)}});
    });
    // Runs after the transaction call returns, once all demo rows are written, so the planner's
    // statistics include them.
    db.exec(QStringLiteral("ANALYZE"));
}

// customers counts people, two per couple. When progress is set, it is called after each chunk
// with the people written so far and the total.
void StudioData::seed(Database &db, int customers, const std::function<void(int, int)> &progress)
{
    // Rounds up: 5 customers make 3 couples, and the last couple has no bride.
    const int couples = (customers + 1) / 2;
    // Fixed seed, so the same customer count yields the same rows.
    SeedSequence s(0x5eed);
    // Registration dates start from this day and wrap every 2190 days.
    const QDate base(2020, 1, 1);

    // The bulk rows below refer to these lists by small numbers: grades 1..4, areas 1..8 and sales
    // ids 001..003.
    db.transaction([&] {
        // Lists first: the same small lists as a real studio.
        for (const char *k : {"门市部", "摄影部", "化妆部"})
            db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,5)"), {{"n", QString::fromUtf8(k)}});
        for (const char *k : {"摄影师", "化妆师", "服装师", "门市"})
            db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,6)"), {{"n", QString::fromUtf8(k)}});
        for (const char *k : {"城东区", "城西区", "高新区", "开发区"})
            db.exec(QStringLiteral("insert into T_VariedKind (Kind_Name,Kind_Sign) values (:n,4)"), {{"n", QString::fromUtf8(k)}});
        // Twenty employees, 001..020, whose names are built by index, so names repeat as the
        // indexes wrap around the lists. Odd numbers are women, and only 001..003 are operators.
        for (int e = 1; e <= 20; ++e)
            db.exec(QStringLiteral("insert into T_Employee (Empe_ID,Empe_Name,Empe_Sex,Empe_IsOperator) values (:i,:n,:s,:o)"),
                    {{"i", QStringLiteral("%1").arg(e, 3, 10, QLatin1Char('0'))},
                     {"n", Surnames.at(e % Surnames.size()) + FemaleNames.at(e % FemaleNames.size())},
                     {"s", e % 2 ? "女" : "男"}, {"o", e <= 3}});
        // The three operators are stored with an empty password.
        for (int e = 1; e <= 3; ++e)
            db.exec(QStringLiteral("insert into T_Operator (Oper_ID,Oper_Name,Oper_Pwd) values (:i,:n,'')"),
                    {{"i", QStringLiteral("%1").arg(e, 3, 10, QLatin1Char('0'))},
                     {"n", Surnames.at(e % Surnames.size()) + FemaleNames.at(e % FemaleNames.size())}});
        // Four grades with 3000-wide ranges: 0..2999, 3000..5999, 6000..8999 and 9000..11999.
        for (int g = 0; g < 4; ++g)
            db.exec(QStringLiteral("insert into T_AreaGrade (Argd_Name,Argd_Start,Argd_End) values (:n,:a,:b)"),
                    {{"n", QStringLiteral("等级%1").arg(g + 1)}, {"a", g * 3000.0}, {"b", g * 3000.0 + 2999}});
        // Two areas per grade, via a / 2 + 1: areas 1 and 2 go to grade 1, and areas 7 and 8 to
        // grade 4.
        for (int a = 0; a < 8; ++a)
            db.exec(QStringLiteral("insert into T_PrinkArea (Pkar_Name,Argd_ID) values (:n,:g)"),
                    {{"n", QStringLiteral("服务区%1").arg(a + 1)}, {"g", a / 2 + 1}});
        for (const char *c : {"安瓶", "加片", "新娘妆", "礼服"})
            db.exec(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values (:n,0)"), {{"n", QString::fromUtf8(c)}});
    });

    // The tables' plain indexes are made after the rows are in (one sort
    // each, not millions of insertions at random places in them), and the
    // load is not flushed to disk statement by statement: a studio laid out
    // for benchmarks is made again, not recovered, if the machine stops.
    const QStringList bulkTables = {"T_Customer", "T_Order", "T_OrderDetails", "T_OughtChargeTotal", "T_ChargeTotal", "T_RemindData"};
    // Collects the CREATE statements that run once all chunks are in.
    QStringList later;
    // Unique indexes stay, and so do indexes on other tables. Each dropped index's definition is
    // rendered with Schema::createIndex and kept for later.
    for (const IndexDef &i : Schema::indexes()) {
        if (i.unique || !bulkTables.contains(i.table, Qt::CaseInsensitive))
            continue;
        db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + i.name);
        later << Schema::createIndex(i);
    }
    // The index name is the sixth space-separated word, index 5 in section: CREATE, INDEX, IF,
    // NOT, EXISTS, then the name. Every month-day index is dropped and recreated, whatever its
    // table.
    for (const QString &create : Schema::monthDayIndexes(db.dialect())) {
        // "CREATE INDEX IF NOT EXISTS name ON ..."
        db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + create.section(QLatin1Char(' '), 5, 5));
        later << create;
    }
    // On SQLite a negative cache_size counts kibibytes, so -262144 asks for 256 MiB. Other engines
    // turn off synchronous commit and raise the memory allowed for index builds.
    const bool sqlite = db.engine() == DbSettings::Engine::Sqlite;
    if (sqlite) {
        db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        db.exec(QStringLiteral("PRAGMA cache_size=-262144"));
    } else {
        db.exec(QStringLiteral("SET synchronous_commit=off"));
        db.exec(QStringLiteral("SET maintenance_work_mem='256MB'"));
    }

    // Rows are built and inserted 10000 couples at a time, at most 20000 customers per
    // transaction, which limits how many rows the six lists hold at once.
    const int chunk = 10000;
    for (int startCouple = 0; startCouple < couples; startCouple += chunk) {
        // end caps the last chunk at couples.
        const int end = qMin(couples, startCouple + chunk);
        QList<QVariantList> rowsOfCustomers, orders, details, ought, receipts, schedule;
        for (int c = startCouple; c < end; ++c) {
            // Cards count up from 1000000, and an order id is S plus c + 1 padded to eight digits:
            // c = 0 gives card 1000000 and order S00000001.
            const QString card = QString::number(1000000 + c);
            const QString order = QStringLiteral("S%1").arg(c + 1, 8, 10, QLatin1Char('0'));
            const QString groom = s.pick(Surnames) + s.pick(MaleNames) + s.pick(MaleNames);
            const QString bride = s.pick(Surnames) + s.pick(FemaleNames) + s.pick(FemaleNames);
            // Weddings fall 60 to 259 days after registration.
            const QDate reg = base.addDays(c % 2190);
            const QDate marry = reg.addDays(60 + s.below(200));
            // Prices run from 1299 to 9299 in steps of 1000.
            const double price = 1299 + 1000 * s.below(9);
            // The sales id is one of 001..003, the three operators.
            const QString sales = QStringLiteral("%1").arg(1 + s.below(3), 3, 10, QLatin1Char('0'));
            const int area = 1 + s.below(4);
            // Values follow the column list given to insertRows for T_Customer. The bride's row is
            // built even when it is not used, so every couple makes the same number of draws.
            rowsOfCustomers << QVariantList{card, groom, QStringLiteral("男"), QDate(1985 + s.below(12), 1 + s.below(12), 1 + s.below(28)),
                                      marry, mobile(s), 1 + s.below(4), 1 + s.below(8), area};
            const QVariantList brideRow{card, bride, QStringLiteral("女"), QDate(1987 + s.below(12), 1 + s.below(12), 1 + s.below(28)),
                                        marry, mobile(s), 1 + s.below(4), 1 + s.below(8), area};
            // With customers = 5, c = 2 gives 2 * 2 + 1 = 5, which is not below 5, so that couple
            // writes only the groom.
            if (2 * c + 1 < customers) // an odd count ends with a groom alone
                rowsOfCustomers << brideRow;
            const QString names = groom + QLatin1Char(',') + bride;
            // Values follow the T_Order column list. The price is both money and fact with agio
            // 1.0, the earnest is 1000, and the package name is drawn from five.
            orders << QVariantList{order, card, names, QStringLiteral("套系%1").arg(1 + s.below(5)), price, 1.0, price, 1000.0,
                                   reg, QStringLiteral("婚纱照"), sales, sales, false, false};
            // Three detail rows per order, with Phse_ID 1..3 and counts from 1 to 20.
            for (int d = 0; d < 3; ++d)
                details << QVariantList{order, card, 1 + d, QStringLiteral("商品%1").arg(d + 1), 1 + s.below(20)};
            // The owed row records 1000 plus half the price as charged. A price of 5299 gives 1000
            // + 2649.5 = 3649.5 charged and a balance of 1649.5.
            const double paid1 = 1000, paid2 = price / 2;
            ought << QVariantList{card, names, order, QStringLiteral("婚纱照"), price, 1.0, price, paid1 + paid2,
                                  price - paid1 - paid2, sales, QDateTime(reg, QTime(10, 0)), 0, sales,
                                  QStringLiteral("订单") + order + QStringLiteral("收费")};
            // Three receipts per order, 15 days apart at 10:00, 11:00 and 12:00: the deposit, half
            // the price, and a 500 security deposit. Only the first is remarked as a deposit.
            const QList<QPair<QString, double>> pays = {{QStringLiteral("定金"), paid1}, {QStringLiteral("婚纱照"), paid2},
                                                        {QStringLiteral("押金"), 500}};
            for (int r = 0; r < pays.size(); ++r) {
                const QDateTime at(reg.addDays(r * 15), QTime(10 + r, 0));
                receipts << QVariantList{at.toString(QStringLiteral("yyyyMMddHHmmss")), card, names, order, pays[r].first, price, 1.0,
                                         pays[r].second, sales, at, at, sales, r == 0 ? QStringLiteral("定金") : QStringLiteral("现金支付"),
                                         0, sales, false};
            }
            // Six schedule rows per order, weekly from two weeks after registration, with the same
            // hour cycle as the demo. None is marked done.
            for (int a = 0; a < Actions.size(); ++a) {
                const QDateTime start(reg.addDays(14 + a * 7), QTime(9 + a % 4, 0));
                schedule << QVariantList{order, start, start.addSecs(3 * 3600), 1 + s.below(8), Actions[a], sales,
                                         QStringLiteral("004"), QStringLiteral("006"), false};
            }
        }
        // Each chunk is written in a transaction of its own, with one insertRows call per table:
        // customers first, then the rows that refer to them.
        db.transaction([&] {
            db.insertRows(QStringLiteral("T_Customer"),
                          {"Cstm_ID", "Cstm_Name", "Cstm_Sex", "Cstm_Birthday", "Cstm_MarryDate", "Cstm_MobilePhone", "Cstm_Grade",
                           "Cstm_Kind", "Cstm_Area"},
                          rowsOfCustomers);
            db.insertRows(QStringLiteral("T_Order"),
                          {"Oder_ID", "Cstm_ID", "Cstm_Name", "Phse_Name", "Oder_Money", "Oder_Agio", "Oder_MoneyFact", "Oder_Earnest",
                           "Oder_RegDate", "Oder_PhyKind", "Oder_SalesManID", "Oder_OperatorID", "Oder_Sign", "Oder_ls"},
                          orders);
            db.insertRows(QStringLiteral("T_OrderDetails"), {"Oder_ID", "Cstm_ID", "Phse_ID", "Elmt_Name", "Elmt_Count"}, details);
            db.insertRows(QStringLiteral("T_OughtChargeTotal"),
                          {"Cstm_ID", "Cstm_Name", "Oder_ID", "Chtl_Item", "Chtl_Money", "Chtl_Agio", "Chtl_MoneyFact", "Chtl_Charged",
                           "Chtl_Balance", "Chtl_OperatorID", "Chtl_OperateDate", "Chtl_Sign", "Chtl_saleid", "Chtl_Remark"},
                          ought);
            db.insertRows(QStringLiteral("T_ChargeTotal"),
                          {"Chtl_Log", "Cstm_ID", "Cstm_Name", "Oder_ID", "Chtl_Item", "Chtl_Money", "Chtl_Agio", "Chtl_MoneyFact",
                           "Chtl_OperatorID", "Chtl_OperateDate", "Chtl_Date", "Chtl_TreasurerID", "Chtl_Remark", "Chtl_Sign",
                           "Chtl_saleid", "Chtl_print"},
                          receipts);
            db.insertRows(QStringLiteral("T_RemindData"),
                          {"Oder_ID", "Rmdt_Date", "Rmdt_dateend", "Rmdt_area", "Rmdt_Action", "Rmdt_EmployeeID", "Rmdt_SyId",
                           "Rmdt_HzId", "Rmdt_bit"},
                          schedule);
        });
        // Reports people, not couples: 2 * end capped at customers. With customers = 25001, it
        // reports 20000 after the first chunk and 25001 after the second.
        if (progress)
            progress(qMin(customers, 2 * end), customers);
    }
    // The dropped indexes are built once, over the full tables.
    for (const QString &create : std::as_const(later))
        db.exec(create);
    // Restores normal durability and a 32 MiB cache on SQLite, or synchronous commit on other
    // engines.
    if (sqlite) {
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        db.exec(QStringLiteral("PRAGMA cache_size=-32768"));
    } else {
        db.exec(QStringLiteral("SET synchronous_commit=on"));
    }
    // Fresh statistics, so the server plans lookups on the new rows with their indexes.
    db.exec(QStringLiteral("ANALYZE"));
}
