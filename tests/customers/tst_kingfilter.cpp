// The smart filter over in-memory record lists: operators per column type,
// the right-to-left combination, money compared as text, remembered
// conditions, the value check and the bounded walk for value suggestions.
#include "KingFilter.h"
#include "RecordingUiServices.h"
#include "TestDb.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QSet>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace KingFilter;

namespace {

// 名称 (text), 金额 (money shown with two decimals), 数量 (integer), 日期 (date), 完成 (yes/no).
QStandardItemModel *makeList(QObject *parent)
{
    // The parent takes ownership, so deleting the test's owner object frees the model together
    // with the proxy built over it. The model starts with no rows and five columns, and rows are
    // appended below.
    auto *m = new QStandardItemModel(0, 5, parent);
    m->setHorizontalHeaderLabels({"名称", "金额", "数量", "日期", "完成"});
    struct Row { const char *name; double money; int count; QDate date; bool done; };
    const QList<Row> rows = {
        {"O'Brien", 3.0, 5, QDate(2026, 1, 10), true},
        {"王伟", 20.0, 12, QDate(2026, 2, 1), false},
        {"李芳", 150.5, 7, QDate(2026, 3, 15), true},
    };
    for (const Row &r : rows) {
        QList<QStandardItem *> items;
        items << new QStandardItem(QString::fromUtf8(r.name));
        auto *money = new QStandardItem;
        // Money is stored only as display text with two decimals, for example 3.0 becomes "3.00"
        // and 150.5 becomes "150.50", so the filter sees strings in this column rather than
        // numbers.
        money->setData(QString::number(r.money, 'f', 2), Qt::DisplayRole);
        items << money;
        auto *count = new QStandardItem;
        // For a QStandardItem, EditRole and DisplayRole share one value, so the count, date and
        // yes/no columns keep their real types (int, QDate, bool) for the filter to compare.
        count->setData(r.count, Qt::EditRole);
        items << count;
        auto *date = new QStandardItem;
        date->setData(r.date, Qt::EditRole);
        items << date;
        auto *done = new QStandardItem;
        done->setData(r.done, Qt::EditRole);
        items << done;
        // appendRow takes ownership of the five items, in the column order named in the header
        // labels.
        m->appendRow(items);
    }
    return m;
}

// Each field's last value is its column in makeList's layout. Condition lines name a field by the
// first string ("Name", "Count"), while the dialog lists and shows it by the second, which matches
// the header caption.
QList<Field> listFields()
{
    return {{"Name", "名称", FieldType::Text, 0}, {"Money", "金额", FieldType::Money, 1}, {"Count", "数量", FieldType::Integer, 2},
            {"Day", "日期", FieldType::Date, 3}, {"Done", "完成", FieldType::Boolean, 4}};
}

// Serialises one condition in the stored form shown by conditionLinesRoundTrip; for example
// line(0, "Name", 0, "O'Brien") gives "0;Name;0;O'Brien;".
QString line(int link, const char *field, int op, const QString &value)
{
    return Condition{link, QString::fromLatin1(field), op, value}.line();
}

// Column 0 of each row the proxy still shows, in proxy order, so each comparison checks both which
// rows pass and their order.
QStringList shownNames(const QAbstractItemModel &proxy)
{
    QStringList out;
    for (int r = 0; r < proxy.rowCount(); ++r)
        out << proxy.index(r, 0).data().toString();
    return out;
}

} // namespace

// Each test gets a fresh source list, proxy and message recorder from init, and cleanup tears them
// down.
class TestKingFilter : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_ui = new RecordingUiServices;
        // Conditions are remembered outside any one object, so they must be cleared here or one
        // test's filter would show up in the next test's dialog.
        KingFilter::forgetAll();
        m_owner = new QObject(this);
        // The owner name and the proxy name together make the key "TFrm_test.qry1", under which
        // recordTest expects the applied lines to be stored.
        m_owner->setObjectName("TFrm_test");
        m_source = makeList(m_owner);
        m_proxy = new KingFilterProxy(m_owner);
        m_proxy->setObjectName("qry1");
        m_proxy->setSourceModel(m_source);
        // Field types come from listFields, so each column is compared by its declared type
        // (Money, Integer, Date and so on) rather than by what the cells hold.
        m_proxy->setFields(listFields());
    }
    void cleanup()
    {
        // Deleting the owner deletes the source model and the proxy, which are its children.
        delete m_owner;
        delete m_ui;
        // The runner and the clock are static hooks that tests set with lambdas capturing their
        // locals; clearing them stops a later test from calling into a finished test's stack.
        TKingFilterDialog::setRunner({});
        TKingFilter::setClock({});
    }

    void conditionLinesRoundTrip();
    void operatorsPerType_data();
    void operatorsPerType();
    void recordTest_data();
    void recordTest();
    void valueCheck_data();
    void valueCheck();
    void dialogAddsConditionsAndFilters();
    void emptyListShowsAllAfterOk();
    void conditionsAreRememberedAcrossOpenings();
    void wrongValueTypeIsRefused();
    void suggestionsStopAfterTheWalkBudget();
    void noDataSetIsAnError();
    void typesComeFromTheSchemaOnEveryEngine_data() { TestDb::addEngineRows(); }
    void typesComeFromTheSchemaOnEveryEngine();
    void offersTheGridsVisibleColumnsInItsOrder();
    void everyListHasAKeyOfItsOwn();

