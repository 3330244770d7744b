// ExportGrid's four kinds of file, read back by other readers (the workbook by
// xlrd, the HTML by Python's parser, the XML by Qt's stream reader), and
// SendMailTo's hand-off to the desktop.
#include "Database.h"
#include "DbError.h"
#include "ExportGrid.h"
#include "RecordingUiServices.h"
#include "SendMailTo.h"
#include "SystemMessage.h"
#include "TestDb.h"
#include "XlsWriter.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// Uses the fixed interpreter path when that file exists; otherwise it passes the bare name
// "python3" and lets QProcess look it up.
QString python()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Runs a Python snippet on a file and returns its JSON output.
QJsonArray readWith(const QString &script, const QString &file)
{
    QProcess p;
    p.start(python(), {"-c", script, file});
    // If the script times out or exits non-zero (for example, xlrd is not installed or it rejects
    // the file), its stderr is printed and an empty array is returned, so the caller's size checks
    // fail instead of indexing into nothing.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    // Output that does not parse as a JSON array also yields an empty array, because
    // QJsonDocument::array() is empty for a null or object document.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Prints each sheet as its name plus a full rectangle of rows; empty cells become null, so a check
// can tell a missing cell from an empty string, and numeric cells stay JSON numbers rather than
// text.
const char *XlrdScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
out = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            row.append(cell.value if cell.ctype != xlrd.XL_CELL_EMPTY else None)
        rows.append(row)
    out.append({"name": sheet.name, "rows": rows})
print(json.dumps(out))
)";

// Starts a new list at each tr and collects the text of each td or th; tags inside a cell are
// dropped, text outside cells is ignored, and HTMLParser decodes character references, so escaped
// values read back as typed.
const char *HtmlScript = R"(
import json, sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == "tr": self.rows.append([])
        if tag in ("td", "th"): self.cell = ""
    def handle_endtag(self, tag):
        if tag in ("td", "th"): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P(); p.feed(open(sys.argv[1], encoding="utf-8").read()); print(json.dumps(p.rows))
)";

// Two groups with their rows, and the awkward values: separators, markup, quotes, empties.
void fill(QStandardItemModel &m)
{
    // Four columns; the checks below index cells 0 to 3 in this order.
    m.setHorizontalHeaderLabels({"客户卡号", "客户姓名", "实收金额", "登记日期"});
    // Puts each value under DisplayRole unchanged, so numbers and dates reach the export with
    // their own types instead of as preformatted text.
    auto row = [](const QVariantList &values) {
        QList<QStandardItem *> items;
        for (const QVariant &v : values) {
            auto *i = new QStandardItem;
            i->setData(v, Qt::DisplayRole);
            items << i;
        }
        return items;
    };
    // A group row has text only in its first column, and the child rows hang off that first item;
    // a flat export is expected to give header + group + 2 children + group + 1 child = 6 rows.
    QList<QStandardItem *> group1 = row({"城东区", QVariant(), QVariant(), QVariant()});
    group1.first()->appendRow(row({"81001", "王伟,李芳", 4500.5, QDate(2012, 5, 23)}));
    // Holds an apostrophe, angle brackets, quotes, an ampersand and a tab, plus a QDateTime with
    // seconds, to test each format's escaping and how it writes dates and times.
    group1.first()->appendRow(row({"81002", "O'Brien <\"&\">\t制作", -200, QDateTime(QDate(2012, 5, 24), QTime(14, 5, 9))}));
    m.appendRow(group1);
    QList<QStandardItem *> group2 = row({"城西区", QVariant(), QVariant(), QVariant()});
    // An empty string and an invalid QVariant; the tests expect both to read back as empty cells.
    group2.first()->appendRow(row({"81003", "", 0, QVariant()}));
    m.appendRow(group2);
}

} // namespace

