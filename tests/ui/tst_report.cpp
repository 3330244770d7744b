// The report layer: templates as the studio writes them, a receipt-like
// report printed to PDF and read back with a real PDF reader (pdftotext),
// grouping with subtotals, page numbers over several pages, the grid report,
// and the template folder beside the program.
#include "GridReport.h"
#include "RecordingUiServices.h"
#include "PdfText.h"
#include "Report.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void receiptPrintedToPdf();
    void groupsWithSubtotalsAndTotals();
    void tableWithoutCaptions();
    void pageNumbersOnEveryPage();
    void templateFaultsNameTheLine_data();
    void templateFaultsNameTheLine();
    void templateSettings();
    void studioTemplateFolder();
    void gridReportThroughThePreview();
    void valuesAsPrinted_data();
    void valuesAsPrinted();
};

namespace {

// ReceiptTemplate uses [section] headers and "key = value" lines. A {name} is filled from a
// ReportData field, {sum:金额} from the total of the 金额 column, and {page}/{pages} from page
// numbering. Column lines read caption | field | width | alignment | total, the form the column
// error message in templateFaultsNameTheLine spells out.
const char *const ReceiptTemplate = R"(# 收款收据
[page]
size = 140x200
margins = 8
font = 9

[title]
text = {公司名称}收款收据
line = 卡号：{卡号} | 日期：{日期}
line = 客户：{客户姓名}

[columns]
column = 项目 | 收费项目 | 3 | left
column = 数量 | 数量 | 1 | right
column = 金额 | 金额 | 1.5 | right | sum

[footer]
total = 合计
line = 收款人：{收款人} | 本次实收：{sum:金额}

[pagefooter]
line = 第 {page} 页 / 共 {pages} 页
)";

// The three 金额 values add up to 3999.5 + 600 + 0.25 = 4599.75, which the receipt test expects both
// after 合计 and after 本次实收.
ReportData receiptData()
{
    ReportData data;
    data.fields = {{"公司名称", "星光影楼"}, {"卡号", "90001"}, {"日期", QDate(2026, 5, 3)},
                   {"客户姓名", "张伟 李娜"}, {"收款人", "周经理"}};
    data.rows = {{{"收费项目", "婚纱套系A"}, {"数量", 1}, {"金额", 3999.5}},
                 {{"收费项目", "加选相册"}, {"数量", 2}, {"金额", 600}},
                 {{"收费项目", "化妆"}, {"数量", 1}, {"金额", 0.25}}};
    return data;
}

using PdfText::holds;
using PdfText::pdfText;
using PdfText::readable;

// On a parse error it only warns and still returns the template. The test then fails at its own
// checks, and the parser's message is already in the log.
ReportTemplate parsed(const QString &text)
{
    ReportTemplate t;
    QString error;
    if (!t.parse(text, &error))
        qWarning("%s", qPrintable(error));
    return t;
}

} // namespace