private:
    // Records every message, question and preview so tests can queue answers and read what was
    // shown.
    RecordingUiServices *m_ui = nullptr;
    QObject *m_owner = nullptr;
    QStandardItemModel *m_source = nullptr;
    KingFilterProxy *m_proxy = nullptr;
};

void TestKingFilter::conditionLinesRoundTrip()
{
    // The value itself contains a semicolon, which the round trip has to keep.
    const Condition c{1, "Chtl_Item", 10, "定金;押金"};
    // The value is followed by one more ';', so the line parses back with "定金;押金" as the value
    // rather than being split at its inner semicolon.
    QCOMPARE(c.line(), QStringLiteral("1;Chtl_Item;10;定金;押金;"));
    const auto back = Condition::parse(c.line());
    QVERIFY(back);
    QCOMPARE(back->link, 1);
    QCOMPARE(back->field, QStringLiteral("Chtl_Item"));
    QCOMPARE(back->op, 10);
    QCOMPARE(back->value, QStringLiteral("定金;押金"));
    // Text without the separators gives an empty result instead of a condition.
    QVERIFY(!Condition::parse("garbage"));
}

// Operator codes used in this file: 0 equals, 2 greater than (大于), 4 less than (小于), 6 begins
// with, 8 ends with, 10 contains (包含), 11 does not contain. Text and memo fields get all twelve
// operators, numbers and dates six, yes/no two, and binary none.
void TestKingFilter::operatorsPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::newRow("text") << int(FieldType::Text) << 12;
    QTest::newRow("memo") << int(FieldType::Memo) << 12;
    QTest::newRow("integer") << int(FieldType::Integer) << 6;
    QTest::newRow("money") << int(FieldType::Money) << 6;
    QTest::newRow("date-time") << int(FieldType::DateTime) << 6;
    QTest::newRow("yes/no") << int(FieldType::Boolean) << 2;
    QTest::newRow("picture") << int(FieldType::Binary) << 0;
}

void TestKingFilter::operatorsPerType()
{
    QFETCH(int, type);
    QFETCH(int, count);
    QCOMPARE(operatorsFor(FieldType(type)).size(), count);
}