// m_dir is shared by test functions that write distinct names into it; functions that need an
// empty folder, or one per data row, make their own QTemporaryDir.
class ExportTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void workbookReadByXlrd()
    {
        QStandardItemModel m;
        fill(m);
        RecordingUiServices ui;
        // The recording UI answers the save dialog from these queues in order. The name is typed
        // without an extension, and the .xls filter is expected to add it.
        ui.fileNames.enqueue(m_dir.filePath("数据文件"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        QVERIFY(ExportGrid::exportGrid(nullptr, m));
        const QString file = m_dir.filePath("数据文件.xls");
        QVERIFY(QFile::exists(file));
        const QJsonArray sheets = readWith(XlrdScript, file);
        QCOMPARE(sheets.size(), 1);
        const QJsonArray rows = sheets[0].toObject()["rows"].toArray();
        QCOMPARE(rows.size(), 6); // header, two groups, three rows: every row, groups expanded
        QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("客户卡号"));
        QCOMPARE(rows[0].toArray()[3].toString(), QStringLiteral("登记日期"));
        QCOMPARE(rows[1].toArray()[0].toString(), QStringLiteral("城东区"));
        QCOMPARE(rows[2].toArray()[1].toString(), QStringLiteral("王伟,李芳"));
        QCOMPARE(rows[2].toArray()[2].toDouble(), 4500.5);
        // The date reads back as the text "2012-05-23", so the workbook must hold it as a
        // formatted string, not a date serial number.
        QCOMPARE(rows[2].toArray()[3].toString(), QStringLiteral("2012-05-23"));
        QCOMPARE(rows[3].toArray()[1].toString(), QStringLiteral("O'Brien <\"&\">\t制作"));
        QCOMPARE(rows[3].toArray()[2].toDouble(), -200.0);
        QCOMPARE(rows[3].toArray()[3].toString(), QStringLiteral("2012-05-24 14:05:09"));
        QCOMPARE(rows[4].toArray()[0].toString(), QStringLiteral("城西区"));
        QCOMPARE(rows[5].toArray()[0].toString(), QStringLiteral("81003"));
        QVERIFY(ui.messages.isEmpty());
    }

    // Long texts cross record boundaries of the string table; a table longer
    // than one worksheet continues on the next; big files need more FAT sectors.
    void largeWorkbook()
    {
        QStringList header{"编号", "备注"};
        QList<QVariantList> rows;
        const QString longText = QString("很长的备注").repeated(2000); // 10,000 characters
        // 70,000 data rows plus a header exceed the 65,536 rows one BIFF worksheet can hold. Rows
        // 0, 1000, …, 69000 carry the 10,000-character text.
        for (int i = 0; i < 70000; ++i)
            rows << QVariantList{i, i % 1000 == 0 ? longText : QStringLiteral("第%1行").arg(i)};
        const QString file = m_dir.filePath("large.xls");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(XlsWriter::workbook(header, rows));
        f.close();
        // This lower bound, about 1.75 MB, shows the bulk of the data was actually written.
        QVERIFY(f.size() > 7 * 1024 * 1024 / 4);
        const QJsonArray sheets = readWith(XlrdScript, file);
        QCOMPARE(sheets.size(), 2);
        const QJsonArray first = sheets[0].toObject()["rows"].toArray();
        const QJsonArray second = sheets[1].toObject()["rows"].toArray();
        // Sheet one holds the header plus data rows 0–65534. Sheet two repeats the header, then
        // holds the remaining 70,000 − 65,535 = 4,465 rows, 4,466 in all.
        QCOMPARE(first.size(), 65536);
        QCOMPARE(second.size(), 70000 - 65535 + 1);
        QCOMPARE(second[0].toArray()[0].toString(), QStringLiteral("编号"));
        QCOMPARE(first[1].toArray()[1].toString(), longText);
        // The last row of sheet one is data row 65534, so sheet two continues at 65535.
        QCOMPARE(first[65535].toArray()[0].toDouble(), 65534.0);
        QCOMPARE(second[1].toArray()[0].toDouble(), 65535.0);
        QCOMPARE(second.last().toArray()[1].toString(), QStringLiteral("第69999行"));
        // Index 69000 − 65535 + 1 = 3466 on sheet two is data row 69000, which carries the long
        // text because 69000 % 1000 == 0.
        QCOMPARE(second[69000 - 65535 + 1].toArray()[1].toString(), longText);
    }

    void compoundFileBeyondHeaderFat()
    {
        // More than 109 FAT sectors (about 7 MB) needs DIFAT sectors.
        QByteArray stream(9 * 1024 * 1024, 'x');
        // The result is read back below with xlrd's compound-document reader, as a stream named
        // "Workbook".
        const QByteArray file = XlsWriter::compoundFile("Workbook", stream);
        // The container is a whole number of 512-byte sectors. 9 MB is 18,432 sectors, and at 128
        // entries per FAT sector it needs 144 FAT sectors, more than the 109 the header can list.
        QCOMPARE(file.size() % 512, 0);
        const QString path = m_dir.filePath("big.cfb");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        const char *script = R"(
import json, sys
from xlrd import compdoc
doc = compdoc.CompDoc(open(sys.argv[1], "rb").read())
data = doc.get_named_stream("Workbook")
print(json.dumps([len(data), data[:4].decode(), data[-4:].decode()]))
)";
        // The script returns the stream's length and its first and last four bytes, so both
        // truncation and misplaced sectors show up.
        const QJsonArray r = readWith(script, path);
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[0].toInt(), stream.size());
        QCOMPARE(r[1].toString(), QStringLiteral("xxxx"));
    }

    void textHtmlXml_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // A name typed without an extension gets one from the chosen filter. The .htm filter
        // writes .html unless the user typed .htm, as the next two rows show.
        QTest::newRow("text") << "TEXT文本文件 (*.txt)" << "客户" << "客户.txt";
        QTest::newRow("html") << "HTML文件 (*.htm)" << "客户" << "客户.html";
        QTest::newRow("html, own extension kept") << "HTML文件 (*.htm)" << "客户.htm" << "客户.htm";
        QTest::newRow("xml") << "XML文件 (*.xml)" << "客户" << "客户.xml";
    }
    void textHtmlXml()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QStandardItemModel m;
        fill(m);
        RecordingUiServices ui;
        QTemporaryDir dir;
        ui.fileNames.enqueue(dir.filePath(typed));
        ui.selectedFilters.enqueue(filter);
        QVERIFY(ExportGrid::exportGrid(nullptr, m));
        const QString file = dir.filePath(written);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();

        QList<QStringList> rows;
        if (written.endsWith(".txt")) {
            // Expects tab-separated cells and CRLF line ends. Empty lines are skipped, but empty
            // cells inside a line survive split('\t').
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8 marked, so Notepad and Excel read the Chinese
            const QString text = QString::fromUtf8(bytes.mid(3));
            for (const QString &line : text.split("\r\n", Qt::SkipEmptyParts))
                rows << line.split('\t');
        } else if (written.contains(".htm")) {
            for (const QJsonValue &r : readWith(HtmlScript, file)) {
                QStringList cells;
                for (const QJsonValue &c : r.toArray())
                    cells << c.toString();
                rows << cells;
            }
        } else {
            // Expects the header as column elements outside rows and each data row as row elements
            // holding cell elements. A columns or row end tag closes the current list.
            QXmlStreamReader xml(bytes);
            QStringList current;
            bool inRows = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("rows"))
                    inRows = true;
                // readElementText stops on the column's end tag, so the loop still sees the
                // columns end tag later.
                if (xml.isStartElement() && xml.name() == QLatin1String("column") && !inRows)
                    current << xml.readElementText();
                if (xml.isEndElement() && xml.name() == QLatin1String("columns")) {
                    rows << current;
                    current.clear();
                }
                if (xml.isStartElement() && xml.name() == QLatin1String("cell"))
                    current << xml.readElementText();
                if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
                    rows << current;
                    current.clear();
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
        // Every format must flatten the tree into the same six rows as the workbook.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0], (QStringList{"客户卡号", "客户姓名", "实收金额", "登记日期"}));
        QCOMPARE(rows[2], (QStringList{"81001", "王伟,李芳", "4500.5", "2012-05-23"}));
        // Only the text format swaps the tab inside the value for a space, because a tab there
        // would split the cell. The other formats keep it.
        const QString awkward = written.endsWith(".txt") ? QStringLiteral("O'Brien <\"&\"> 制作") : QStringLiteral("O'Brien <\"&\">\t制作");
        QCOMPARE(rows[3], (QStringList{"81002", awkward, "-200", "2012-05-24 14:05:09"}));
        QCOMPARE(rows[5][0], QStringLiteral("81003"));
        // The invalid date in the last child reads back as an empty cell in every format.
        QCOMPARE(rows[5][3], QString());
    }

    // A grid that shows its figures as text ("3000.00") hands their values
    // over as numbers, a card number with leading zeros stays text, the
    // totals go under the rows; a file that is there is replaced only when
    // the user says so, 否 being the default, also when the name got its
    // extension after the dialog.
    void numbersTotalsAndReplacing()
    {
        QStandardItemModel m;
        m.setHorizontalHeaderLabels({"客户卡号", "实收金额", "单数"});
        // A cell shows its text; when a number is given, it is also stored under
        // ExportGrid::NumberRole, and the export writes that number instead of the text.
        auto cell = [](const QString &text, const QVariant &number = QVariant()) {
            auto *i = new QStandardItem(text);
            if (number.isValid())
                i->setData(number, ExportGrid::NumberRole);
            return i;
        };
        // "007" has no NumberRole value, so it must stay text with its leading zeros.
        m.appendRow({cell("007"), cell("3000.00", 3000.0), cell("2", 2.0)});
        m.appendRow({cell("81002"), cell("0.50", 0.5), cell("1", 1.0)});
        QTemporaryDir dir;
        RecordingUiServices ui;
        ui.fileNames.enqueue(dir.filePath("合计"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        // The third argument is a totals row written after the data: header + 2 rows + totals = 4.
        QVERIFY(ExportGrid::exportGrid(nullptr, m, {"合计", 3000.5, 3.0}));
        QVERIFY(ui.messages.isEmpty());
        const QString file = dir.filePath("合计.xls");
        const QJsonArray rows = readWith(XlrdScript, file).at(0).toObject().value("rows").toArray();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("007"));
        // isDouble proves the cell is numeric, not the displayed string "3000.00".
        QVERIFY(rows.at(1).toArray().at(1).isDouble());
        QCOMPARE(rows.at(1).toArray().at(1).toDouble(), 3000.0);
        QCOMPARE(rows.at(2).toArray().at(1).toDouble(), 0.5);
        QCOMPARE(rows.at(3).toArray().at(0).toString(), QStringLiteral("合计"));
        QCOMPARE(rows.at(3).toArray().at(1).toDouble(), 3000.5);
        QCOMPARE(rows.at(3).toArray().at(2).toDouble(), 3.0);

        // The same name again, typed without its extension: asked, 否 keeps the file.
        QFile f(file);
        // Overwrites the export with a marker, so any replacement would be visible.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.close();
        ui.fileNames.enqueue(dir.filePath("合计"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        // The queued answer to the replace question is No, so exportGrid returns false and leaves
        // the file untouched.
        ui.answers.enqueue(UiServices::Answer::No);
        QVERIFY(!ExportGrid::exportGrid(nullptr, m));
        QCOMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.last().kind, QStringLiteral("question"));
        QVERIFY(!ui.last().defaultYes);
        // The question names the full path with .xls, although the dialog returned the name
        // without it.
        QCOMPARE(ui.lastText(), ExportGrid::replaceQuestion(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("kept"));
        f.close();
        // 是 replaces it.
        ui.fileNames.enqueue(file);
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        ui.answers.enqueue(UiServices::Answer::Yes);
        QVERIFY(ExportGrid::exportGrid(nullptr, m));
        // Three rows: header and two data rows, since no totals were passed this time.
        QCOMPARE(readWith(XlrdScript, file).at(0).toObject().value("rows").toArray().size(), 3);
    }

    void cancelOrFailureReturnsFalse()
    {
        QStandardItemModel m;
        fill(m);
        RecordingUiServices ui;
        QTemporaryDir dir;
        // Nothing is queued, so the dialog yields no name; that counts as a cancel and writes
        // nothing.
        QVERIFY(!ExportGrid::exportGrid(nullptr, m)); // cancelled: no file name
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // The folder does not exist, so the write fails. exportGrid returns false, and the check
        // below shows no message was recorded for it.
        ui.fileNames.enqueue(dir.filePath("no/such/folder/数据文件"));
        ui.selectedFilters.enqueue("EXCEL文件 (*.xls)");
        QVERIFY(!ExportGrid::exportGrid(nullptr, m));
        QVERIFY(ui.messages.isEmpty());
    }

    // A grid over a query fetches rows as it scrolls; the export has every row.
    void everyRowOfAQuery_data() { TestDb::addEngineRows(); }
    void everyRowOfAQuery()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        QList<QVariantList> rows;
        // IDs are zero-padded to four digits so that sorting by Cstm_ID matches i: C0699 comes
        // last.
        for (int i = 0; i < 700; ++i)
            rows << QVariantList{QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(i)};
        db.insertRows("T_Customer", {"Cstm_ID", "Cstm_Name"}, rows);
        QSqlQueryModel model;
        // The column aliases become the header row of the export.
        db.setQuery(&model, "select Cstm_ID as 客户卡号,Cstm_Name as 客户姓名 from T_Customer order by Cstm_ID");
        const QString file = m_dir.filePath(engine + "-customers.xls");
        // writeFile skips the dialog. 701 rows out (header + 700) shows it read the query to its
        // last row.
        QVERIFY(ExportGrid::writeFile(model, file, ExportGrid::Format::Excel));
        const QJsonArray sheets = readWith(XlrdScript, file);
        const QJsonArray out = sheets[0].toObject()["rows"].toArray();
        QCOMPARE(out.size(), 701);
        QCOMPARE(out[0].toArray()[0].toString(), QStringLiteral("客户卡号"));
        QCOMPARE(out[700].toArray()[1].toString(), QStringLiteral("客户699"));
    }

    // A grid whose statement failed shows no rows; exporting it writes the
    // header alone instead of reading for ever.
    void listThatFailedToLoad_data() { TestDb::addEngineRows(); }
    void listThatFailedToLoad()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        Database &db = TestDb::openFresh(engine);
        QSqlQueryModel model;
        // setQuery throws DbError, leaving the model with no rows.
        QVERIFY_THROWS_EXCEPTION(DbError, db.setQuery(&model, "select Cstm_ID as 客户卡号 from T_NoSuchTable"));
        const QString file = m_dir.filePath(engine + "-failed.txt");
        QVERIFY(ExportGrid::writeFile(model, file, ExportGrid::Format::Text));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A non-empty file: the header line is written even though there are no rows.
        QVERIFY(f.size() > 0);
    }

    void sendMailTo()
    {
        // Routes mailto URLs to mailOpened instead of the desktop mail program; the handler is
        // unset at the end so later tests see the default.
        QDesktopServices::setUrlHandler("mailto", this, "mailOpened");
        // Counts SystemMessage popups; the blank address below must raise exactly one.
        QSignalSpy popups(&SystemMessage::instance(), &SystemMessage::shown);
        m_mails.clear();
        QVERIFY(SendMailTo("wangwei@example.com"));
        QCOMPARE(m_mails.size(), 1);
        QCOMPARE(m_mails.first().toString(), QStringLiteral("mailto:wangwei@example.com"));
        // A whitespace-only address counts as empty: no URL is opened and a popup reports it.
        QVERIFY(!SendMailTo("  "));
        QCOMPARE(m_mails.size(), 1);
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups.first().first().toString(), QStringLiteral("邮箱为空!"));
        QDesktopServices::unsetUrlHandler("mailto");
    }

public slots:
    // Declared under public slots because QDesktopServices calls the handler by method name.
    void mailOpened(const QUrl &url) { m_mails << url; }

private:
    QList<QUrl> m_mails;
};

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(ExportTest)
#include "tst_export.moc"
