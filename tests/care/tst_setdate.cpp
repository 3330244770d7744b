// The settings window: its tree, its pages and actions; the style page's
// choice applied to the whole program at once and kept in Config.ini.
#include "AppConfig.h"
#include "LinkLabel.h"
#include "RecordingUiServices.h"
#include "SettingsPages.h"
#include "StyleStore.h"
#include "TF_JM.h"
#include "SettingsPages.h"
#include "TFrm_setdate.h"
#include "TestDb.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QCollator>
#include <QLocale>
#include <QTest>
#include <QTreeWidget>

// As in the reminder tests, the temporary directory keeps every Config.ini write of this run
// inside it.
class SetdateTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void init()
    {
        AppConfig::setDirectory(m_dir.path());
        QFile::remove(AppConfig::filePath());
        // Added pages stay registered across windows, so clearing them and registering the shell
        // pages again gives each test the same base tree, without pages a previous test added.
        TFrm_setdate::clearAddedPages();
        registerShellSettingsPages();
    }
    void cleanupTestCase() { AppConfig::setDirectory(QString()); }

    void treeSortedAndExpanded()
    {
        TestDb::openFresh("sqlite");
        TFrm_setdate w;
        QCOMPARE(w.windowTitle(), QStringLiteral("设置"));
        QTreeWidget *tree = w.tree();
        // Pinyin order, as the studio's Chinese system sorts (GBK follows it).
        QCollator pinyin{QLocale(QLocale::Chinese, QLocale::China)};
        // Orders two strings by the Chinese collator, used both for the items of each group and
        // for the groups.
        const auto bySound = [&pinyin](const QString &a, const QString &b) { return pinyin.compare(a, b) < 0; };
        QStringList groups;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *g = tree->topLevelItem(i);
            groups << g->text(0);
            // Every group starts expanded.
            QVERIFY(g->isExpanded());
            QStringList items;
            for (int k = 0; k < g->childCount(); ++k)
                items << g->child(k)->text(0);
            QStringList sorted = items;
            std::sort(sorted.begin(), sorted.end(), bySound);
            QCOMPARE(items, sorted);
            if (g->text(0) == QStringLiteral("安全"))
                QCOMPARE(items, (QStringList{"操作日志", "修改密码"})); // cao before xiu
        }
        QStringList sortedGroups = groups;
        std::sort(sortedGroups.begin(), sortedGroups.end(), bySound);
        QCOMPARE(groups, sortedGroups);
        // Only two groups exist in the base tree.
        QCOMPARE(QSet<QString>(groups.begin(), groups.end()), (QSet<QString>{"安全", "服务"}));
    }

    // Moving through the tree with the arrow keys opens the pages as well.
    void arrowKeysOpenPages()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        TFrm_setdate w;
        w.show();
        QTreeWidget *tree = w.tree();
        tree->setFocus();
        // The first group is 安全, so one Down lands on its first child, 操作日志, and opens that page
        // with no click.
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("操作日志"));
        QVERIFY(qobject_cast<TF_caozuorizhi *>(w.currentPage()));
        QTest::keyClick(tree, Qt::Key_Down);
        QVERIFY(qobject_cast<TF_changePWD *>(w.currentPage()));
        QVERIFY(ui.messages.isEmpty());
    }

    // A wide or tall page scrolls inside the window: choosing pages never resizes it.
    void pagesKeepTheWindowSize()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        // A page larger than the window, to show that choosing it does not grow the window.
        TFrm_setdate::addPage(QStringLiteral("测试"), QStringLiteral("宽页"), [](QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setMinimumSize(1400, 900);
            return page;
        });
        TFrm_setdate w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize first = w.size();
        for (const char *item : {"操作日志", "宽页", "修改密码", "界面"}) {
            // chooseItem returns whether an item of that text was found.
            QVERIFY2(w.chooseItem(QString::fromUtf8(item)), item);
            QCoreApplication::processEvents();
            QCOMPARE(w.size(), first);
        }
        QVERIFY(w.chooseItem("宽页"));
        // The page keeps its own minimum width; the window scrolls it instead of taking that size.
        QCOMPARE(w.currentPage()->minimumWidth(), 1400);
        // Removes the test's page so it is not in the tree of later windows.
        TFrm_setdate::clearAddedPages();
    }

    void itemsShowPagesOrAct()
    {
        TestDb::openFresh("sqlite");
        RecordingUiServices ui;
        TFrm_setdate w;
        // No page is shown until an item is chosen.
        QCOMPARE(w.currentPage(), nullptr);
        QVERIFY(w.chooseItem("操作日志"));
        QVERIFY(qobject_cast<TF_caozuorizhi *>(w.currentPage()));
        QVERIFY(w.chooseItem("修改密码"));
        QVERIFY(qobject_cast<TF_changePWD *>(w.currentPage()));
        QVERIFY(!w.page("操作日志")->isVisible() || !w.isVisible());
        // The version message leaves the page area as it is.
        QVERIFY(w.chooseItem("版本信息"));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().kind, QStringLiteral("information"));
        QCOMPARE(ui.last().caption, QStringLiteral("版本信息"));
        // The version item only raises this message.
        QCOMPARE(ui.lastText(), QStringLiteral("VER:2.1.4.06"));
        QVERIFY(qobject_cast<TF_changePWD *>(w.currentPage()));
        // A group changes nothing.
        QVERIFY(w.chooseItem("安全"));
        QVERIFY(qobject_cast<TF_changePWD *>(w.currentPage()));
        // 界面 opens the style page, TF_JM.
        QVERIFY(w.chooseItem("界面"));
        QVERIFY(qobject_cast<TF_JM *>(w.currentPage()));
        // Coming back shows the same page object, with what was typed.
        QVERIFY(w.chooseItem("修改密码"));
        // Pages are made once per window and kept, so typed values survive a return to the page.
        QVERIFY(w.page("修改密码") == w.currentPage());
    }

    void laterPagesJoinTheTree()
    {
        // Registered before the window is built, the page joins the tree under a third group,
        // 网络设置.
        TFrm_setdate::addPage("网络设置", "短信设置", [](QWidget *p) {
            auto *l = new QLabel("短信模板", p);
            l->setObjectName("TF_dxmb");
            return l;
        });
        TFrm_setdate w;
        QCOMPARE(w.tree()->topLevelItemCount(), 3);
        QVERIFY(w.chooseItem("短信设置"));
        QCOMPARE(w.currentPage()->objectName(), QStringLiteral("TF_dxmb"));
    }

    void styleChoicePersistedAndApplied()
    {
        TF_JM page;
        QCOMPARE(page.styleLinks().size(), 10);
        QCOMPARE(page.styleLinks().first()->text(), QStringLiteral("风格(一)"));
        QCOMPARE(page.styleLinks().last()->text(), QStringLiteral("风格(十)"));
        QWidget other; // an open window elsewhere in the program
        other.show();
        page.show();
        // No Config.ini exists before a style is clicked.
        QVERIFY(!QFile::exists(AppConfig::filePath()));

        // Choosing 0 twice checks that picking the current style again still stores and applies
        // it.
        for (int n : {3, 9, 0, 0}) {
            QTest::mouseClick(page.styleLinks().at(n), Qt::LeftButton);
            QCOMPARE(AppConfig::styleNumber(), n);
            QCOMPARE(StyleStore::current(), n);
            // The sheet is set on the application, so every open window, such as the one above,
            // takes it at once.
            QCOMPARE(qApp->styleSheet(), StyleStore::styleSheet(n));
            // The sheet's header numbers the styles from one, hence n + 1.
            QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("/* Lumenta interface style %1:").arg(n + 1)));
            QVERIFY(!QApplication::overrideCursor()); // the busy cursor is gone again
        }
        // Ten different styles are shipped.
        QSet<QString> sheets;
        for (int i = 0; i < StyleStore::Count; ++i)
            sheets << StyleStore::styleSheet(i);
        QCOMPARE(sheets.size(), 10);
        QVERIFY(!sheets.contains(QString()));
        // The next start applies the stored choice.
        QTest::mouseClick(page.styleLinks().at(6), Qt::LeftButton);
        // Applying style 0 and then the stored number acts as a restart: the stored choice, 6,
        // wins.
        StyleStore::apply(0);
        StyleStore::apply(AppConfig::styleNumber());
        QCOMPARE(StyleStore::current(), 6);
        // A number outside 0..9 falls back to the first style.
        QCOMPARE(StyleStore::styleSheet(12), StyleStore::styleSheet(0));
    }
};

QTEST_MAIN(SetdateTest)
#include "tst_setdate.moc"