void TestKingFilter::recordTest_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("names");
    const QStringList all = {"O'Brien", "王伟", "李芳"};
    QTest::newRow("no line") << QStringList{} << all;
    QTest::newRow("text equals with a quote") << QStringList{line(0, "Name", 0, "O'Brien")} << QStringList{"O'Brien"};
    // Money is compared as text: "3.00" > "20" because '3' > '2', and "20.00" > "20" because it is
    // longer with the same start, but "150.50" < "20" because '1' < '2'. So O'Brien and 王伟 pass
    // and 李芳 does not.
    QTest::newRow("money compared as text: 3.00 > 20") << QStringList{line(0, "Money", 2, "20")} << QStringList{"O'Brien", "王伟"};
    // The counts 5, 12 and 7 are compared as numbers, so 12 and 7 pass. As text, "12" would sort
    // below "6".
    QTest::newRow("integer compared as a number") << QStringList{line(0, "Count", 2, "6")} << QStringList{"王伟", "李芳"};
    // Strictly earlier than 2026-02-01: only 2026-01-10 qualifies, and 王伟's 2026-02-01 is not
    // earlier than itself.
    QTest::newRow("date") << QStringList{line(0, "Day", 4, "2026-02-01")} << QStringList{"O'Brien"};
    QTest::newRow("yes/no") << QStringList{line(0, "Done", 0, "True")} << QStringList{"O'Brien", "李芳"};
    // A value that cannot be read as yes/no is treated like "True", giving the same rows as the
    // line above.
    QTest::newRow("unreadable yes/no counts as yes") << QStringList{line(0, "Done", 0, "maybe")} << QStringList{"O'Brien", "李芳"};
    // The lowercase "o'" does not match "O'Brien", so nothing passes.
    QTest::newRow("begins with, case-sensitive") << QStringList{line(0, "Name", 6, "o'")} << QStringList{};
    QTest::newRow("does not contain") << QStringList{line(0, "Name", 11, "'")} << QStringList{"王伟", "李芳"};
    QTest::newRow("ends with") << QStringList{line(0, "Name", 8, "芳")} << QStringList{"李芳"};
    // Link 0 joins with "and": done is true for O'Brien and 李芳, and count > 6 holds for 王伟 and 李芳,
    // which leaves 李芳.
    QTest::newRow("and") << QStringList{line(0, "Done", 0, "True"), line(0, "Count", 2, "6")} << QStringList{"李芳"};
    // Link 1 joins with "or": count 5 is O'Brien and count 12 is 王伟.
    QTest::newRow("or") << QStringList{line(0, "Count", 0, "5"), line(1, "Count", 0, "12")} << QStringList{"O'Brien", "王伟"};
    // c1 and (c2 or c3): 王伟 fails c1 and stops there; 李芳 passes c1, fails c2, passes c3.
    QTest::newRow("combined from the right")
        << QStringList{line(0, "Count", 2, "6"), line(0, "Name", 0, "nobody"), line(1, "Done", 0, "True")} << QStringList{"李芳"};
    // c1 or (c2 and c3): O'Brien passes c1 and stops; 李芳 fails c1, passes c2 and c3.
    QTest::newRow("or stops on true")
        << QStringList{line(0, "Count", 0, "5"), line(1, "Done", 0, "True"), line(0, "Count", 0, "7")} << QStringList{"O'Brien", "李芳"};
    // "abc" cannot be read as a number, so no integer equals it and the result is empty.
    QTest::newRow("letters in an integer condition match nothing") << QStringList{line(0, "Count", 0, "abc")} << QStringList{};
}

// apply is called with the second argument false. The test then checks both the visible rows and
// that the same lines, even an empty list, are stored under the owner.proxy key.
void TestKingFilter::recordTest()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, names);
    TKingFilterDialog filter;
    filter.setDataSet(m_proxy);
    filter.apply(lines, false);
    QCOMPARE(shownNames(*m_proxy), names);
    // The key joins the owner's object name and the proxy's object name with a dot.
    QCOMPARE(KingFilter::remembered("TFrm_test.qry1"), lines);
}

void TestKingFilter::valueCheck_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fits");
    // An empty value is expected to fit even a typed field such as Integer.
    QTest::newRow("empty always") << int(FieldType::Integer) << "" << true;
    QTest::newRow("number") << int(FieldType::Money) << "-12.5" << true;
    QTest::newRow("letters for a number") << int(FieldType::Integer) << "abc" << false;
    // Month and day without a leading zero are still expected to be read as a date.
    QTest::newRow("date") << int(FieldType::Date) << "2026-2-1" << true;
    QTest::newRow("not a date") << int(FieldType::DateTime) << "yesterday" << false;
    QTest::newRow("yes/no") << int(FieldType::Boolean) << "False" << true;
    QTest::newRow("not yes/no") << int(FieldType::Boolean) << "maybe" << false;
    QTest::newRow("any text") << int(FieldType::Text) << "O'Brien" << true;
}

void TestKingFilter::valueCheck()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(bool, fits);
    QCOMPARE(valueFits(FieldType(type), value), fits);
}

