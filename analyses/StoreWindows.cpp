/*
 * The store-front performance windows: a modal dialog for a month's targets, a day-by-day view of
 * one employee, and two month windows that share the year and month boxes. The targets dialog
 * keeps each row's values as read in its first cell under RowAsRead. When a row is left, or on 保存,
 * it sends only the cells that differ from that copy, then folds them into the copy. Each analysis
 * window passes two callables to startRun that share one result through a shared_ptr: the first
 * fills the result, the second puts it on screen. The name, period or month are recorded only in
 * the second, so reports describe what is shown.
 */
#include "StoreWindows.h"
#include "Database.h"

#include "DateBox.h"
#include "DateText.h"
#include "LinkLabel.h"
#include "UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A centred bold heading at one and a half times the label's own point size, e.g. 10pt becomes
// 15pt.
QLabel *title(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Asks the database while the wait cursor shows.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Restoring in the destructor puts the cursor back on every way out of the scope, including a
    // DbError thrown from the read.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The role on a row's id cell that holds the whole row as read (column -> value); postRow compares
// cells against it and saveTarget needs it to detect another desk's change.
const int RowAsRead = Qt::UserRole + 1;

// The rise table's bands over each pair of columns: 目标金额 上月 / 本月, ...
void bandHeaders(AnalysisModel &model)
{
    const QStringList bands = StorePerformance::riseBands();
    const QStringList captions = StorePerformance::riseCaptions();
    // Column 0 takes band 0, and columns c and c+1 from 1 on share band (c+1)/2: columns 1 and 2
    // get band 1, column 3 gets (3+1)/2 = 2. The loop stops at the shorter of the model's columns
    // and the captions.
    for (int c = 0; c < model.columnCount() && c < captions.size(); ++c)
        model.setHeaderData(c, Qt::Horizontal, bands.value(c == 0 ? 0 : (c + 1) / 2) + QLatin1Char('\n') + captions.at(c));
}

} // namespace

// ---- targets ----

TFrm_msmbsd::TFrm_msmbsd(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("门市部全体业绩目标设定"));
    setModal(true);
    m_month = new QComboBox(this);
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(QString::number(m));
    // No month is chosen at first, so the showMonth call below only lays the captions, and create,
    // delete and save do nothing until a month is picked.
    m_month->setCurrentIndex(-1);
    m_month->setMinimumWidth(70);
    m_create = new LinkLabel(QStringLiteral("创建"), this);
    m_delete = new LinkLabel(QStringLiteral("删除"), this);
    m_save = new LinkLabel(QStringLiteral("保存"), this);
    m_grid = new QTableView(this);
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *close = Analysis::button(QStringLiteral("关闭"), this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("月份"), this));
    bar->addWidget(m_month);
    bar->addSpacing(24);
    bar->addWidget(m_create);
    bar->addSpacing(12);
    bar->addWidget(m_delete);
    bar->addSpacing(12);
    bar->addWidget(m_save);
    bar->addStretch(1);
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title(QStringLiteral("门市部全体业绩目标设定统计表"), this));
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    resize(1200, 520);

    // Every change of month rereads the grid from the database and drops any unsaved edits.
    connect(m_month, &QComboBox::currentIndexChanged, this, &TFrm_msmbsd::showMonth);
    connect(m_create, &LinkLabel::clicked, this, &TFrm_msmbsd::create);
    connect(m_delete, &LinkLabel::clicked, this, &TFrm_msmbsd::remove);
    connect(m_save, &LinkLabel::clicked, this, &TFrm_msmbsd::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &previous) {
                // Leaving a row saves it; on the first selection there is no previous row. postRow
                // checks the row number itself.
                if (previous.isValid())
                    postRow(previous.row());
            });
    showMonth();
}

QString TFrm_msmbsd::monthText() const
{
    // The combo holds 1 to 12, so toInt always gives a month; targetMonth places it in the current
    // calendar year.
    return StorePerformance::targetMonth(m_month->currentText().toInt());
}

