// Values as they reach the database, on every engine: text that looks like a
// day stays text unless its column is a date; values travel to the server as
// real parameters (quotes, colons, pictures, numbers come back unchanged, a
// NUL character is refused with a clear message).
#include "Database.h"
#include "DateText.h"
#include "JetSql.h"
#include "TestDb.h"

#include <QTest>

class TestStoredValues : public QObject
{
    Q_OBJECT

private slots:
    void dateParameters_data();
    void dateParameters();
    void dayTextOnlyForDateColumns_data() { TestDb::addEngineRows(); }
    void dayTextOnlyForDateColumns();
    void valuesComeBackAsWritten_data();
    void valuesComeBackAsWritten();
    void nulCharacterRefused_data() { TestDb::addEngineRows(); }
    void nulCharacterRefused();
    void cleanupTestCase() { Database::close(); }
};

void TestStoredValues::dateParameters_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("dates");
    QTest::newRow("set") << "update T_Customer set Cstm_Birthday=:b, Cstm_Name=:n where Psnl_ID=:id" << QStringList{"b"};
    QTest::newRow("compare, either side") << "select * from T_RemindData a where a.Rmdt_Date>=:from and :to >= a.Rmdt_dateend and Oder_ID=:o"
                                          << QStringList{"from", "to"};
    QTest::newRow("between") << "select * from T_ChargeTotal where Chtl_Date between :a and :b" << QStringList{"a", "b"};
    QTest::newRow("insert") << "insert into T_Log (Empe_ID,Oper_Date,Oper_Action) values (:e,:d,:a)" << QStringList{"d"};
    QTest::newRow("bracketed") << "select * from [T_Customer] where [Cstm_MarryDate] < :m and [Cstm_ID]=:c" << QStringList{"m"};
    QTest::newRow("insert, comma inside quoted text") << "insert into T_Order (Oder_ID,Cstm_Name,Oder_Money,Oder_RegDate) values ('D1','王伟,李芳',5000,:r)"
                                                      << QStringList{"r"};
    QTest::newRow("insert, comma inside a call") << "insert into T_Log (Empe_ID,Oper_Action,Oper_Date) values (:e,len(:a,:x),:d)"
                                                 << QStringList{"d"};
    QTest::newRow("dateadd either side") << "select * from T_Order a where dateadd('d',1,a.Oder_RegDate)=:a or :b<dateadd('m',-1,Now())"
                                         << QStringList{"a", "b"};
    QTest::newRow("dateadd between") << "select * from T_Order where dateadd('d',7,[Oder_RegDate]) between :a and :b and Oder_ID=:o"
                                     << QStringList{"a", "b"};
    QTest::newRow("in a list") << "select * from T_Order where Oder_RegDate in (:a, :b) and Cstm_ID in (:c)" << QStringList{"a", "b"};
    QTest::newRow("other function of a date") << "select * from T_Order where year(Oder_RegDate)=:y and len(Cstm_Name)>:n"
                                              << QStringList{};
    QTest::newRow("no date column") << "select * from T_Customer where Cstm_ID=:c or Cstm_Name like :n" << QStringList{};
}

void TestStoredValues::dateParameters()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, dates);
    QStringList found = JetSql::dateParameters(statement).values();
    found.sort();
    dates.sort();
    QCOMPARE(found, dates);
}

// Writes the same day text into four columns of a new customer, then checks that only
// Cstm_Birthday, the date column, turns it into a date; Cstm_ID, Cstm_Name and Cstm_Remark must
// return the exact text. The single-row counts below rely on T_Customer starting empty for each
// engine.
void TestStoredValues::dayTextOnlyForDateColumns()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Birthday,Cstm_Remark) values (:c,:n,:b,:r)",
            {{"c", "2012-05-01"}, {"n", "2012-05-01"}, {"b", "2012-05-01"}, {"r", "2012-05-01"}});
    const auto row = db.first("select * from T_Customer");
    QVERIFY(row);
    QCOMPARE(row->value("Cstm_ID").toString(), QString("2012-05-01"));
    QCOMPARE(row->value("Cstm_Name").toString(), QString("2012-05-01"));
    QCOMPARE(row->value("Cstm_Remark").toString(), QString("2012-05-01"));
    // The birthday is compared as a date-time at midnight, not as text, because the column now
    // holds a date rather than the string that was sent.
    QCOMPARE(DateText::toDateTime(row->value("Cstm_Birthday")), QDateTime(QDate(2012, 5, 1), QTime(0, 0)));
    // Both lookups pass the same text. The match on Cstm_Birthday shows the parameter was turned
    // into a date for a date column. The match on Cstm_ID shows it stayed text for a text column.
    QCOMPARE(db.value("select count(*) from T_Customer where Cstm_Birthday=:d", {{"d", "2012-05-01"}}).toInt(), 1);
    QCOMPARE(db.value("select count(*) from T_Customer where Cstm_ID=:d", {{"d", "2012-05-01"}}).toInt(), 1);
    // An update gets the same rule as an insert. The same day text goes to a text column and to a
    // date column in one statement.
    db.exec("update T_Customer set Cstm_Name=:n, Cstm_MarryDate=:m", {{"n", "2013-06-02"}, {"m", "2013-06-02"}});
    // The literal is written into the SQL with no parameter, so this count checks the stored name
    // text directly.
    QCOMPARE(db.value("select count(*) from T_Customer where Cstm_Name='2013-06-02'").toInt(), 1);
    // A real QDate is passed here. A match therefore proves that the text sent for Cstm_MarryDate
    // was stored as a date and not as a string.
    QCOMPARE(db.value("select count(*) from T_Customer where Cstm_MarryDate=:m", {{"m", QDate(2013, 6, 2)}}).toInt(), 1);
}

