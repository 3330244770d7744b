// Values the data layer hands around: operator password hashes, the fixed
// date texts, connection locations.
#include "DateText.h"
#include "DbSettings.h"
#include "PasswordHash.h"

#include <QTest>

// Data-driven tests: each `_data` slot adds named columns and rows, and the matching slot reads
// the current row's values with QFETCH by column name.
class TestDataValues : public QObject
{
    Q_OBJECT

private slots:
    void passwords_data();
    void passwords();
    void hashesAreSalted();
    void readingDates_data();
    void readingDates();
    void locations_data();
    void locations();
};

void TestDataValues::passwords_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");

    // Each hash is made once and shared by several rows. Because salting makes every call give
    // different text, a row can only be checked through matches, never by comparing with a fresh
    // hash.
    const QString hashed = PasswordHash::hash("Secret9");
    const QString emptyHash = PasswordHash::hash("");
    QTest::newRow("hash, same") << hashed << "Secret9" << true;
    QTest::newRow("hash, other case") << hashed << "secret9" << false;
    QTest::newRow("hash, trailing space") << hashed << "Secret9 " << false;
    QTest::newRow("hash, empty typed") << hashed << "" << false;
    QTest::newRow("hash of empty, empty typed") << emptyHash << "" << true;
    QTest::newRow("hash of empty, typed") << emptyHash << "x" << false;
    // A stored value that is not a hash is compared with the typed text as it is, and letter case
    // counts.
    QTest::newRow("clear text, same") << "abc" << "abc" << true;
    QTest::newRow("clear text, other case") << "abc" << "ABC" << false;
    QTest::newRow("empty stored, empty typed") << "" << "" << true;
    QTest::newRow("empty stored, typed") << "" << "1234" << false;
    // Text that starts like a hash but cannot be read as one must not match, not even against
    // empty typed text.
    QTest::newRow("malformed hash") << "pbkdf2-sha256$x$y" << "" << false;
    // A well-formed hash with an iteration count this large is expected to give false.
    QTest::newRow("absurd iterations") << "pbkdf2-sha256$999999999$AAAA$AAAA" << "" << false;
    // The bare prefix, with no separators, is taken as clear text, so it matches itself.
    QTest::newRow("clear text that looks like a hash prefix") << "pbkdf2" << "pbkdf2" << true;
}

void TestDataValues::passwords()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(PasswordHash::matches(typed, stored), matches);
}

void TestDataValues::hashesAreSalted()
{
    // The same password hashed twice must give two different texts, and neither may contain the
    // password.
    const QString a = PasswordHash::hash("1234"), b = PasswordHash::hash("1234");
    QVERIFY(a != b);
    QVERIFY(!a.contains("1234"));
    QVERIFY(PasswordHash::isHash(a) && !PasswordHash::isHash("1234"));
}

void TestDataValues::readingDates_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDateTime>("expected");
    // One instant is expected from the plain text form, the ISO form, the ISO form with
    // milliseconds and a QDateTime value alike.
    const QDateTime at(QDate(2012, 5, 23), QTime(14, 5, 9));
    QTest::newRow("text with time") << QVariant("2012-05-23 14:05:09") << at;
    QTest::newRow("iso text") << QVariant("2012-05-23T14:05:09") << at;
    QTest::newRow("iso text with ms") << QVariant("2012-05-23T14:05:09.000") << at;
    // Day-only input, as text or as QDate, comes back at midnight.
    QTest::newRow("day") << QVariant("2012-05-23") << QDateTime(QDate(2012, 5, 23), QTime(0, 0));
    QTest::newRow("date-time value") << QVariant(at) << at;
    QTest::newRow("date value") << QVariant(QDate(2012, 5, 23)) << QDateTime(QDate(2012, 5, 23), QTime(0, 0));
    // Null, empty text and a day/month/year text all give an invalid QDateTime; forms that are not
    // recognised are not guessed at.
    QTest::newRow("null") << QVariant() << QDateTime();
    QTest::newRow("empty") << QVariant("") << QDateTime();
    QTest::newRow("garbage") << QVariant("23/05/2012") << QDateTime();
}

void TestDataValues::readingDates()
{
    QFETCH(QVariant, value);
    QFETCH(QDateTime, expected);
    QCOMPARE(DateText::toDateTime(value), expected);
}

void TestDataValues::locations_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("describe");
    // An empty location falls back to the default file name on the embedded engine.
    QTest::newRow("default file") << "" << false << "qorimdata.db" << "qorimdata.db";
    QTest::newRow("file path") << "/srv/studio/qorimdata.db" << false << "/srv/studio/qorimdata.db" << "/srv/studio/qorimdata.db";
    QTest::newRow("server url") << "postgresql://studio@db.local:5433/lumenta" << true << "lumenta"
                                << "postgresql://studio@db.local:5433/lumenta";
    // describe() writes the scheme as postgresql and adds port 5432 when the location gives none.
    QTest::newRow("short scheme, default port") << "postgres://db/shop" << true << "shop" << "postgresql://db:5432/shop";
    // The password is dropped from describe(), but the user name is kept.
    QTest::newRow("password in url is never shown") << "postgresql://u:secret@h/d" << true << "d" << "postgresql://u@h:5432/d";
}

void TestDataValues::locations()
{
    QFETCH(QString, location);
    QFETCH(bool, postgres);
    QFETCH(QString, database);
    QFETCH(QString, describe);
    const DbSettings s = DbSettings::fromLocation(location);
    QCOMPARE(s.engine == DbSettings::Engine::Postgres, postgres);
    QCOMPARE(s.database, database);
    QCOMPARE(s.describe(), describe);
}

QTEST_GUILESS_MAIN(TestDataValues)
#include "tst_datavalues.moc"
