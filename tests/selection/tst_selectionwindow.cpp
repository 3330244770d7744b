// The selection window driven by the keyboard (offscreen), with photos the
// test paints and imports: moving, full screen, marks and the running line,
// 100 %, side by side, the filter, a broken file's tile, a second desk
// refused, and the sheet read back from its PDF; plus the export for the retoucher.
#include "AppConfig.h"
#include "PdfText.h"
#include "PhotoImport.h"
#include "RecordingUiServices.h"
#include "SelectionExport.h"
#include "SelectionFixture.h"
#include "SelectionSheet.h"
#include "SelectionWindow.h"
#include "TestDb.h"
#include "WindowRegistry.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace SelectionFixture;

class TestSelectionWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keyboard();
    void secondDeskIsTold();
    void signedSheetFromItsPdf();
    void exportForTheRetoucher();

private:
    // Six photos (one turned by EXIF 6, one broken), imported into order D1 (allowance 2).
    void seed();
    QTemporaryDir *m_tmp = nullptr;
    QString m_root;
    RecordingUiServices *m_ui = nullptr;
};

void TestSelectionWindow::init()
{
    m_ui = new RecordingUiServices;
    m_tmp = new QTemporaryDir;
    AppConfig::setDirectory(m_tmp->path());
    m_root = m_tmp->filePath(QStringLiteral("photos"));
    TestDb::openFresh(QStringLiteral("sqlite"));
    seed();
}

void TestSelectionWindow::cleanup()
{
    delete m_tmp;
    delete m_ui;
    AppConfig::setDirectory({});
}

void TestSelectionWindow::seed()
{
    seedStudio();
    addOrder(QStringLiteral("D1"), {addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 2}})});
    const QString card = m_tmp->filePath(QStringLiteral("card"));
    QDir().mkpath(card);
    const QDateTime shot(QDate(2026, 5, 1), QTime(9, 0));
    for (int i = 1; i <= 6; ++i)
        makeJpeg(card + QStringLiteral("/IMG_%1.JPG").arg(i), QSize(600, 400), QColor::fromHsv(i * 50, 200, 230), Qt::white,
                 i == 2 ? 6 : 1, i < 6 ? shot.addSecs(i * 60) : QDateTime());
    PhotoImport import(m_root, QStringLiteral("D1"));
    QCOMPARE(import.run(card).imported, 6);
    // The copy of the last one was damaged on the share since.
    writeFile(m_root + QStringLiteral("/D1/IMG_6.JPG"), "damaged");
}

