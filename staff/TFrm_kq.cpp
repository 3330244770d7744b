/*
 * The attendance window. It has a swipe box that stays disabled until both a half-day and a
 * direction are chosen, a list of swipes drawn from AttendanceLog through a DisplayProxy, a date
 * condition and printing. Every list is loaded through showList, which remembers the loader so
 * that a delete can repeat whichever list was shown. Each database step catches DbError and shows
 * it in a message. A swipe records a row, switches to today's list and clears the box for the next
 * card.
 */
#include "TFrm_kq.h"

#include "Database.h"
#include "DisplayProxy.h"
#include "EditWidgets.h"
#include "EnterKey.h"
#include "GridReport.h"
#include "LookupLists.h"
#include "UiServices.h"

#include <QCheckBox>
#include "DateBox.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

TFrm_kq::TFrm_kq(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("考勤机"));
    setModal(true);

    // Names come from the main window's employee list, read once per run.
    LookupLists &lookups = LookupLists::instance();
    // Loaded at most once for the process; later attendance windows reuse the names.
    if (!lookups.isLoaded())
        lookups.load(Database::con1());

    m_swipe = new QLineEdit(this);
    m_swipe->setObjectName(QStringLiteral("edtCard"));
    // Enabled only by choiceClicked, once both groups have a choice.
    m_swipe->setEnabled(false);
    auto *swipeRow = new QHBoxLayout;
    swipeRow->addWidget(new QLabel(QStringLiteral("刷卡处:"), this));
    swipeRow->addWidget(m_swipe, 1);

    auto *halfBox = new QGroupBox(QStringLiteral("请选择时间"), this);
    m_morning = new QRadioButton(QStringLiteral("上午"), halfBox);
    m_afternoon = new QRadioButton(QStringLiteral("下午"), halfBox);
    auto *halfLayout = new QHBoxLayout(halfBox);
    halfLayout->addWidget(m_morning);
    halfLayout->addWidget(m_afternoon);
    auto *directionBox = new QGroupBox(QStringLiteral("请选择出勤状态"), this);
    m_arrive = new QRadioButton(QStringLiteral("上班"), directionBox);
    m_leave = new QRadioButton(QStringLiteral("下班"), directionBox);
    auto *directionLayout = new QHBoxLayout(directionBox);
    directionLayout->addWidget(m_arrive);
    directionLayout->addWidget(m_leave);
    // The pairs sit in two group boxes, so each pair is exclusive on its own, and a click in
    // either group may complete the choice.
    for (QRadioButton *r : {m_morning, m_afternoon, m_arrive, m_leave})
        connect(r, &QRadioButton::clicked, this, &TFrm_kq::choiceClicked);
    auto *choices = new QHBoxLayout;
    choices->addWidget(halfBox);
    choices->addWidget(directionBox);

    m_shown = new DisplayProxy(this);
    m_shown->setSourceModel(m_log.model());
    m_shown->setFormatter(AttendanceLog::DateColumn, DisplayProxy::dateOnly);
    // The list shows the employee's name while the model keeps the number.
    m_shown->setFormatter(AttendanceLog::EmployeeColumn,
                          [](const QVariant &number) -> QVariant { return LookupLists::instance().employeeName(number); });
    auto *listBox = new QGroupBox(QStringLiteral("刷卡记录"), this);
    m_list = new QTableView(listBox);
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->setModel(m_shown);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // id is left out of the shown columns; deleteSelected still reads it from the model.
    setListColumns(m_list, {AttendanceLog::DateColumn, AttendanceLog::EmployeeColumn, AttendanceLog::TimeColumn,
                            AttendanceLog::DirectionColumn, AttendanceLog::HalfColumn});
    m_menu = new QMenu(this);
    // The context menu's only action acts on the current row.
    m_delete = m_menu->addAction(QStringLiteral("删除"), this, &TFrm_kq::deleteSelected);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_menu->popup(m_list->viewport()->mapToGlobal(at)); });
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->addWidget(m_list);

    auto *conditionBox = new QGroupBox(QStringLiteral("条件"), this);
    m_range = new QCheckBox(QStringLiteral("按日期"), conditionBox);
    m_first = new DateBox(conditionBox);
    m_last = new DateBox(conditionBox);
    m_search = new QPushButton(QStringLiteral("查询"), conditionBox);
    connect(m_search, &QPushButton::clicked, this, &TFrm_kq::search);
    auto *conditionLayout = new QHBoxLayout(conditionBox);
    conditionLayout->addWidget(m_range);
    conditionLayout->addWidget(m_first);
    conditionLayout->addWidget(new QLabel(QStringLiteral("至"), conditionBox));
    conditionLayout->addWidget(m_last);
    conditionLayout->addWidget(m_search);

    m_print = new QPushButton(QStringLiteral("打印"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    connect(m_print, &QPushButton::clicked, this, &TFrm_kq::print);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(m_close);

    auto *main = new QVBoxLayout(this);
    main->addLayout(swipeRow);
    main->addLayout(choices);
    main->addWidget(listBox, 1);
    main->addWidget(conditionBox);
    main->addLayout(buttons);

    // Enter types into the swipe box only; it must not press a default button.
    connect(m_swipe, &QLineEdit::returnPressed, this, &TFrm_kq::swipe);
    EnterKey::doesJob(m_swipe);
    for (QPushButton *b : {m_search, m_print, m_close})
        b->setAutoDefault(false);

    // Taken from the log's clock, so the date boxes agree with the day showToday filters on.
    const QDate today = m_log.now().date();
    m_first->setDate(today);
    m_last->setDate(today);
    showList([this] { m_log.showToday(); });
    resize(620, 520);
}

void TFrm_kq::choiceClicked()
{
    // Only ever enables the box. Once a radio button in each group is checked, clicking cannot
    // clear it, so the box stays enabled.
    if ((m_morning->isChecked() || m_afternoon->isChecked()) && (m_arrive->isChecked() || m_leave->isChecked())) {
        m_swipe->setEnabled(true);
        m_swipe->setFocus();
    }
}

void TFrm_kq::showList(std::function<void()> list)
{
    // Stored before it runs, so even a list that failed to load is the one a later delete repeats.
    m_currentList = std::move(list);
    try {
        m_currentList();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_kq::swipe()
{
    // Enter pressed before both choices are made records nothing.
    if (!m_swipe->isEnabled())
        return;
    try {
        // An unchecked 上午 means 下午 and an unchecked 上班 means 下班. The box is enabled only after one
        // button of each pair is checked.
        m_log.record(m_swipe->text(), m_morning->isChecked(), m_arrive->isChecked());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        // On failure the card text stays in the box and the list is not reloaded.
        return;
    }
    // After a swipe the list goes back to today, whatever list was shown before.
    showList([this] { m_log.showToday(); });
    m_swipe->clear();
    m_swipe->setFocus();
}

void TFrm_kq::search()
{
    if (m_range->isChecked()) {
        const QDate first = m_first->date(), last = m_last->date();
        // Checked only when 按日期 is ticked; otherwise the whole log is listed and the dates are
        // ignored. Focus goes to the first invalid box, so if both are invalid the first box gets
        // it.
        if (!first.isValid() || !last.isValid()) {
            UiServices::instance().information(this, QStringLiteral("请输入查询的起止日期！"));
            (first.isValid() ? m_last : m_first)->setFocus();
            return;
        }
        // The dates are captured by value, so editing the boxes later does not change the list
        // that a delete repeats.
        showList([this, first, last] { m_log.showRange(first, last); });
    } else {
        showList([this] { m_log.showAll(); });
    }
}

void TFrm_kq::deleteSelected()
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    // The row's hidden id column identifies the swipe to delete.
    const QVariant id = m_log.model()->record(current.row()).value(QStringLiteral("id"));
    try {
        m_log.remove(id);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    // Repeats the list that was showing (today, a range or all), so the deleted row disappears
    // without changing the view.
    showList(m_currentList);
}

void TFrm_kq::print()
{
    // Prints what the proxy shows, with names and formatted dates, leaving out the id column.
    GridReport::preview(this, *m_shown,
                        {QStringLiteral("员工考勤"), QStringLiteral("员 工 考 勤"), {AttendanceLog::IdColumn}});
}