void TestReport::receiptPrintedToPdf()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("receipt.pdf");
    const Report report(parsed(ReceiptTemplate), receiptData());
    QVERIFY(report.savePdf(pdf));

    // The saved PDF is read back as text, so these checks see what a PDF reader extracts rather
    // than the report's own plainText().
    const QString text = pdfText(pdf);
    // On failure, QVERIFY2 prints the whole extracted text, which shows how the reader laid out
    // the page.
    QVERIFY2(holds(text, "星光影楼收款收据"), qPrintable(text));
    QVERIFY2(holds(text, "卡号：90001"), qPrintable(text));
    // The QDate field prints in ISO form, as the date row of valuesAsPrinted expects.
    QVERIFY(holds(text, "日期：2026-05-03"));
    QVERIFY(holds(text, "客户：张伟 李娜"));
    QVERIFY(holds(text, "收款人：周经理"));
    // Rows as lines of the table, amounts in their shortest form.
    QVERIFY(QRegularExpression("婚纱套系A\\s+1\\s+3999.5").match(text).hasMatch());
    QVERIFY(QRegularExpression("加选相册\\s+2\\s+600").match(text).hasMatch());
    QVERIFY(QRegularExpression("化妆\\s+1\\s+0.25").match(text).hasMatch());
    QVERIFY(QRegularExpression("合计\\s+4599.75").match(text).hasMatch());
    QVERIFY(holds(text, "本次实收：4599.75"));
    // Three rows on a 140x200 mm page give exactly one page, so the footer must read 1 of 1.
    QVERIFY(holds(text, "第 1 页 / 共 1 页"));
    // The order on paper: heading, the table, then the footer.
    QVERIFY(text.indexOf("收款收据") < text.indexOf("婚纱套系A"));
    QVERIFY(text.indexOf("化妆") < text.indexOf("合计"));
    QVERIFY(text.indexOf("合计") < text.indexOf("收款人"));

    // The amount column is right-aligned: its numbers end where the caption's column ends.
    const QStringList lines = text.split('\n');
    auto lineWith = [&](const QString &s) {
        for (const QString &l : lines)
            if (l.contains(s))
                return l;
        return QString();
    };
    // Each end column is where the number starts plus its length (6 for "3999.5", 3 for "600").
    // Right alignment means both numbers end in the same column, with one character of slack for
    // spacing in the reader's layout.
    const int end1 = lineWith("婚纱套系A").indexOf("3999.5") + 6;
    const int end2 = lineWith("加选相册").indexOf("600") + 3;
    QVERIFY2(qAbs(end1 - end2) <= 1, qPrintable(lineWith("婚纱套系A") + "\n" + lineWith("加选相册")));
}

void TestReport::groupsWithSubtotalsAndTotals()
{
    // Grouping by 门市 prints a header for each store, where {count} is the number of rows in that
    // group. After each group comes a 小计 line that sums the sum columns. decimals=2 makes the
    // amount always show two places.
    const ReportTemplate layout = parsed(R"(
[title]
text = 套系销售
[columns]
column = 套系 | 套系 | 2
column = 单数 | 单数 | 1 | right | sum
column = 金额 | 金额 | 1 | right | sum | decimals=2
[group]
by = 门市
header = 门市：{门市}（{count} 个套系）
footer = 小计
[footer]
total = 总计
)");
    // The 东店 subtotals are 2+1 = 3 and 100+50.5 = 150.50; 西店 gives 4 and 200.00. The grand total
    // is 3+4 = 7 and 150.50+200 = 350.50.
    ReportData data;
    data.rows = {{{"门市", "东店"}, {"套系", "A"}, {"单数", 2}, {"金额", 100}},
                 {{"门市", "东店"}, {"套系", "B"}, {"单数", 1}, {"金额", 50.5}},
                 {{"门市", "西店"}, {"套系", "A"}, {"单数", 4}, {"金额", 200}}};
    const Report report(layout, data);
    // plainText separates cells with tabs and lines with newlines, with no trailing newline. 单数
    // has no decimals setting, so it prints 2, not 2.00.
    QCOMPARE(report.plainText(), QStringLiteral("套系销售\n"
                                                "套系\t单数\t金额\n"
                                                "门市：东店（2 个套系）\n"
                                                "A\t2\t100.00\n"
                                                "B\t1\t50.50\n"
                                                "小计\t3\t150.50\n"
                                                "门市：西店（1 个套系）\n"
                                                "A\t4\t200.00\n"
                                                "小计\t4\t200.00\n"
                                                "总计\t7\t350.50"));

    // The same subtotal and total lines must also come out of the PDF, not only out of plainText.
    QTemporaryDir dir;
    QVERIFY(report.savePdf(dir.filePath("g.pdf")));
    const QString text = pdfText(dir.filePath("g.pdf"));
    QVERIFY2(QRegularExpression("小计\\s+3\\s+150.50").match(text).hasMatch(), qPrintable(text));
    QVERIFY(QRegularExpression("总计\\s+7\\s+350.50").match(text).hasMatch());
}