void TestSelectionWindow::keyboard()
{
    SelectionWindow *w = SelectionWindow::open(QStringLiteral("D1"), nullptr, QStringLiteral("大屏"), m_root);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->summaryLabel()->text(), QStringLiteral("已选 0 张，套系含 2 张，超出 0 张，加片金额 ¥0"));
    QCOMPARE(w->grid()->model()->rowCount(), 6);
    QCOMPARE(w->currentRow(), 0);
    QVERIFY(w->grid()->hasFocus());
    // Thumbnails come from the background; the cut-short file shows 无法打开.
    w->thumbnails().waitForDone();
    QTRY_VERIFY(w->model().hasThumbnail(w->model().photo(5).id));
    QVERIFY(w->model().unreadable(w->model().photo(5).id));
    QCOMPARE(w->model().photo(1).sourceName, QStringLiteral("IMG_2.JPG"));
    const QImage turned = w->model().data(w->model().index(1), Qt::DecorationRole).value<QImage>();
    QVERIFY(turned.height() > turned.width()); // EXIF 6: shown upright

    // In the grid: arrows move, 1 marks 入册 and the line follows at once.
    QTest::keyClick(w->grid(), Qt::Key_Right);
    QCOMPARE(w->currentRow(), 1);
    QTest::keyClick(w->grid(), Qt::Key_1);
    QCOMPARE(w->summaryLabel()->text(), QStringLiteral("已选 1 张，套系含 2 张，超出 0 张，加片金额 ¥0"));
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_PhotoSelection where Psel_Mark='入册'")).toInt(), 1);

    // Enter: full screen; space and Right next, Backspace and Left back.
    QTest::keyClick(w->grid(), Qt::Key_Return);
    QVERIFY(w->fullView());
    QTest::keyClick(w, Qt::Key_Space);
    QCOMPARE(w->currentRow(), 2);
    QTest::keyClick(w, Qt::Key_Right);
    QCOMPARE(w->currentRow(), 3);
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Backspace);
    QCOMPARE(w->currentRow(), 1);
    // The full view's picture is the photo upright, fitted to the screen.
    QVERIFY(w->fullImage(1).height() > w->fullImage(1).width());

    // 2 精修, 4 放大; 3 加片 with the product chosen above.
    QTest::keyClick(w, Qt::Key_Space);
    QTest::keyClick(w, Qt::Key_1);
    QTest::keyClick(w, Qt::Key_2);
    QTest::keyClick(w, Qt::Key_Space);
    w->productBox()->setCurrentIndex(w->productBox()->findData(4)); // 加片 10寸 ¥120.25
    QTest::keyClick(w, Qt::Key_3);
    QTest::keyClick(w, Qt::Key_4);
    QCOMPARE(w->summaryLabel()->text(), QStringLiteral("已选 3 张，套系含 2 张，超出 1 张，加片金额 ¥120.25"));
    QCOMPARE(w->records().photos().at(3).marks, (QSet<PhotoMark>{PhotoMark::Extra, PhotoMark::Enlarge}));
    // The same key again takes the mark off.
    QTest::keyClick(w, Qt::Key_4);
    QVERIFY(!w->records().photos().at(3).has(PhotoMark::Enlarge));

    // Z: 100 %; S: two side by side; Esc back to the grid.
    QTest::keyClick(w, Qt::Key_Z);
    QVERIFY(w->view()->zoomed());
    QTest::keyClick(w, Qt::Key_Z);
    QVERIFY(!w->view()->zoomed());
    QTest::keyClick(w, Qt::Key_S);
    QVERIFY(w->sideBySide());
    QTest::keyClick(w, Qt::Key_S);
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(!w->fullView());
    QVERIFY(w->grid()->hasFocus());

    // F: only the marked photos, the current one kept.
    QTest::keyClick(w->grid(), Qt::Key_F);
    QCOMPARE(w->grid()->model()->rowCount(), 3);
    QCOMPARE(w->model().photo(w->currentRow()).sourceName, QStringLiteral("IMG_4.JPG"));
    QTest::keyClick(w->grid(), Qt::Key_F);
    QCOMPARE(w->grid()->model()->rowCount(), 6);

    // The mouse: a click on the full view is the next photo.
    QTest::keyClick(w->grid(), Qt::Key_Return);
    const int before = w->currentRow();
    QTest::mouseClick(w->view(), Qt::LeftButton);
    QCOMPARE(w->currentRow(), before + 1);
    QTest::mouseClick(w->view(), Qt::RightButton);
    QCOMPARE(w->currentRow(), before);

    // 确认选片 (asked first): the owed row, the line says so.
    m_ui->answers.enqueue(UiServices::Answer::Yes);
    w->button(QStringLiteral("确认选片"))->click();
    QCOMPARE(db().value(QStringLiteral("select Chtl_MoneyFact from T_OughtChargeTotal where Oder_ID='D1'")).toDouble(), 120.25);
    QVERIFY(w->summaryLabel()->text().endsWith(QStringLiteral("（已确认）")));
    w->close();
    QTRY_COMPARE(db().value(QStringLiteral("select count(*) from T_SelectionSession where Slss_Desk is not null")).toInt(), 0);
}

void TestSelectionWindow::secondDeskIsTold()
{
    SelectionWindow *first = SelectionWindow::open(QStringLiteral("D1"), nullptr, QStringLiteral("前台"), m_root);
    QVERIFY(first);
    QVERIFY(!SelectionWindow::open(QStringLiteral("D1"), nullptr, QStringLiteral("大屏"), m_root));
    QVERIFY2(m_ui->lastText().contains(QStringLiteral("前台")), qPrintable(m_ui->lastText()));
    delete first;
    // Through the registry, as the order and its 选片 entry open it.
    registerSelectionWindows();
    QVERIFY(WindowRegistry::open(QStringLiteral("选片"), nullptr, {{"orderId", QStringLiteral("D1")}}));
    SelectionWindow *opened = nullptr;
    for (QWidget *tw : QApplication::topLevelWidgets())
        if (auto *sw = qobject_cast<SelectionWindow *>(tw))
            opened = sw;
    QVERIFY(opened);
    QCOMPARE(opened->records().orderId(), QStringLiteral("D1"));
    delete opened;
    WindowRegistry::clear();
}