// Each row is a value that is easy to mangle when it is pasted into SQL. These include quotes,
// colons, the $1 and ? placeholder forms, a comment marker, backslashes, non-ASCII text, raw
// bytes, a number and an empty string. The rows run once for each of the two engines.
void TestStoredValues::valuesComeBackAsWritten_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    for (const char *engine : {"sqlite", "postgres"}) {
        const QString e = engine;
        QTest::addRow("%s quotes and colons", engine) << e << "Cstm_Remark" << QVariant("O'Neil: \"a\" :x $1 ?; --");
        QTest::addRow("%s backslash", engine) << e << "Cstm_Remark" << QVariant("C:\\new\\table");
        QTest::addRow("%s chinese", engine) << e << "Cstm_Name" << QVariant("王强");
        // The explicit length of 6 keeps the zero byte and the four bytes after it. Without the
        // length, QByteArray would stop at the zero and hold only 2 bytes.
        QTest::addRow("%s picture", engine) << e << "Cstm_pic" << QVariant(QByteArray("\xff\xd8\x00\x01'\\", 6));
        QTest::addRow("%s integer", engine) << e << "Cstm_Grade" << QVariant(42);
        // This is an empty but non-null QString, so the empty-text case is stored as text.
        QTest::addRow("%s empty text", engine) << e << "Cstm_Phone" << QVariant(QString(""));
    }
}

// Inserts one value and reads it back by the key that insert returned. It then uses the same value
// as a search parameter in an update. So each value must survive both as data written and as a
// condition compared on the server.
void TestStoredValues::valuesComeBackAsWritten()
{
    QFETCH(QString, engine);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // The third argument names the key column whose new value insert returns. That id is used to
    // find the same row again below.
    const qint64 id = db.insert(QStringLiteral("insert into T_Customer (Cstm_ID,%1) values (:c,:v)").arg(column),
                                {{"c", "1"}, {"v", value}}, "Psnl_ID");
    QVERIFY(id > 0);
    const QVariant back = db.value(QStringLiteral("select %1 from T_Customer where Psnl_ID=:id").arg(column), {{"id", id}});
    // Bytes are compared as bytes, so the zero byte and the high bytes count. Other values are
    // compared as text, so the integer 42 must come back as "42".
    if (value.metaType().id() == QMetaType::QByteArray)
        QCOMPARE(back.toByteArray(), value.toByteArray());
    else
        QCOMPARE(back.toString(), value.toString());
    // An update with the same value, found by it, changes the one row.
    QCOMPARE(db.exec(QStringLiteral("update T_Customer set Cstm_ID='2' where %1=:v and Psnl_ID=:id").arg(column),
                     {{"v", value}, {"id", id}}),
             1);
}

// Text with a NUL character is refused with a message the user can act on,
// in a save and in a search alike, and nothing is written.
void TestStoredValues::nulCharacterRefused()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // QString keeps an embedded QChar(0), so this name is three characters long with the NUL in
    // the middle.
    const QString name = QString("王") + QChar(0) + "强";
    // The insert must throw DbError. Reaching QFAIL means the NUL was passed to the engine without
    // complaint.
    try {
        db.exec("insert into T_Customer (Cstm_ID,Cstm_Name) values (:c,:n)", {{"c", "1"}, {"n", name}});
        QFAIL("a NUL character was accepted");
    } catch (const DbError &e) {
        // QVERIFY2 prints the actual message when the expected fragment is missing, so a wrong
        // refusal text is visible in the test log.
        QVERIFY2(e.message().contains("空字符"), qPrintable(e.message()));
    }
    // A count of zero shows that the refused insert left no row behind.
    QCOMPARE(db.value("select count(*) from T_Customer").toInt(), 0);
    try {
        // A search parameter must be refused in the same way as a value being saved.
        db.records("select * from T_Customer where Cstm_Name=:n", {{"n", name}});
        QFAIL("a NUL character was searched for");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains("空字符"), qPrintable(e.message()));
    }
}

// QTEST_MAIN supplies main for this test object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file and not in a header.
QTEST_MAIN(TestStoredValues)
#include "tst_storedvalues.moc"
