#pragma once

// What every analysis window shares: whole-day periods and typed months, the
// plain-number display of money and counts, a run that computes a table on
// its own read-only connection off the window thread (progress, 取消, the
// window keeps answering), and printing and export of what the window shows.
//
// A record class computes a view from an AnalysisContext and knows nothing of
// windows; a test calls it directly on con1:
//
//     struct SalesTable { QList<QStringList> rows; };
//     SalesTable SalesAnalysis::compute(AnalysisContext &ctx, const AnalysisPeriod &period)
//     {
//         SalesTable t;
//         const QList<QDate> days = period.days();
//         for (int i = 0; i < days.size(); ++i) {
//             ctx.step(i, int(days.size()));         // progress; throws AnalysisCancelled after 取消
//             const auto r = ctx.db().first("select sum(Chtl_MoneyFact) from T_ChargeTotal "
//                                           "where Chtl_Date between :a and :b",
//                                           {{"a", AnalysisPeriod::dayStart(days[i])},
//                                            {"b", AnalysisPeriod::dayEnd(days[i])}});
//             t.rows << QStringList{DateText::date(days[i]), Analysis::plain(r->value(0))};
//         }
//         return t;
//     }
//
//     AnalysisContext ctx(Database::con1());    // in a test: on con1, on the test's thread
//
// The window derives from AnalysisWindow (a modal dialog, built when its
// command runs and destroyed on close; the opener is Analysis::openModal):
//
//     class TFrm_xs : public AnalysisWindow {
//         TFrm_xs(QWidget *parent) : AnalysisWindow(QStringLiteral("销售分析"), parent) {
//             ... boxes, buttons; m_grid = Analysis::makeGrid(this, &m_model);
//             layout->addWidget(runBar());
//             setRunButtons({m_ok, m_print});
//             connect(m_ok, &QPushButton::clicked, this, &TFrm_xs::run);
//         }
//         void run() {
//             const AnalysisPeriod period{m_from->date(), m_to->date()};
//             auto table = std::make_shared<SalesTable>();
//             startRun([=](AnalysisContext &ctx) { *table = SalesAnalysis::compute(ctx, period); },
//                      [=] { Analysis::fillCells(m_model, table->rows); }); // on the window thread, when it completed
//         }
//         void print() { printGrid(m_model, QStringLiteral("时间: ...")); }   // a grid report with its title line
//         // or a template of the report folder, shipped in report/ (see analyses/CMakeLists.txt):
//         //   printTemplate("xsfx.txt", Analysis::crossTable(cells, {{"Memo3", ...}}));
//         void exportIt() { exportGrid(m_model); }
//     };
//
// Work that fails with a DbError is reported through UiServices (or through
// the handler given to startRun); a cancelled run reports nothing and leaves
// the grids as they were. Closing the window cancels a run and waits for it.
// Tests wait for AnalysisWindow::runEnded.
//
// Scratch tables (T_LSYJ, T_WZYJ) are private to a run: startRun names them
// and the run's connection gets temporary tables of the same names and
// columns, which hide the shared ones from its statements; two desks running
// at once never see each other's rows, and the rows go with the connection.

#include "DbSettings.h"
#include "SqlParams.h"
#include "Money.h"
#include "Report.h"

#include <QDate>
#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QLabel;
class QProgressBar;
class QStandardItemModel;
class QComboBox;
class QTableView;
class QPushButton;
class QSemaphore;
class QThread;
class QWidget;

// A period of whole days, both ends included. Passed to statements as the
// texts "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd 23:59:59".
struct AnalysisPeriod
{
    QDate from;
    QDate to;

    static QString dayStart(const QDate &d);
    static QString dayEnd(const QDate &d);
    QString fromBound() const { return dayStart(from); }
    QString toBound() const { return dayEnd(to); }
    // Every day from `from` to `to`; empty when the period is reversed.
    QList<QDate> days() const;
    // "2012-06-01 至 2012-06-30", as titles print it.
    QString text() const;
};

// A month as staff type it into the year and month boxes. Its text is the
// year, "-" and the month as typed ("2012-6", and "2012-06" when typed so,
// which then finds no target of "2012-6").
struct AnalysisMonth
{
    QString yearText;
    QString monthText;
    int year = 0;
    int month = 0;

    // Reads the two boxes; nullopt unless they form the first day of a month.
    static std::optional<AnalysisMonth> typed(const QString &yearText, const QString &monthText);
    // A month from numbers (its text without a leading zero).
    static AnalysisMonth of(int year, int month);