void TFrm_msmbsd::showMonth()
{
    // clear also removes the headers and columns, so the captions are laid again each time.
    m_model.clear();
    m_model.setHorizontalHeaderLabels(StorePerformance::targetCaptions());
    m_grid->setColumnHidden(0, true);
    // With no month chosen the grid keeps only the captions.
    if (m_month->currentIndex() < 0)
        return;
    try {
        WaitCursor wait;
        const QStringList cols = StorePerformance::targetColumns();
        for (const QVariantMap &row : StorePerformance::targets(Database::con1(), monthText())) {
            QList<QStandardItem *> items;
            for (const QString &c : cols)
                items << new QStandardItem(row.value(c).toString());
            // The id cell carries the row as read and cannot be edited, so the comparison copy
            // stays with its row.
            items.first()->setData(row, RowAsRead);
            items.first()->setEditable(false);
            m_model.appendRow(items);
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    m_grid->setColumnHidden(0, true);
}

void TFrm_msmbsd::create()
{
    if (m_month->currentIndex() < 0)
        return;
    UiServices &ui = UiServices::instance();
    try {
        // AlreadyThere leaves the grid as it is; the month's rows are already on screen if it was
        // selected.
        if (StorePerformance::createTargets(Database::con1(), monthText()) == StorePerformance::CreateResult::AlreadyThere) {
            ui.information(this, StorePerformance::alreadyThereMessage(), UiServices::captionInfo());
            return;
        }
    } catch (const DbError &) {
        // A failed create shows a general message, not the database error, and the month is still
        // reloaded below to show whatever rows exist.
        ui.information(this, StorePerformance::createFailedMessage(), UiServices::captionInfo());
    }
    showMonth();
}

void TFrm_msmbsd::remove()
{
    if (m_month->currentIndex() < 0)
        return;
    try {
        // The month's rows are deleted and the grid reloaded, so on error it shows what is still
        // there.
        StorePerformance::deleteTargets(Database::con1(), monthText());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    showMonth();
}

void TFrm_msmbsd::save()
{
    // What the editor holds is taken into the cell first.
    if (QWidget *editor = m_grid->focusWidget(); editor && editor != m_grid)
        m_grid->setFocus();
    const QModelIndex current = m_grid->currentIndex();
    // Only the current row is written here; other rows were written when they were left.
    if (current.isValid())
        postRow(current.row());
}

// Writes the cells of a row that differ from what was read.
void TFrm_msmbsd::postRow(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    QVariantMap asRead = m_model.item(row, 0)->data(RowAsRead).toMap();
    const QStringList cols = StorePerformance::targetColumns();
    QVariantMap edited;
    // Column 0 is the hidden id, so comparison starts at 1. Example: read mb_ds "10", typed "12"
    // gives edited {mb_ds: "12"}.
    for (int c = 1; c < cols.size(); ++c) {
        const QString text = m_model.item(row, c)->text();
        if (text != asRead.value(cols.at(c)).toString())
            edited.insert(cols.at(c), text);
    }
    if (edited.isEmpty())
        return;
    try {
        StorePerformance::saveTarget(asRead, edited);
        for (auto it = edited.cbegin(); it != edited.cend(); ++it)
            asRead.insert(it.key(), it.value());
        m_model.item(row, 0)->setData(asRead, RowAsRead);
    } catch (const RowConflict &e) {
        UiServices::instance().information(this, e.message());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

// ---- one employee day by day ----

TFrm_msyj::TFrm_msyj(QWidget *parent)
    : AnalysisWindow(QStringLiteral("门市业绩查看"), parent)
{
    m_employee = new QComboBox(this);
    m_employee->setMinimumWidth(140);
    m_usePeriod = new QCheckBox(QStringLiteral("选择时间段"), this);
    m_from = new DateBox(this);
    m_to = new DateBox(this);
    m_run = Analysis::button(QStringLiteral("确定"), this);
    m_print = Analysis::button(QStringLiteral("打印"), this);
    m_design = Analysis::button(QStringLiteral("设计"), this);
    m_grid = Analysis::makeGrid(this, &m_model, Analysis::Widths::Stretch);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("选择门市人员"), this));
    bar->addWidget(m_employee);
    bar->addSpacing(16);
    bar->addWidget(m_usePeriod);
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("到"), this));
    bar->addWidget(m_to);
    bar->addSpacing(16);
    bar->addWidget(m_run);
    bar->addWidget(m_print);
    bar->addWidget(m_design);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(runBar());
    // The selector, period box and dates are passed with the buttons, together with the run
    // buttons.
    setRunButtons({m_run, m_print, m_design, m_employee, m_usePeriod, m_from, m_to});
    resize(1000, 620);

    Analysis::listEmployees(m_employee);
    m_from->setValue(QDate::currentDate());
    m_to->setValue(QDate::currentDate());
    // The two header rows are shown before any run.
    m_cells << StorePerformance::storeHeader(0) << StorePerformance::storeHeader(1);
    Analysis::fillCells(m_model, m_cells, 2);

    connect(m_employee, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        // run uses the id last looked up here; a failed lookup leaves the previous id in place.
        try {
            m_employeeId = Analysis::employeeIdOf(Database::con1(), name);
        } catch (const DbError &e) {
            UiServices::instance().databaseError(this, e);
        }
    });
    connect(m_run, &QPushButton::clicked, this, &TFrm_msyj::run);
    connect(m_print, &QPushButton::clicked, this, &TFrm_msyj::print);
    connect(m_design, &QPushButton::clicked, this, &TFrm_msyj::design);
}

