/*
 * Implements what the analysis windows share: whole-day periods and typed months, money and count
 * texts, employee look-ups, read-only grids with a pinned footer strip, and the run that computes
 * off the window thread. A window's startRun builds an AnalysisRun, whose start() picks the kept
 * reader for read-only work or a thread with its own ReaderConnection when scratch tables are
 * named. execute() gives the work an AnalysisContext that shares the run's cancel flag, so step()
 * can throw AnalysisCancelled, and sends progress and the outcome back as queued calls. finish()
 * waits for the worker, then emits one outcome signal and ended, which the window turns into its
 * run bar, `done` or an error box.
 */
#include "AnalysisFrame.h"
#include "Database.h"

#include "DateText.h"
#include "ExportGrid.h"
#include "GridFit.h"
#include "GridReport.h"
#include "ReaderConnection.h"
#include "ReportDesigner.h"
#include "Schema.h"
#include "UiServices.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// ---- periods and months ----

QString AnalysisPeriod::dayStart(const QDate &d)
{
    return DateText::dayStart(d);
}

QString AnalysisPeriod::dayEnd(const QDate &d)
{
    return DateText::dayEnd(d);
}

// The loop includes both ends, from 2012-06-29 to 2012-07-01 gives three days; a reversed period
// never enters it and an invalid end returns before it.
QList<QDate> AnalysisPeriod::days() const
{
    QList<QDate> out;
    if (!from.isValid() || !to.isValid())
        return out;
    for (QDate d = from; d <= to; d = d.addDays(1))
        out << d;
    return out;
}

QString AnalysisPeriod::text() const
{
    return DateText::date(from) + QStringLiteral(" 至 ") + DateText::date(to);
}

std::optional<AnalysisMonth> AnalysisMonth::typed(const QString &yearText, const QString &monthText)
{
    bool yearOk = false, monthOk = false;
    const int year = yearText.trimmed().toInt(&yearOk);
    const int month = monthText.trimmed().toInt(&monthOk);
    // QDate rejects month 0 or 13 and days that do not exist, but it accepts negative years, hence
    // the separate year < 1 test.
    if (!yearOk || !monthOk || !QDate(year, month, 1).isValid() || year < 1)
        return std::nullopt;
    AnalysisMonth m;
    // The trimmed texts are kept as typed, so "06" stays "06" and text() gives "2012-06", not
    // "2012-6".
    m.yearText = yearText.trimmed();
    m.monthText = monthText.trimmed();
    m.year = year;
    m.month = month;
    return m;
}

AnalysisMonth AnalysisMonth::of(int year, int month)
{
    AnalysisMonth m;
    m.year = year;
    m.month = month;
    m.yearText = QString::number(year);
    m.monthText = QString::number(month);
    return m;
}

AnalysisMonth AnalysisMonth::previous() const
{
    // January steps back a year: 2013-1 gives 2012-12.
    return month == 1 ? of(year - 1, 12) : of(year, month - 1);
}

AnalysisPeriod AnalysisMonth::period() const
{
    const QDate first(year, month, 1);
    // The day before the next month's first is this month's last: 2012-2 gives 2012-02-01 to
    // 2012-02-29.
    return AnalysisPeriod{first, first.addMonths(1).addDays(-1)};
}

// ---- shared look-ups ----

QString Analysis::plain(Money::Cents c)
{
    const bool negative = c < 0;
    // The magnitude is taken in unsigned arithmetic so that even the most negative Cents value has
    // no overflow when negated.
    const quint64 magnitude = negative ? quint64(0) - quint64(c) : quint64(c);
    // Whole units, a point, then the cents padded to two digits: -5 cents gives "0.05" here and
    // "-0.05" once the sign is added.
    const QString text = QString::number(magnitude / 100) + QLatin1Char('.')
                         + QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString Analysis::average(Money::Cents total, qint64 count)
{
    if (count <= 0)
        return QStringLiteral("无意义");
    // Whole cents, the half cent away from zero: 73189.30 over 11 is 6653.57.
    const Money::Cents magnitude = total < 0 ? -total : total;
    // Rounding works on the magnitude, (2m + n) / 2n, and the sign is put back afterwards, so
    // halves go away from zero: 5 cents over 2 gives (10 + 2) / 4 = 3, "0.03", and -5 cents gives
    // "-0.03".
    const Money::Cents rounded = (magnitude * 2 + count) / (2 * count);
    return plain(total < 0 ? -rounded : rounded);
}

QVariant Analysis::figureValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Plain numbers only: "-12.50", "3000", "7"; a card number with leading
    // zeros or a rate with "%" stays text.
    int i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    const int start = i;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar ch = t.at(i);
        // One point at most, and never straight after the sign or at the start, so ".5" and "-.5"
        // stay text.
        if (ch == QLatin1Char('.') && !point && i > start)
            point = true;
        else if (!ch.isDigit() || ch.unicode() > 127)
            return {};
    }
    // A lone "-" or a trailing point, "12.", is not a number.
    if (t.size() == start || t.endsWith(QLatin1Char('.')))
        return {};
    // A leading zero must be the whole integer part: "0" and "0.5" are numbers, "007" stays text.
    if (t.size() - start > 1 && t.at(start) == QLatin1Char('0') && t.at(start + 1) != QLatin1Char('.'))
        return {};
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? QVariant(v) : QVariant();
}