// The runner takes the place of the dialog's modal loop. The lambda works the widgets as a user
// would and returns the dialog's result as execute's outcome.
void TestKingFilter::dialogAddsConditionsAndFilters()
{
    TKingFilterDialog filter;
    filter.setDataSet(m_proxy);
    TKingFilterDialog::setRunner([](TKingFilter &d) {
        // Index 0 in the field box is 名称; the operator is picked by its code through findData, not
        // by its position in the box.
        d.fieldBox()->setCurrentIndex(0); // 名称
        d.operatorBox()->setCurrentIndex(d.operatorBox()->findData(10)); // 包含
        d.valueBox()->setEditText("'");
        d.button("添加条件")->click();
        d.fieldBox()->setCurrentIndex(2); // 数量
        d.operatorBox()->setCurrentIndex(d.operatorBox()->findData(2));
        d.valueBox()->setEditText("100");
        // The link box is set only before the second add, so the first line keeps link 0 and is
        // shown without a link word.
        d.linkBox()->setCurrentIndex(1); // 或者
        d.button("添加条件")->click();
        // Row 1 is selected before the value changes, so 替换条件 rewrites that line with value 6 in
        // place of the 100 it was added with.
        d.conditionList()->setCurrentRow(1);
        d.valueBox()->setEditText("6");
        d.button("替换条件")->click();
        // QCOMPARE leaves its function with a bare return when it fails. The outer lambda must
        // return an int, so the checks run inside a void lambda that is called at once.
        [&] {
            QCOMPARE(d.conditionList()->count(), 2);
            QCOMPARE(d.conditionList()->item(0)->text(), QStringLiteral("名称 包含 ' ;"));
            QCOMPARE(d.conditionList()->item(1)->text(), QStringLiteral("或者 数量 大于 6 ;"));
        }();
        d.button("筛    选")->click();
        return d.result();
    });
    QVERIFY(filter.execute());
    // "Contains '" matches O'Brien, and "or count > 6" adds 王伟 (12) and 李芳 (7), so every row
    // passes.
    QCOMPARE(shownNames(*m_proxy), (QStringList{"O'Brien", "王伟", "李芳"}));
    // Stored lines name the field ("Name", "Count"), not the caption shown in the list.
    QCOMPARE(filter.conditions(), (QStringList{"0;Name;10;';", "1;Count;2;6;"}));
}

void TestKingFilter::emptyListShowsAllAfterOk()
{
    TKingFilterDialog filter;
    filter.setDataSet(m_proxy);
    // First narrows the list to one row, so that showing all rows afterwards proves the cleared
    // list removed the filter.
    filter.apply({line(0, "Name", 0, "王伟")}, false);
    QCOMPARE(m_proxy->rowCount(), 1);
    // The queued No answers the question asked at 筛选 about the condition still sitting in the
    // boxes, so nothing is added and the list stays empty.
    m_ui->answers.enqueue(UiServices::Answer::No); // do not add the condition in the boxes
    TKingFilterDialog::setRunner([](TKingFilter &d) {
        d.button("清除条件")->click();
        d.button("筛    选")->click();
        return d.result();
    });
    QVERIFY(filter.execute());
    QCOMPARE(m_ui->lastText(), QStringLiteral("是否将定义的条件添加至列表？"));
    QCOMPARE(m_proxy->rowCount(), 3);
}

// The inner scope destroys the first dialog, so the second dialog can only learn the condition
// from what was remembered under the key.
void TestKingFilter::conditionsAreRememberedAcrossOpenings()
{
    {
        TKingFilterDialog filter;
        filter.setDataSet(m_proxy);
        filter.apply({line(0, "Count", 4, "10")}, false);
    }
    // The window closed and opened again: a new list under the same names.
    delete m_owner;
    m_owner = new QObject(this);
    m_owner->setObjectName("TFrm_test");
    auto *source = makeList(m_owner);
    auto *proxy = new KingFilterProxy(m_owner);
    proxy->setObjectName("qry1");
    proxy->setSourceModel(source);
    proxy->setFields(listFields());
    // The member points at the new proxy so that cleanup, which deletes the new owner, and the
    // fixture agree on which objects are alive.
    m_proxy = proxy;
    QStringList shownInDialog;
    TKingFilterDialog::setRunner([&](TKingFilter &d) {
        for (int i = 0; i < d.conditionList()->count(); ++i)
            shownInDialog << d.conditionList()->item(i)->text();
        // Returning Rejected acts as pressing 退出, so execute reports false.
        return int(QDialog::Rejected); // 退    出
    });
    TKingFilterDialog filter;
    filter.setDataSet(proxy);
    QVERIFY(!filter.execute());
    // The remembered line is shown with its caption and operator words, "数量 小于 10", even though it
    // was stored as "0;Count;4;10;".
    QCOMPARE(shownInDialog, QStringList{"数量 小于 10 ;"});
    // Opening the dialog switched filtering off, and 退出 leaves it off.
    QCOMPARE(proxy->rowCount(), 3);
}