    QString text() const { return yearText + QLatin1Char('-') + monthText; }
    // The month before: December of the year before for January.
    AnalysisMonth previous() const;
    // The month's days as a period, for statements that bound dates.
    AnalysisPeriod period() const;
};

// A result list as a record class hands it to its window: captions, rows of
// values, and the columns whose sums the footer shows.
struct AnalysisTable
{
    QStringList captions;
    QList<QVariantList> rows;
    QList<int> summed;
    // The footer's sum of a column, in cents.
    Money::Cents sum(int column) const;
};

// What a result grid shows: texts laid out once per run (the whole table is
// handed over in one reset, so a year of rows costs the window thread one
// layout, not one per row).
class AnalysisModel : public QAbstractTableModel
{
public:
    struct Row
    {
        QStringList cells;
        QList<bool> right; // right-aligned cells (figures)
        bool bold = false; // footers
    };
    void setRows(const QStringList &headers, const QList<Row> &rows);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_headers.size()); }
    // The footer rows (totals, counts, averages) closing the table.
    int footerRows() const;
    // Figures also answer ExportGrid::NumberRole with their value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;

private:
    QStringList m_headers;
    QList<Row> m_rows;
};

class Dialect;

namespace Analysis {

// The message when the year and month boxes do not form a month.
QString incompleteMonthMessage(); // "请将年份于月份信息填写完整!"

// Money as the windows show and print it: to the cent, always two decimals
// ("3000.00", "0.00" for an empty aggregate); counts as whole numbers.
QString plain(Money::Cents c);
inline QString plain(const QVariant &value) { return plain(Money::cents(value)); }
inline QString count(qint64 n) { return QString::number(n); }
// total ÷ count to the cent (half away from zero), "无意义" when nothing was counted.
QString average(Money::Cents total, qint64 count);
// The value a figure cell exports as a number (a spreadsheet sums it), from
// the text the grid shows; invalid when the text is no plain number.
QVariant figureValue(const QString &text);

// The employee drop-down: every name of T_Employee in table order, and the
// number of the first employee of a name (empty when none).
QStringList employeeNames(Database &db);
QString employeeIdOf(Database &db, const QString &name);
// Fills an employee drop-down with every name, none chosen yet, without
// telling its listeners.
void listEmployees(QComboBox *box);

// The store-front staff: employees whose job is the job kind "门市", in table order.
struct Employee
{
    QString id;
    QString name;
};
QList<Employee> storeFrontEmployees(Database &db);

// A grid's cells for a template's cross table: one report row per grid row,
// its cells under the column keys "1", "2", ... (row key: the row's place).
ReportData crossTable(const QList<QStringList> &cells, const QVariantMap &fields = {});

// Read-only result grids. A table shows its captions as the header and, when
// it sums columns, a last row "合计" with the sums (printed and exported with
// the rest). Cells (a grid whose first row is its header, as the order view
// and the store view lay them out) show that row as the header.
// FitContents: each column as wide as what it shows; Stretch: the columns
// share the grid's width (the fixed tables of the day-by-day views).
enum class Widths { FitContents, Stretch };
QTableView *makeGrid(QWidget *parent, QAbstractItemModel *model, Widths widths = Widths::FitContents);
// The grid with its footer rows (an AnalysisModel's totals, counts and
// averages) pinned under it in a strip of their own: they stay in view
// however long the list is, under the columns they belong to. Returns the
// widget to lay out in the grid's place; footerView() finds the strip.
QWidget *withPinnedFooter(QTableView *grid, AnalysisModel *model);
QTableView *footerView(QTableView *grid);
// A button that Enter never presses by default.
QPushButton *button(const QString &text, QWidget *parent);

// The day a date-time counts for, when it lies within that day's bounds
// ("D 00:00:00" to "D 23:59:59"); invalid otherwise.
QDate dayOf(const QVariant &value);
// A registration date (no time of day) is the day it equals; a date with a
// time of day equals no day.
QDate registrationDay(const QVariant &value);
void fillTable(AnalysisModel &model, const AnalysisTable &table);
void fillCells(AnalysisModel &model, const QList<QStringList> &cells, int headerRows = 1);

// "CREATE TEMP TABLE" statements for scratch tables of the schema, on a dialect.
QStringList scratchStatements(const Dialect &dialect, const QStringList &tables);

} // namespace Analysis

// Thrown by AnalysisContext::step once the run was cancelled.
struct AnalysisCancelled
{
};