void TFrm_msyj::run()
{
    const bool usePeriod = m_usePeriod->isChecked();
    // With the period box unticked, the period runs from the from-date to itself, so only that day
    // is read.
    const AnalysisPeriod period{m_from->date(), usePeriod ? m_to->date() : m_from->date()};
    const QString id = m_employeeId;
    const QString name = m_employee->currentText();
    // Both callables capture this pointer by value and share one StoreView: the first fills it,
    // the second copies it into the window.
    auto view = std::make_shared<StorePerformance::StoreView>();
    startRun([=](AnalysisContext &ctx) { *view = StorePerformance::storeView(ctx, id, period); },
             [=] {
                 m_cells = view->cells;
                 m_shownName = name;
                 // The period is kept only when ticked, so the report's time line (Memo4) appears
                 // only then.
                 m_shownPeriod = usePeriod ? std::optional<AnalysisPeriod>(period) : std::nullopt;
                 Analysis::fillCells(m_model, m_cells, 2);
             });
}

ReportData TFrm_msyj::reportData() const
{
    // Before any run the report takes the name from the selector.
    QVariantMap fields{{"Memo3", QStringLiteral("门市人员:") + (m_shownName.isEmpty() ? m_employee->currentText() : m_shownName)}};
    if (m_shownPeriod)
        fields.insert("Memo4", QStringLiteral("时间: ") + m_shownPeriod->text());
    return Analysis::crossTable(m_cells, fields);
}

void TFrm_msyj::print()
{
    printTemplate(QStringLiteral("msyjck.txt"), reportData());
}

void TFrm_msyj::design()
{
    // Designing uses the same template and data as printing.
    designTemplate(QStringLiteral("msyjck.txt"), reportData());
}

// ---- the month boxes ----

MonthBoxes::MonthBoxes(QWidget *parent)
{
    // This accepts partial text such as an empty box, "-", "." or "3.", so typing is never
    // blocked; AnalysisMonth::typed decides whether the pair is a month.
    static const QRegularExpression typed(QStringLiteral(R"(^[+-]?\d*\.?\d*$)"));
    // The edits are parented to the given widget, which deletes them; each validator is parented
    // to its edit.
    year = new QLineEdit(parent);
    month = new QLineEdit(parent);
    for (QLineEdit *e : {year, month}) {
        e->setValidator(new QRegularExpressionValidator(typed, e));
        e->setMaximumWidth(70);
    }
}

std::optional<AnalysisMonth> MonthBoxes::typed(QWidget *parent) const
{
    const auto m = AnalysisMonth::typed(year->text(), month->text());
    // On incomplete input the user is told here, and the caller gets nullopt.
    if (!m)
        UiServices::instance().information(parent, Analysis::incompleteMonthMessage(), UiServices::captionInfo());
    return m;
}