// A cross table carries its header as its first row: no empty caption row
// prints above it (on every page the table continues on).
void TestReport::tableWithoutCaptions()
{
    // Both columns have an empty caption and the fields "1" and "2". The first data row carries
    // the header text 日期/金额 itself.
    const ReportTemplate layout = parsed(R"(
[title]
text = 员工业绩分析
line = {Memo3}
[columns]
column = | 1 | 2
column = | 2 | 1 | right
)");
    ReportData data;
    data.fields = {{"Memo3", "员工:林小雨"}};
    data.rows = {{{"1", "日期"}, {"2", "金额"}}, {{"1", "2012-06-01"}, {"2", "3000"}}};
    // No caption line may appear between the title lines and the row 日期/金额.
    QCOMPARE(Report(layout, data).plainText(), QStringLiteral("员工业绩分析\n员工:林小雨\n日期\t金额\n2012-06-01\t3000"));
}

void TestReport::pageNumbersOnEveryPage()
{
    ReportTemplate layout = parsed(R"(
[page]
size = A5
[title]
text = 客户资料
[columns]
column = 编号 | n | 1 | right
column = 姓名 | name | 3
[pagefooter]
line = 第 {page} 页 / 共 {pages} 页
)");
    ReportData data;
    // 120 rows on A5 run over several pages, so the page footer and the captions are tested on
    // more than one page.
    for (int i = 1; i <= 120; ++i)
        data.rows << QVariantMap{{"n", i}, {"name", QStringLiteral("客户%1").arg(i)}};
    const Report report(layout, data);

    QTemporaryDir dir;
    QVERIFY(report.savePdf(dir.filePath("p.pdf")));
    // The reader ends each page with a form feed. SkipEmptyParts drops the empty piece after the
    // last one, leaving one entry per page.
    const QStringList pages = pdfText(dir.filePath("p.pdf")).split('\f', Qt::SkipEmptyParts);
    // pageCount lays the report out on the printer it is given. Here that is a high-resolution PDF
    // printer, and its count must equal the number of pages in the saved file.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const int count = report.pageCount(&printer);
    QVERIFY(count >= 3);
    QCOMPARE(pages.size(), count);
    for (int p = 0; p < count; ++p) {
        // Pages are counted from zero here, so page p must print p+1 of count.
        QVERIFY2(holds(pages[p], QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(count)), qPrintable(pages[p]));
        // Every page carries the column captions; the heading only the first.
        QVERIFY(holds(pages[p], "编号"));
        QCOMPARE(holds(pages[p], "客户资料"), p == 0);
    }
    // No row is lost or printed twice across the page breaks.
    const QString all = pages.join('\n');
    for (int i = 1; i <= 120; ++i)
        QCOMPARE(all.count(QRegularExpression(QStringLiteral("\\b%1\\s+客户%1\\b").arg(i))), 1);
}

