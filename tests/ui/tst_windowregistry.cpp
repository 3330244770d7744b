// The window registry: openers with named arguments, the list of command
// names (a name used anywhere in the sources that is not on it fails here),
// and what happens when a name is mistyped at run time.
#include "WindowRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TestWindowRegistry : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { WindowRegistry::clear(); }

    void openersTakeArguments();
    void everyNameInTheSourcesIsKnown();
    void mistypedNameIsReported();
    void listenersFollowRegistration();
};

void TestWindowRegistry::openersTakeArguments()
{
    QVariantMap seen;
    QWidget *parentSeen = nullptr;
    QVERIFY(!WindowRegistry::hasOpener("发送短信"));
    QVERIFY(!WindowRegistry::open("发送短信", nullptr, {{"recipients", QStringList{"138"}}}));
    WindowRegistry::addOpener("发送短信", [&](QWidget *parent, const QVariantMap &args) {
        parentSeen = parent;
        seen = args;
    });
    QWidget parent;
    QVERIFY(WindowRegistry::open("发送短信", &parent, {{"recipients", QStringList{"13800000001", "13900000003"}}}));
    QCOMPARE(parentSeen, &parent);
    QCOMPARE(seen.value("recipients").toStringList(), (QStringList{"13800000001", "13900000003"}));
    // An opener that needs no arguments takes only the parent.
    int plain = 0;
    WindowRegistry::addOpener("员工资料", [&](QWidget *) { ++plain; });
    QVERIFY(WindowRegistry::open("员工资料", nullptr, {{"ignored", 1}}));
    QCOMPARE(plain, 1);
    QVERIFY(WindowRegistry::unknownUses().isEmpty());
}

// Every command name written in the program's sources, where an opener is
// registered, asked for or opened, is on the registry's list.
void TestWindowRegistry::everyNameInTheSourcesIsKnown()
{
    static const QRegularExpression use(
        QStringLiteral("(?:addOpener|hasOpener|WindowRegistry::open|openCommand)\\(\\s*(?:QStringLiteral\\(|QString::fromUtf8\\()?\"([^\"]+)\""));
    QStringList unknown;
    int found = 0;
    const QDir root(QStringLiteral(LUMENTA_SOURCE_DIR));
    for (const QString &folder : {"app", "ui", "customers", "staff", "business", "care", "sms", "reports"}) {
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = use.globalMatch(text); m.hasNext();) {
                const QString name = m.next().captured(1);
                ++found;
                if (!WindowRegistry::isKnown(name))
                    unknown << root.relativeFilePath(path) + ": " + name;
            }
        }
    }
    QVERIFY(found > 0); // the scan reads the sources at all
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join('\n')));
}

void TestWindowRegistry::mistypedNameIsReported()
{
    // "发送短消息" for "发送短信": reported, never silently disabled.
    QTest::ignoreMessage(QtWarningMsg, "WindowRegistry: unknown command \"发送短消息\"");
    QVERIFY(!WindowRegistry::hasOpener("发送短消息"));
    QTest::ignoreMessage(QtWarningMsg, "WindowRegistry: unknown command \"客户收银台\"");
    WindowRegistry::addOpener("客户收银台", [](QWidget *) {});
    QCOMPARE(WindowRegistry::unknownUses(), (QStringList{"发送短消息", "客户收银台"}));
    QVERIFY(!WindowRegistry::isKnown("发送短消息"));
    for (const char *agreed : {"客户收银", "其他消费", "订单套系明细", "服务安排", "发送短信", "外拨"})
        QVERIFY2(WindowRegistry::isKnown(QString::fromUtf8(agreed)), agreed);
}

void TestWindowRegistry::listenersFollowRegistration()
{
    int calls = 0;
    {
        QObject receiver;
        WindowRegistry::onOpenersChanged(&receiver, [&] { ++calls; });
        WindowRegistry::addOpener("外拨", [](QWidget *) {});
        QCOMPARE(calls, 1);
    }
    // A receiver that is gone is not called.
    WindowRegistry::addOpener("员工资料", [](QWidget *) {});
    QCOMPARE(calls, 1);
}

QTEST_MAIN(TestWindowRegistry)
#include "tst_windowregistry.moc"