// ---- the month windows ----

MonthWindow::MonthWindow(const QString &caption, const QString &heading, QWidget *parent)
    : AnalysisWindow(caption, parent), m_boxes(this)
{
    m_run = new LinkLabel(QStringLiteral("开始统计"), this);
    m_print = new LinkLabel(QStringLiteral("打 印"), this);
    m_grid = Analysis::makeGrid(this, &m_model, Analysis::Widths::Stretch);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(m_boxes.year);
    bar->addWidget(new QLabel(QStringLiteral("年"), this));
    bar->addWidget(m_boxes.month);
    bar->addWidget(new QLabel(QStringLiteral("月"), this));
    bar->addSpacing(24);
    bar->addWidget(m_run);
    bar->addSpacing(12);
    bar->addWidget(m_print);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title(heading, this));
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(runBar());
    setRunButtons({m_run, m_print, m_boxes.year, m_boxes.month});
    connect(m_run, &LinkLabel::clicked, this, &MonthWindow::run);
    connect(m_print, &LinkLabel::clicked, this, [this] { print(); });
}

void MonthWindow::run()
{
    // Nothing is computed unless both boxes form a month.
    if (const auto month = m_boxes.typed(this))
        compute(*month);
}

AnalysisMonth MonthWindow::shownMonth() const
{
    // m_shown's year stays zero until a run has finished. Before that, the report uses the boxes'
    // texts as typed, with zero numbers.
    return m_shown.year ? m_shown : AnalysisMonth{m_boxes.year->text(), m_boxes.month->text(), 0, 0};
}

// ---- the month summary ----

TFrm_msyjhz::TFrm_msyjhz(QWidget *parent)
    : MonthWindow(QStringLiteral("门市业绩汇总表"), QStringLiteral("门 市 业 绩 汇 总 表 "), parent)
{
    m_cells << StorePerformance::summaryHeader();
    Analysis::fillCells(m_model, m_cells);
    resize(960, 560);
}

void TFrm_msyjhz::compute(const AnalysisMonth &m)
{
    auto summary = std::make_shared<StorePerformance::Summary>();
    startRun([=](AnalysisContext &ctx) { *summary = StorePerformance::summary(ctx, m); },
             [=] {
                 m_cells = summary->cells;
                 // The month is recorded with the cells, so the report's Memo9 line matches the
                 // rows on screen.
                 m_shown = m;
                 Analysis::fillCells(m_model, m_cells);
             });
}

ReportData TFrm_msyjhz::reportData() const
{
    const AnalysisMonth m = shownMonth();
    // The month line is made from the shown month's texts: year text, 年, month text, 月.
    return Analysis::crossTable(m_cells, {{"Memo9", m.yearText + QStringLiteral("年") + m.monthText + QStringLiteral("月")}});
}

void TFrm_msyjhz::print()
{
    printTemplate(QStringLiteral("msyjhz.txt"), reportData());
}

// ---- the rise table ----

TFrm_yjsfb::TFrm_yjsfb(QWidget *parent)
    : MonthWindow(QStringLiteral("业绩升幅表"), QStringLiteral("门 市 业 绩 升 幅 表"), parent)
{
    AnalysisTable empty;
    // The grid shows only the banded captions before any run.
    empty.captions = StorePerformance::riseCaptions();
    Analysis::fillTable(m_model, empty);
    bandHeaders(m_model);
    resize(1240, 560);
}

void TFrm_yjsfb::compute(const AnalysisMonth &m)
{
    auto rise = std::make_shared<StorePerformance::Rise>();
    startRun([=](AnalysisContext &ctx) { *rise = StorePerformance::rise(ctx, m); },
             [=] {
                 m_shown = m;
                 Analysis::fillTable(m_model, rise->table);
                 // The bands are laid again after each fill so they sit over the new columns.
                 bandHeaders(m_model);
             });
}

void TFrm_yjsfb::print()
{
    // The title names the month last computed, or the typed month before any run.
    printGrid(m_model, StorePerformance::riseTitle(shownMonth()));
}