void TestReport::templateFaultsNameTheLine_data()
{
    // Each row holds a template text and the exact message parse must give. The message names the
    // 1-based line of the fault.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // Lines count from 1: "[title]" is 1, "text = x" is 2, "[tail]" is 3.
    QTest::newRow("unknown section") << "[title]\ntext = x\n[tail]\n" << "第 3 行：不认识的段落 [tail]";
    QTest::newRow("no section") << "text = x" << "第 1 行：内容前面缺少段落（例如 [title]）";
    QTest::newRow("no equals sign") << "[title]\n收款收据" << "第 2 行：应当是“名称 = 内容”";
    QTest::newRow("unknown key") << "[page]\npaper = A4" << "第 2 行：段落 [page] 中没有“paper”这一项";
    QTest::newRow("paper size") << "[page]\nsize = A9x" << "第 2 行：纸张大小应当是 A4、A5、B5、Letter 或“宽x高”（毫米）";
    QTest::newRow("margins") << "[page]\nmargins = 1 2" << "第 2 行：页边距应当是一个或四个毫米数（上 右 下 左）";
    QTest::newRow("font size") << "[page]\nfont = 200" << "第 2 行：字号应当在 4 到 72 之间";
    // The last three rows share one message for any malformed column: a missing field, an
    // alignment other than left/center/right, or a negative width.
    QTest::newRow("column without field") << "[columns]\ncolumn = 金额" << "第 2 行：列应当写成“标题 | 字段 | 宽度 | left/center/right | sum/count”";
    QTest::newRow("column alignment") << "[columns]\ncolumn = 金额 | 金额 | 1 | middle" << "第 2 行：列应当写成“标题 | 字段 | 宽度 | left/center/right | sum/count”";
    QTest::newRow("column width") << "[columns]\ncolumn = 金额 | 金额 | -1" << "第 2 行：列应当写成“标题 | 字段 | 宽度 | left/center/right | sum/count”";
}

void TestReport::templateFaultsNameTheLine()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    // A fresh template for each row, so no earlier parse leaves state behind.
    ReportTemplate t;
    QString why;
    QVERIFY(!t.parse(text, &why));
    QCOMPARE(why, error);
}

void TestReport::templateSettings()
{
    // The leading ';' line is skipped as a comment. The size accepts spaces around the x, and the
    // four margins are given top, right, bottom, left.
    const ReportTemplate t = parsed(R"(
; comments with either mark
[page]
size = 80 x 150
orientation = landscape
margins = 1 2 3 4
font = 12
[columns]
column = 金额 | amount | 2 | center | count | decimals=1
)");
    QCOMPARE(t.pageSize.size(QPageSize::Millimeter), QSizeF(80, 150));
    QCOMPARE(t.orientation, QPageLayout::Landscape);
    // QMarginsF takes left, top, right, bottom, so "1 2 3 4" (top right bottom left) becomes (4,
    // 1, 2, 3).
    QCOMPARE(t.marginsMm, QMarginsF(4, 1, 2, 3));
    QCOMPARE(t.fontPoints, 12.0);
    QCOMPARE(t.columns.size(), 1);
    QCOMPARE(t.columns[0].field, QString("amount"));
    QCOMPARE(t.columns[0].width, 2.0);
    // "center" becomes Qt::AlignHCenter and "count" becomes Total::Count, while decimals=1 is read
    // as an integer.
    QCOMPARE(t.columns[0].align, Qt::AlignHCenter);
    QCOMPARE(t.columns[0].total, ReportColumn::Total::Count);
    QCOMPARE(t.columns[0].decimals, 1);
}

void TestReport::studioTemplateFolder()
{
    // The folder is "report" beside the program, not the current directory.
    QCOMPARE(ReportTemplate::folder(), QDir(QCoreApplication::applicationDirPath()).filePath("report"));
    // A name built from the process id keeps test runs from sharing one file. It is removed first,
    // so load starts from a missing file.
    const QString name = QStringLiteral("tst_report_%1.txt").arg(QCoreApplication::applicationPid());
    const QString path = QDir(ReportTemplate::folder()).filePath(name);
    QFile::remove(path);

    ReportTemplate t;
    QString error;
    // load does not create anything. A missing file fails, and the message names the path with
    // native separators.
    QVERIFY(!t.load(name, &error));
    QCOMPARE(error, QStringLiteral("找不到报表模板：%1").arg(QDir::toNativeSeparators(path)));

    // The program's default is written out for the studio to edit ...
    QVERIFY2(t.loadOrCreate(name, "[title]\ntext = 默认\n", &error), qPrintable(error));
    QCOMPARE(t.title, QString("默认"));
    QVERIFY(QFile::exists(path));
    // ... and the studio's edit is what prints from then on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[title]\ntext = 本店收据\n");
    f.close();
    // The file now exists, so its content wins over the default text passed in.
    QVERIFY(t.loadOrCreate(name, "[title]\ntext = 默认\n", &error));
    QCOMPARE(t.title, QString("本店收据"));

    // A faulty edit is reported with the file and the line.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[title]\ntext = 本店收据\nfooter\n");
    f.close();
    // The third line "footer" has no equals sign. The message gives the file path and then the
    // line, in the parser's own words.
    QVERIFY(!t.load(name, &error));
    QCOMPARE(error, QStringLiteral("报表模板 %1 有错误，第 3 行：应当是“名称 = 内容”").arg(QDir::toNativeSeparators(path)));
    QFile::remove(path);
}