void TestKingFilter::wrongValueTypeIsRefused()
{
    TKingFilterDialog filter;
    filter.setDataSet(m_proxy);
    TKingFilterDialog::setRunner([](TKingFilter &d) {
        // Index 2 is 数量, an integer, so the letters fail the value check and no line is added.
        d.fieldBox()->setCurrentIndex(2); // 数量, an integer
        d.valueBox()->setEditText("abc");
        d.button("添加条件")->click();
        // The check runs in a void lambda because QCOMPARE may return without a value, and the
        // runner has to return an int.
        [&] { QCOMPARE(d.conditionList()->count(), 0); }();
        return int(QDialog::Rejected);
    });
    filter.execute();
    QCOMPARE(m_ui->lastText(), QStringLiteral("输入的值类型不正确!"));
    QCOMPARE(m_ui->last().kind, QStringLiteral("error"));
}

// The clock hook is read during the walk that gathers value suggestions. Every read advances one
// millisecond, so the walk covers only part of the 5000 rows before its time is used up.
void TestKingFilter::suggestionsStopAfterTheWalkBudget()
{
    // Thousands of distinct values; the clock moves one millisecond per look.
    auto *big = new QStandardItemModel(5000, 1, m_owner);
    // Every value is distinct ("v0" to "v4999"), so the number of suggestions equals the number of
    // rows looked at.
    for (int r = 0; r < 5000; ++r)
        big->setItem(r, 0, new QStandardItem(QStringLiteral("v%1").arg(r)));
    auto *proxy = new KingFilterProxy(m_owner);
    proxy->setObjectName("big");
    proxy->setSourceModel(big);
    proxy->setFields({{"V", "值", FieldType::Text, 0}});
    qint64 now = 0;
    // now++ hands out 0, 1, 2 and so on, one per call. The lambda captures now by reference, so
    // the hook is cleared again before the function returns.
    TKingFilter::setClock([&] { return now++; });
    QStringList suggestions;
    TKingFilterDialog::setRunner([&](TKingFilter &d) {
        suggestions = d.suggestions();
        return int(QDialog::Rejected);
    });
    TKingFilterDialog filter;
    filter.setDataSet(proxy);
    filter.execute();
    // The test expects more than 400 and fewer than 500 suggestions out of 5000, which shows that
    // the walk stops on time rather than at the end of the list.
    QVERIFY(suggestions.size() > 400);
    QVERIFY(suggestions.size() < 500);
    // The walk goes in row order, so the first row's value comes first.
    QCOMPARE(suggestions.first(), QStringLiteral("v0"));

    // A small list is walked whole, each value once, yes/no with True and False first.
    TKingFilter::setClock({});
    TKingFilterDialog::setRunner([&](TKingFilter &d) {
        // Index 4 is 完成. The three rows hold true, false, true, but each value is suggested once,
        // as "True" and "False".
        d.fieldBox()->setCurrentIndex(4);
        suggestions = d.suggestions();
        return int(QDialog::Rejected);
    });
    TKingFilterDialog small;
    small.setDataSet(m_proxy);
    small.execute();
    QCOMPARE(suggestions, (QStringList{"True", "False"}));
}

void TestKingFilter::noDataSetIsAnError()
{
    TKingFilterDialog filter;
    // Without setDataSet, execute returns false and shows an error message instead of a dialog.
    QVERIFY(!filter.execute());
    QCOMPARE(m_ui->lastText(), QStringLiteral("未设置数据集!"));
}