// What a record class computes with: the run's connection, its progress and
// whether 取消 was pressed. On con1 (tests) nothing is reported.
class AnalysisContext
{
public:
    // A context on a connection of the caller's thread. Scratch tables named
    // here are created as temporary tables on it (once per connection).
    explicit AnalysisContext(Database &db, const QStringList &scratchTables = {});

    Database &db() const { return m_db; }
    bool cancelled() const;
    // Reports `done` of `total` and throws AnalysisCancelled after 取消.
    void step(int done, int total);

private:
    friend class AnalysisRun;
    Database &m_db;
    std::atomic_bool *m_cancel = nullptr;
    std::function<void(int, int)> m_progress;
};

using AnalysisWork = std::function<void(AnalysisContext &ctx)>;

// One run of an analysis on a thread of its own, on a read-only connection to
// the database con1 is open on. Signals arrive on the thread that created it.
class AnalysisRun : public QObject
{
    Q_OBJECT

public:
    AnalysisRun(AnalysisWork work, const QStringList &scratchTables = {}, QObject *parent = nullptr);
    ~AnalysisRun() override; // cancels and waits

    void start();
    void cancel();
    bool isRunning() const;
    // Blocks until the thread ended (used when a window closes).
    void wait();

signals:
    void progressed(int done, int total);
    void completed();
    void failed(const QString &message, const QString &statement);
    void cancelled();
    // After any of the three above.
    void ended();

private:
    // The work itself, on the thread that runs it; ends by handing the
    // outcome to finish() on the run's own thread.
    void execute(bool ownConnection, const QStringList &setUp, const DbError *openFailure);
    void finish(int outcome, const QString &message, const QString &statement);

    AnalysisWork m_work;
    QStringList m_scratch;
    DbSettings m_settings;
    std::atomic_bool m_cancel{false};
    std::atomic_int m_lastPercent{-1};
    QThread *m_thread = nullptr;          // a run with scratch tables: a thread and connection of its own
    std::shared_ptr<QSemaphore> m_kept;   // a run on the kept reader: released when its work ended
    bool m_running = false;
};

// The base of every analysis window: a modal dialog with its run bar.
class AnalysisWindow : public QDialog
{
    Q_OBJECT

public:
    AnalysisWindow(const QString &caption, QWidget *parent);
    ~AnalysisWindow() override;

    bool isRunning() const;
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    // A run finished (its `done` ran), failed (reported) or was cancelled.
    void runEnded();

protected:
    // The progress bar and its 取消 button; the window places it in its
    // layout. It shows only while a run works.
    QWidget *runBar() const { return m_runBar; }
    // Buttons and boxes that wait while a run works.
    void setRunButtons(const QList<QWidget *> &widgets) { m_runWidgets = widgets; }

    // Runs `work` off the window thread; `done` runs on the window thread when
    // it completed. `failed` (when given) replaces the database-error box.
    void startRun(AnalysisWork work, std::function<void()> done, const QStringList &scratchTables = {},
                  std::function<void(const DbError &)> failed = {});

    // A grid report of a model with its title line (the preview's title is the window's caption).
    void printGrid(const QAbstractItemModel &model, const QString &titleLine, const QList<int> &hiddenColumns = {});
    // A template of the "report" folder (written there from the program's own
    // copy, ":/report/<file>", when the studio has none), filled and previewed.
    void printTemplate(const QString &file, const ReportData &data);
    // Opens the report designer on that template.
    void designTemplate(const QString &file, const ReportData &data);
    // The grid export; `totals` (a footer the grid shows outside its model)
    // is written as the last row.
    bool exportGrid(QAbstractItemModel &model, const QVariantList &totals = {});

    void reject() override;

private:
    void setRunning(bool running);

    QWidget *m_runBar;
    QProgressBar *m_progress;
    QLabel *m_runLabel;
    QPushButton *m_cancel;
    QList<QWidget *> m_runWidgets;
    AnalysisRun *m_run = nullptr;
};

namespace Analysis {

// The program's own copy of a shipped template (":/report/<file>"), empty when none.
QString shippedTemplate(const QString &file);

void reportOpenFailure(QWidget *parent, const DbError &e);

// Builds the window, shows it modally and destroys it; a database failure
// while it opens is shown and the command stops.
template<typename Window>
void openModal(QWidget *parent)
{
    std::unique_ptr<Window> window;
    try {
        window = std::make_unique<Window>(parent);
    } catch (const DbError &e) {
        reportOpenFailure(parent, e);
        return;
    }
    window->exec();
}

} // namespace Analysis