QString Analysis::incompleteMonthMessage()
{
    return QStringLiteral("请将年份于月份信息填写完整!");
}

QStringList Analysis::employeeNames(Database &db)
{
    QStringList names;
    QSqlQuery q = db.query(QStringLiteral("select Empe_Name from T_Employee"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void Analysis::listEmployees(QComboBox *box)
{
    // Signals are blocked so that clearing, refilling and deselecting never reach the box's
    // listeners as a change of choice.
    box->blockSignals(true);
    box->clear();
    box->addItems(employeeNames(Database::con1()));
    box->setCurrentIndex(-1);
    box->blockSignals(false);
}

QString Analysis::employeeIdOf(Database &db, const QString &name)
{
    const auto r = db.first(QStringLiteral("select Empe_ID from T_Employee where Empe_Name=:n"), {{"n", name}});
    // Only the first matching row is read; an empty string when the name is unknown.
    return r ? r->value(0).toString() : QString();
}

QList<Analysis::Employee> Analysis::storeFrontEmployees(Database &db)
{
    QList<Employee> out;
    // The job is matched through the kind table: the kind named 门市 among the kinds with Kind_Sign
    // 6.
    QSqlQuery q = db.query(QStringLiteral("select Empe_ID,Empe_Name from T_Employee where Empe_Job="
                                          "(select Kind_ID from T_VariedKind where (Kind_Name=:job)and(Kind_Sign=6))"),
                           {{"job", QStringLiteral("门市")}});
    while (q.next())
        out << Employee{q.value(0).toString(), q.value(1).toString()};
    return out;
}

ReportData Analysis::crossTable(const QList<QStringList> &cells, const QVariantMap &fields)
{
    ReportData d;
    d.fields = fields;
    int width = 0;
    // The report has as many column keys as the longest row; a shorter row just lacks the higher
    // keys.
    for (const QStringList &row : cells)
        width = qMax(width, int(row.size()));
    for (int c = 1; c <= width; ++c)
        d.columnNames << QString::number(c);
    for (const QStringList &row : cells) {
        QVariantMap r;
        for (int c = 0; c < row.size(); ++c)
            r.insert(QString::number(c + 1), row.at(c));
        d.rows << r;
    }
    return d;
}

Money::Cents AnalysisTable::sum(int column) const
{
    Money::Cents s = 0;
    for (const QVariantList &r : rows)
        if (column < r.size())
            s += Money::cents(r.at(column));
    return s;
}

QTableView *Analysis::makeGrid(QWidget *parent, QAbstractItemModel *model, Widths widths)
{
    auto *grid = new QTableView(parent);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    // Rows are one text line plus 8 pixels high; withPinnedFooter copies this height for its
    // strip.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->verticalHeader()->setVisible(false);
    // Stretch returns early and never gets GridFit's refit on reload.
    if (widths == Widths::Stretch) {
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        return grid;
    }
    GridFit::fitOnReload(grid);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

namespace {

// The dynamic property that links a grid to its footer strip, read back by footerView().
const char *const FooterViewProperty = "analysisFooterView";

} // namespace

QWidget *Analysis::withPinnedFooter(QTableView *grid, AnalysisModel *model)
{
    auto *box = new QWidget(grid->parentWidget());
    auto *footer = new QTableView(box);
    footer->setObjectName(QStringLiteral("footerView"));
    // The strip shows the same model as the grid; the two differ only in which rows each hides.
    footer->setModel(model);
    footer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    footer->setSelectionMode(QAbstractItemView::NoSelection);
    footer->setFocusPolicy(Qt::NoFocus);
    footer->horizontalHeader()->setVisible(false);
    footer->verticalHeader()->setVisible(false);
    // The strip uses the grid's row height, which its own height is computed from in lay().
    footer->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(grid, 1);
    layout->addWidget(footer);
    grid->setProperty(FooterViewProperty, QVariant::fromValue<QObject *>(footer));

    // The footer rows leave the list for the strip; the strip shows them
    // alone, under the list's columns as wide as the list's.
    auto lay = [grid, footer, model] {
        // Rerun on every reset, since footerRows() changes with each setRows: the grid hides the
        // trailing bold rows and the strip hides all the rest.
        const int rows = model->rowCount();
        const int feet = model->footerRows();
        for (int r = 0; r < rows; ++r) {
            grid->setRowHidden(r, r >= rows - feet);
            footer->setRowHidden(r, r < rows - feet);
        }
        for (int c = 0; c < model->columnCount(); ++c)
            footer->setColumnWidth(c, grid->columnWidth(c));
        // The strip is exactly its rows plus its frame: two footer rows of 28 pixels and a 1-pixel
        // frame give 58.
        footer->setFixedHeight(feet * footer->verticalHeader()->defaultSectionSize() + 2 * footer->frameWidth());
        footer->setVisible(feet > 0);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, footer, lay);
    // Resizing a grid column resizes the same column of the strip, and the strip scrolls sideways
    // with the grid, so the totals stay under their columns.
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, footer,
                     [footer](int column, int, int width) { footer->setColumnWidth(column, width); });
    QObject::connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, footer->horizontalScrollBar(), &QScrollBar::setValue);
    // One pass now, for whatever the model already holds.
    lay();
    return box;
}

QTableView *Analysis::footerView(QTableView *grid)
{
    // Null for a grid never passed to withPinnedFooter: the property is then invalid and the cast
    // gets no object.
    return qobject_cast<QTableView *>(grid->property(FooterViewProperty).value<QObject *>());
}

QPushButton *Analysis::button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    // In a dialog a button with autoDefault becomes the default while it has focus; switched off,
    // Enter does not press it.
    b->setAutoDefault(false);
    return b;
}

QDate Analysis::dayOf(const QVariant &value)
{
    const QDateTime dt = DateText::toDateTime(value);
    // Any time up to 23:59:59 counts for its date; a time past it, such as 23:59:59.500, counts
    // for no day.
    return dt.isValid() && dt.time() <= QTime(23, 59, 59) ? dt.date() : QDate();
}

QDate Analysis::registrationDay(const QVariant &value)
{
    const QDateTime dt = DateText::toDateTime(value);
    // Only exactly midnight counts; 2012-06-01 08:30 gives an invalid date.
    return dt.isValid() && dt.time() == QTime(0, 0) ? dt.date() : QDate();
}

void AnalysisModel::setRows(const QStringList &headers, const QList<Row> &rows)
{
    // Headers and rows change inside a single reset, so views lay out once and withPinnedFooter's
    // lay() runs once.
    beginResetModel();
    m_headers = headers;
    m_rows = rows;
    endResetModel();
}

int AnalysisModel::footerRows() const
{
    int n = 0;
    // Counts bold rows backwards from the end and stops at the first plain one, so a bold row
    // inside the table is not a footer.
    for (qsizetype i = m_rows.size() - 1; i >= 0 && m_rows.at(i).bold; --i)
        ++n;
    return n;
}

QVariant AnalysisModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    if (role == ExportGrid::NumberRole)
        return r.right.value(index.column()) ? Analysis::figureValue(r.cells.value(index.column())) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return r.cells.value(index.column());
    case Qt::TextAlignmentRole:
        // Cells past the end of a row's lists get empty text and left alignment from value()'s
        // defaults.
        return int((r.right.value(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::FontRole:
        if (r.bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

QVariant AnalysisModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool AnalysisModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only horizontal headers, for the edit or display role, are replaced; the change is announced
    // so views repaint the header.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size() || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_headers[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

namespace {

bool isFigure(const QVariant &value, QString *text)
{
    // Doubles are money shown to the cent, whole-number types are counts; any other type shows its
    // text and is a figure only when that text parses as a number, such as a target typed as
    // "12.5".
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        *text = Analysis::plain(value); // money
        return true;
    }
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        *text = QString::number(value.toLongLong()); // a count
        return true;
    }
    *text = value.toString();
    // Figures kept as typed (targets) line up with the computed ones.
    bool typed = false;
    if (type == QMetaType::QString)
        text->toDouble(&typed);
    return typed;
}

} // namespace

void Analysis::fillTable(AnalysisModel &model, const AnalysisTable &table)
{
    QList<AnalysisModel::Row> rows;
    // The captions fix the width: values past them are dropped, and missing ones become empty
    // cells that are not figures.
    const int width = int(table.captions.size());
    for (const QVariantList &values : table.rows) {
        AnalysisModel::Row r;
        for (int c = 0; c < width; ++c) {
            QString text;
            r.right << isFigure(c < values.size() ? values.at(c) : QVariant(), &text);
            r.cells << text;
        }
        rows << r;
    }
    if (!table.summed.isEmpty()) {
        AnalysisModel::Row footer;
        footer.bold = true;
        for (int c = 0; c < width; ++c) {
            const bool summed = table.summed.contains(c);
            // The footer sums come from the values in cents, not from the shown texts; "合计" goes
            // in the first column unless that column is summed.
            footer.cells << (summed ? plain(table.sum(c)) : c == 0 ? QStringLiteral("合计") : QString());
            footer.right << summed;
        }
        rows << footer;
    }
    model.setRows(table.captions, rows);
}

void Analysis::fillCells(AnalysisModel &model, const QList<QStringList> &cells, int headerRows)
{
    int width = 0;
    // Rows are padded to the longest one. Band rows join the naming row with a line break: header
    // rows ["", "销售"] and ["日期", "金额"] give the captions "日期" and "销售\n金额".
    for (const QStringList &r : cells)
        width = qMax(width, int(r.size()));
    // The last header row names the columns; earlier ones (bands) join it.
    QStringList labels(width);
    for (int h = 0; h < headerRows && h < cells.size(); ++h)
        for (int c = 0; c < cells.at(h).size(); ++c) {
            const QString part = cells.at(h).at(c).trimmed();
            if (!part.isEmpty())
                labels[c] = labels[c].isEmpty() ? part : labels[c] + QLatin1Char('\n') + part;
        }
    QList<AnalysisModel::Row> rows;
    for (int i = headerRows; i < cells.size(); ++i) {
        AnalysisModel::Row r;
        r.cells = cells.at(i);
        while (r.cells.size() < width)
            r.cells << QString();
        for (int c = 0; c < width; ++c)
            r.right << (c > 0);
        // A row whose first cell ends with ":" is bold, and counts as a footer when it is among
        // the trailing rows.
        r.bold = !cells.at(i).isEmpty() && cells.at(i).first().endsWith(QLatin1Char(':'));
        rows << r;
    }
    model.setRows(labels, rows);
}

QStringList Analysis::scratchStatements(const Dialect &dialect, const QStringList &tables)
{
    QStringList out;
    for (const QString &name : tables) {
        const TableDef *t = Schema::table(name);
        // Names the schema does not know are skipped without a statement.
        if (!t)
            continue;
        QStringList cols;
        for (const ColumnDef &c : t->columns)
            cols << c.name + QLatin1Char(' ') + dialect.columnType(c.type);
        // IF NOT EXISTS lets the same statements run again on a connection that already has the
        // tables.
        out << QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2)").arg(t->name, cols.join(QStringLiteral(", ")));
    }
    return out;
}

QString Analysis::shippedTemplate(const QString &file)
{
    // Read from the program's resources; an empty string when the file is not there or cannot be
    // opened.
    QFile f(QStringLiteral(":/report/") + file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void Analysis::reportOpenFailure(QWidget *parent, const DbError &e)
{
    UiServices::instance().databaseError(parent, e);
}

// ---- the context ----

AnalysisContext::AnalysisContext(Database &db, const QStringList &scratchTables)
    : m_db(db)
{
    for (const QString &stmt : Analysis::scratchStatements(db.dialect(), scratchTables))
        db.exec(stmt);
}

bool AnalysisContext::cancelled() const
{
    // False when no run set the flag, as for a context a test builds on con1.
    return m_cancel && m_cancel->load();
}

void AnalysisContext::step(int done, int total)
{
    // The flag is checked before progress is reported, so a cancelled run throws here and reports
    // nothing more.
    if (cancelled())
        throw AnalysisCancelled{};
    if (m_progress)
        m_progress(done, total);
}

// ---- the run ----

namespace {

// The outcome travels to finish() as an int.
enum Outcome { Completed, Failed, Cancelled };

} // namespace

// The connection settings are copied from con1 when the run is built, on the constructing thread;
// both kinds of start open from this copy.
AnalysisRun::AnalysisRun(AnalysisWork work, const QStringList &scratchTables, QObject *parent)
    : QObject(parent), m_work(std::move(work)), m_scratch(scratchTables), m_settings(Database::con1().settings())
{
}

AnalysisRun::~AnalysisRun()
{
    // Blocks until the work ends, which after cancel() is at its next step() or when it returns.
    cancel();
    wait();
}

void AnalysisRun::start()
{
    // A second start while running does nothing; otherwise the flags of the previous run are
    // reset.
    if (m_running)
        return;
    m_running = true;
    m_cancel = false;
    m_lastPercent = -1;
    if (m_scratch.isEmpty()) {
        // Most runs only read: they run on the kept reader, whose connection
        // stays open from one run to the next.
        m_kept = std::make_shared<QSemaphore>();
        // The callback receives an open failure instead of a connection, and execute() reports it
        // like any other DbError.
        KeptReader::post(m_settings, [this, done = m_kept](const DbError *openFailure) {
            execute(false, {}, openFailure);
            done->release();
        });
        return;
    }
    m_thread = QThread::create([this] {
        // The scratch tables are made while the connection may still write.
        const QStringList setUp = Analysis::scratchStatements(*Dialect::forDriver(m_settings.qtDriverName()), m_scratch);
        execute(true, setUp, nullptr);
    });
    m_thread->start();
}

void AnalysisRun::execute(bool ownConnection, const QStringList &setUp, const DbError *openFailure)
{
    int outcome = Completed;
    QString message, statement;
    try {
        // Rethrown so that a connection that would not open ends up Failed, or Cancelled after 取消,
        // like a failing statement.
        if (openFailure)
            throw *openFailure;
        std::unique_ptr<ReaderConnection> own;
        // The run's own connection lives only inside this try and is closed before the outcome is
        // queued.
        if (ownConnection)
            own = std::make_unique<ReaderConnection>(m_settings, setUp);
        // The context gets no scratch tables: they came with the connection's setup.
        AnalysisContext ctx(Database::con1());
        ctx.m_cancel = &m_cancel;
        ctx.m_progress = [this](int done, int total) {
            // Only a change of whole percent queues a signal, so 10000 steps send at most 101
            // progressions to the window.
            const int percent = total > 0 ? int(qint64(done) * 100 / total) : 0;
            if (m_lastPercent.exchange(percent) != percent)
                QMetaObject::invokeMethod(this, [this, done, total] { emit progressed(done, total); }, Qt::QueuedConnection);
        };
        try {
            m_work(ctx);
        } catch (const AnalysisCancelled &) {
            outcome = Cancelled;
        }
        // Work that returns normally after 取消, without calling step(), still ends as cancelled, so
        // `done` never fills the grids.
        if (outcome == Completed && m_cancel.load())
            outcome = Cancelled;
    } catch (const DbError &e) {
        // A database error after 取消 counts as cancelled and shows no error box.
        outcome = m_cancel.load() ? Cancelled : Failed;
        message = e.message();
        statement = e.statement();
    } catch (const AnalysisCancelled &) {
        outcome = Cancelled;
    }
    // The outcome is copied into a queued call and handled on the thread the run belongs to.
    QMetaObject::invokeMethod(this, [this, outcome, message, statement] { finish(outcome, message, statement); },
                              Qt::QueuedConnection);
}

void AnalysisRun::finish(int outcome, const QString &message, const QString &statement)
{
    // Waits for the thread or the kept reader first; only then may the run be started again.
    wait();
    m_running = false;
    if (outcome == Completed)
        emit completed();
    else if (outcome == Cancelled)
        emit cancelled();
    else
        emit failed(message, statement);
    // ended comes after the outcome signal, whichever it was.
    emit ended();
}

void AnalysisRun::cancel()
{
    // Only sets the flag; the work stops at its next step().
    m_cancel = true;
}

bool AnalysisRun::isRunning() const
{
    return m_running;
}

void AnalysisRun::wait()
{
    if (m_kept) {
        // Blocks until the kept reader has finished the work; the reset keeps a second wait() from
        // blocking forever.
        m_kept->acquire();
        m_kept.reset();
    }
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// ---- the window ----

AnalysisWindow::AnalysisWindow(const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    // Modal; the run bar stays hidden until a run works.
    setModal(true);
    m_runBar = new QWidget(this);
    m_runLabel = new QLabel(QStringLiteral("正在统计…"), m_runBar);
    m_progress = new QProgressBar(m_runBar);
    m_progress->setRange(0, 100);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_runBar);
    m_cancel->setAutoDefault(false);
    auto *row = new QHBoxLayout(m_runBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_runLabel);
    row->addWidget(m_progress, 1);
    row->addWidget(m_cancel);
    m_runBar->setVisible(false);
    // 取消 only asks the run to stop: the bar stays until the run ends, and its button is disabled
    // so it is asked once.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_run)
            m_run->cancel();
        m_runLabel->setText(QStringLiteral("正在取消…"));
        m_cancel->setEnabled(false);
    });
}

AnalysisWindow::~AnalysisWindow()
{
    // The run is cancelled and waited for before the window goes, as it is the run's parent.
    if (m_run) {
        m_run->cancel();
        m_run->wait();
    }
}

bool AnalysisWindow::isRunning() const
{
    return m_run && m_run->isRunning();
}

void AnalysisWindow::setRunning(bool running)
{
    // Null entries in the list are skipped. Either way the bar starts again at 0 with its first
    // text.
    for (QWidget *w : std::as_const(m_runWidgets))
        if (w)
            w->setEnabled(!running);
    m_progress->setValue(0);
    m_runLabel->setText(QStringLiteral("正在统计…"));
    m_cancel->setEnabled(running);
    m_runBar->setVisible(running);
}

void AnalysisWindow::startRun(AnalysisWork work, std::function<void()> done, const QStringList &scratchTables,
                              std::function<void(const DbError &)> failed)
{
    // A start while a run works is ignored; a finished run is replaced and deleted later.
    if (isRunning())
        return;
    if (m_run)
        m_run->deleteLater();
    m_run = new AnalysisRun(std::move(work), scratchTables, this);
    connect(m_run, &AnalysisRun::progressed, this, [this](int done, int total) {
        // Percent of the run's own `done` and `total`, 0 when total is 0 or less.
        m_progress->setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
    });
    // `done` runs only for a completed run; cancelled and failed runs leave the grids as they
    // were.
    connect(m_run, &AnalysisRun::completed, this, [this, done] {
        setRunning(false);
        if (done)
            done();
    });
    connect(m_run, &AnalysisRun::cancelled, this, [this] { setRunning(false); });
    connect(m_run, &AnalysisRun::failed, this, [this, failed](const QString &message, const QString &statement) {
        setRunning(false);
        // The error is rebuilt from its message and statement for the handler or the error box.
        const DbError e(message, statement);
        if (failed)
            failed(e);
        else
            UiServices::instance().databaseError(this, e);
    });
    // Connected last; as ended follows the outcome signal, runEnded comes after the outcome's
    // handler.
    connect(m_run, &AnalysisRun::ended, this, &AnalysisWindow::runEnded);
    // The widgets are disabled before the work starts.
    setRunning(true);
    m_run->start();
}

void AnalysisWindow::printGrid(const QAbstractItemModel &model, const QString &titleLine, const QList<int> &hiddenColumns)
{
    GridReport::Options options;
    options.title = windowTitle();
    options.pageHeader = titleLine;
    options.hiddenColumns = hiddenColumns;
    GridReport::preview(this, model, options);
}

void AnalysisWindow::printTemplate(const QString &file, const ReportData &data)
{
    ReportTemplate t;
    QString error;
    // A template that cannot be loaded or written is reported with the loader's error, and nothing
    // is previewed.
    if (!t.loadOrCreate(file, Analysis::shippedTemplate(file), &error)) {
        UiServices::instance().information(this, QStringLiteral("报表模板有误，请用“设计”修改。\n") + error);
        return;
    }
    Report(t, data).preview(this, windowTitle());
}

void AnalysisWindow::designTemplate(const QString &file, const ReportData &data)
{
    ReportTemplate t;
    // Loaded or created first, then the designer opens on the file name with the shipped copy.
    t.loadOrCreate(file, Analysis::shippedTemplate(file));
    ReportDesigner designer(file, Analysis::shippedTemplate(file), data, this);
    designer.exec();
}

bool AnalysisWindow::exportGrid(QAbstractItemModel &model, const QVariantList &totals)
{
    return ExportGrid::exportGrid(this, model, totals);
}

void AnalysisWindow::reject()
{
    // Escape and the close button cancel a running run and wait for it before closing, blocking
    // the window until the work stops.
    if (m_run && m_run->isRunning()) {
        m_run->cancel();
        m_run->wait();
    }
    QDialog::reject();
}