void TestReport::gridReportThroughThePreview()
{
    // There are three columns, and column 1 is "id". The preview options given below leave it out
    // of both the preview text and the PDF.
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({"客户卡号", "id", "消费金额"});
    model.appendRow({new QStandardItem("A001"), new QStandardItem("7"), new QStandardItem});
    // The amounts are stored as numbers in DisplayRole, so 100.0 prints in its shortest form
    // "100", as the expected text shows.
    model.item(0, 2)->setData(12.5, Qt::DisplayRole);
    model.appendRow({new QStandardItem("A002"), new QStandardItem("8"), new QStandardItem});
    model.item(1, 2)->setData(100.0, Qt::DisplayRole);

    // ui collects what the preview passes on: its titles and texts. The preview writes its PDF to
    // pdfPath, which the checks then read back.
    RecordingUiServices ui;
    QTemporaryDir dir;
    ui.pdfPath = dir.filePath("grid.pdf");
    GridReport::preview(nullptr, model, {"客户列表", "客 户 列 表", {1}});
    QCOMPARE(ui.previewTitles, QStringList{"客户列表"});
    // The expected text holds the spaced heading, the captions without id, and tab-separated rows.
    QCOMPARE(ui.previewTexts.value(0), QStringLiteral("客 户 列 表\n客户卡号\t消费金额\nA001\t12.5\nA002\t100"));
    const QString text = pdfText(ui.pdfPath);
    QVERIFY2(holds(text, "客 户 列 表"), qPrintable(text));
    QVERIFY(QRegularExpression("A002\\s+100").match(text).hasMatch());
    QVERIFY(holds(text, "第 1 页 / 共 1 页"));
    // The word boundaries find "id" only as a word of its own, so the check proves the column is
    // gone.
    QVERIFY(!QRegularExpression("\\bid\\b").match(text).hasMatch());
}

void TestReport::valuesAsPrinted_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("printed");

    // Decimals of -1 means no fixed count: the number prints in its shortest form.
    QTest::newRow("amount, shortest") << QVariant(4599.75) << -1 << "4599.75";
    // With -1 the value is printed as is, so 0.125 keeps its third decimal place.
    QTest::newRow("amount, never rounded to cents") << QVariant(0.125) << -1 << "0.125";
    QTest::newRow("whole amount") << QVariant(600.0) << -1 << "600";
    QTest::newRow("fixed decimals") << QVariant(600.0) << 2 << "600.00";
    // Text that holds a number is formatted like a number when decimals are given.
    QTest::newRow("text number, fixed decimals") << QVariant("12.5") << 2 << "12.50";
    QTest::newRow("date") << QVariant(QDate(2026, 1, 2)) << -1 << "2026-01-02";
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))) << -1 << "2026-01-02 03:04:05";
    QTest::newRow("yes") << QVariant(true) << -1 << "是";
    QTest::newRow("no") << QVariant(false) << -1 << "否";
    // A null value prints as empty text, even with decimals set.
    QTest::newRow("null") << QVariant() << 2 << "";
    QTest::newRow("text") << QVariant("婚纱照") << 2 << "婚纱照";
}

void TestReport::valuesAsPrinted()
{
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(QString, printed);
    // format is static, so the value rules can be checked without building a report.
    QCOMPARE(Report::format(value, decimals), printed);
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