// A receipt list as the cashier opens it: the filter's types are the
// schema's on both engines, whatever the driver hands back and whatever the
// first row holds (an empty number, a date as text).
void TestKingFilter::typesComeFromTheSchemaOnEveryEngine()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // The receipt is written through bound parameters. The first row has a null item id and gives
    // its date as text, so the types cannot be inferred from the first row's values.
    const QString receipt = "insert into T_ChargeTotal (Cstm_ID,Chtl_ItemID,Chtl_Item,Chtl_Money,Chtl_Date,Chtl_print) values ('1',:i,:n,:m,:d,:p)";
    db.exec(receipt, {{"i", QVariant()}, {"n", "定金"}, {"m", 3.0}, {"d", "2026-01-05 10:00:00"}, {"p", false}});
    db.exec(receipt, {{"i", 2}, {"n", "尾款"}, {"m", 20.0}, {"d", "2026-01-06 16:30:00"}, {"p", true}});
    QSqlQueryModel list;
    db.setQuery(&list, "SELECT Chtl_ID AS Chtl_ID,Chtl_ItemID AS 收费项目编号,Chtl_Item AS 收费项目名称,Chtl_Money AS 应收金额,"
                       "Chtl_Date AS 收银日期,Chtl_print AS 已打印 FROM T_ChargeTotal order by Chtl_ID");
    QList<FieldType> types;
    // fieldsOf gives one Field per column of the query in select order; the expected types are
    // AutoNumber for the id, Float for the money column and DateTime for the receipt date.
    for (const Field &f : fieldsOf(list))
        types << f.type;
    QCOMPARE(types, (QList<FieldType>{FieldType::AutoNumber, FieldType::Integer, FieldType::Text, FieldType::Float,
                                      FieldType::DateTime, FieldType::Boolean}));

    // The same conditions pick the same rows on both engines.
    KingFilterProxy proxy;
    proxy.setObjectName("receipts");
    // This proxy has no parent, so the owner name for its key is given directly.
    proxy.setOwnerName("TFrm_sf");
    proxy.setSourceModel(&list);
    TKingFilterDialog filter;
    filter.setDataSet(&proxy);
    // Reads column 2 (收费项目名称) of the rows the proxy shows after each apply.
    auto items = [&] {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 2).data().toString();
        return out;
    };
    // Conditions here name columns by their query aliases. "Greater than 2026-01-05 12:00"
    // excludes 10:00 on the 5th and keeps 16:30 on the 6th, which leaves 尾款.
    filter.apply({Condition{0, "收银日期", 2, "2026-01-05 12:00"}.line()}, false);
    QCOMPARE(items(), QStringList{"尾款"});
    // Each apply replaces the previous conditions; only 定金 was written with Chtl_print false.
    filter.apply({Condition{0, "已打印", 0, "False"}.line()}, false);
    QCOMPARE(items(), QStringList{"定金"});
    // Item id 2 belongs to 尾款; the 定金 row, whose id is null, is expected not to match.
    filter.apply({Condition{0, "收费项目编号", 0, "2"}.line()}, false);
    QCOMPARE(items(), QStringList{"尾款"});
}

void TestKingFilter::offersTheGridsVisibleColumnsInItsOrder()
{
    QWidget window;
    window.setObjectName("TFrm_grid");
    QTableView grid(&window);
    m_proxy->setSourceModel(m_source);
    // An empty field list makes the proxy take its fields from the model's columns.
    m_proxy->setFields({}); // taken from the model
    grid.setModel(m_proxy);
    // The proxy is told which view shows it, so the dialog can offer that grid's columns.
    m_proxy->setView(&grid);
    grid.hideColumn(1);                          // 金额 hidden
    // Moves logical column 3 (日期) to visual position 0; together with hiding 金额 this gives the
    // expected order 日期, 名称, 数量, 完成.
    grid.horizontalHeader()->moveSection(3, 0); // 日期 first
    QStringList offered;
    TKingFilterDialog::setRunner([&](TKingFilter &d) {
        for (int i = 0; i < d.fieldBox()->count(); ++i)
            offered << d.fieldBox()->itemText(i);
        return int(QDialog::Rejected);
    });
    TKingFilterDialog filter;
    filter.setDataSet(m_proxy);
    filter.execute();
    QCOMPARE(offered, (QStringList{"日期", "名称", "数量", "完成"}));
}

// Lists without names given: each still remembers its own conditions.
void TestKingFilter::everyListHasAKeyOfItsOwn()
{
    // first has no object name, so its keys are expected to use the class name "QWidget" as the
    // owner part.
    QWidget first, second;
    second.setObjectName("TFrm_sms");
    QTableView a(&first), b(&first), c(&second);
    b.setObjectName("qry2");
    QStringList keys;
    for (QTableView *grid : {&a, &b, &c}) {
        // None of these proxies gets an object name. Each is parented to its grid's window, so the
        // window's stack lifetime frees it.
        auto *proxy = new KingFilterProxy(grid->window());
        // Grid a reuses the fixture's source, and b and c get their own lists owned by their
        // grids.
        proxy->setSourceModel(grid == &a ? static_cast<QAbstractItemModel *>(m_source) : makeList(grid));
        proxy->setView(grid);
        grid->setModel(proxy);
        keys << proxy->key();
    }
    // b's key combines the nameless window's class name with the view's own name.
    QCOMPARE(keys.at(1), QStringLiteral("QWidget.qry2"));
    QVERIFY(keys.at(2).startsWith("TFrm_sms."));
    // Grids a and b share a window, yet the three keys are expected to differ, and none is the
    // bare separator.
    QCOMPARE(int(QSet<QString>(keys.cbegin(), keys.cend()).size()), 3);
    QVERIFY(!keys.contains("."));
}

QTEST_MAIN(TestKingFilter)
#include "tst_kingfilter.moc"