void TestSelectionWindow::signedSheetFromItsPdf()
{
    SelectionRecords s(QStringLiteral("D1"), QStringLiteral("前台"));
    s.open();
    const QList<SelectionPhoto> photos = s.photos();
    s.setMark(photos.at(0).id, PhotoMark::Album, true);
    s.setMark(photos.at(1).id, PhotoMark::Album, true);
    s.setMark(photos.at(2).id, PhotoMark::Extra, true, 3);
    s.setMark(photos.at(3).id, PhotoMark::Extra, true, 4);
    s.setMark(photos.at(4).id, PhotoMark::Retouch, true);
    db().exec(QStringLiteral("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_Action,Rmdt_EmployeeID) values ('D1',:d,'选片','E02')"),
              {{"d", QDateTime(QDate(2026, 5, 20), QTime(14, 0))}});

    m_ui->pdfPath = m_tmp->filePath(QStringLiteral("sheet.pdf"));
    SelectionSheet::print(nullptr, s, m_root);
    QCOMPARE(m_ui->previewTitles, QStringList{QStringLiteral("选片确认单")});
    // The studio's copy of the template is in the report folder, to edit.
    QVERIFY(QFileInfo::exists(ReportTemplate::folder() + QStringLiteral("/xpqrd.txt")));
    const QString text = PdfText::pdfText(m_ui->pdfPath);
    for (const QString &wanted : {QStringLiteral("选片确认单"), QStringLiteral("订单号: D1"), QStringLiteral("张三,李四"),
                                  QStringLiteral("已选 4 张"), QStringLiteral("套系含 2 张"), QStringLiteral("超出 2 张"),
                                  QStringLiteral("加片金额 ¥155.75"), QStringLiteral("IMG_3.JPG"), QStringLiteral("加片 6寸"),
                                  QStringLiteral("120.25"), QStringLiteral("精修"), QStringLiteral("客人签名"), QStringLiteral("王选片")})
        QVERIFY2(PdfText::holds(text, wanted), qPrintable(wanted + QStringLiteral(" not in:\n") + text));
    // Small pictures: the PDF carries images.
    QFile pdf(m_ui->pdfPath);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().contains("/Subtype /Image"));
}

void TestSelectionWindow::exportForTheRetoucher()
{
    SelectionRecords s(QStringLiteral("D1"), QStringLiteral("前台"));
    s.open();
    const QList<SelectionPhoto> photos = s.photos();
    s.setMark(photos.at(0).id, PhotoMark::Album, true);
    s.setMark(photos.at(0).id, PhotoMark::Retouch, true);
    s.setMark(photos.at(2).id, PhotoMark::Extra, true, 4);
    const QString out = m_tmp->filePath(QStringLiteral("修图"));
    const SelectionExport::Result r = SelectionExport::run(s, m_root, out);
    QCOMPARE(r.files, 2);
    QCOMPARE(r.linked, 2); // the same disk: hard links, no copies
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/D1/入册+精修_IMG_1.JPG")));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/D1/加片_IMG_3.JPG")));
    QFile csv(r.csv);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    QVERIFY2(text.contains(QStringLiteral("2,加片_IMG_3.JPG,IMG_3.JPG,加片,加片,10寸,120.25")), qPrintable(text));
    // Exported again: replaced, not doubled.
    QCOMPARE(SelectionExport::run(s, m_root, out).files, 2);
    QCOMPARE(QDir(out + QStringLiteral("/D1")).entryList(QDir::Files).size(), 3);
}

QTEST_MAIN(TestSelectionWindow)
#include "tst_selectionwindow.moc"
