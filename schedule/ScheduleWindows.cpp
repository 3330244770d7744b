/*
 * The windows around an order's shooting schedule: the arrangement dialog shows one section per
 * service, lets the user edit it and hands it to ScheduleArrangement to save, add or delete.
 * Around it sit a day list of every order's entries grouped by service area, a details dialog
 * showing that same day model, the "摄控添加" order picker that opens the arrangement dialog, and the
 * "摄控表" period table grouped by service. TfrmArrange keeps a snapshot of the sections and area as
 * last loaded (markSaved), so closing or cancelling asks before typed values are dropped. Its
 * state (Normal, Insert, Modify) decides whether a save adds or saves. A saved or unchanged save,
 * a delete and a completed cancel all end in loadEntries, so the sections show what is stored.
 * registerScheduleWindows makes the three dialogs reachable by name through WindowRegistry.
 */
#include "ScheduleWindows.h"

#include "DateBox.h"
#include "DateText.h"
#include "Database.h"
#include "DbError.h"
#include "LinkLabel.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using SA = ScheduleArrangement;

namespace {

QString captionArrange() { return QStringLiteral("服务安排"); }

// Maps each trimmed Empe_ID to Empe_Name with one query, so a list can show a name for a stored
// staff id; an id not in T_Employee looks up as an empty name.
QHash<QString, QString> employeeNames()
{
    QHash<QString, QString> names;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("select Empe_ID,Empe_Name from T_Employee")))
        names.insert(r.value(0).toString().trimmed(), r.value(1).toString());
    return names;
}

// Maps Pkar_ID to Pkar_Name; an area id not in T_PrinkArea gives an empty name, which fill shows
// as "(无服务区)".
QHash<int, QString> areaNames()
{
    QHash<int, QString> names;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("select Pkar_ID,Pkar_Name from T_PrinkArea")))
        names.insert(r.value(0).toInt(), r.value(1).toString());
    return names;
}

// A read-only tree with whole-row selection whose top-level items are group rows; the day list,
// the details dialog and the 摄控表 all use it.
QTreeView *makeGrid(QWidget *parent)
{
    auto *g = new QTreeView(parent);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setRootIsDecorated(true);
    g->setAlternatingRowColors(true);
    return g;
}

QString timeText(const QDateTime &dt)
{
    // Only the time is shown because the day list covers one day; an invalid start or end gives an
    // empty cell.
    return dt.isValid() ? dt.time().toString(QStringLiteral("HH:mm:ss")) : QString();
}

// The prompt of "相关摄控" when the section has no date yet.
QString askForDate(SA::Service s)
{
    switch (s) {
    case SA::Indoor: return QStringLiteral("请选择一个内景拍摄时间");
    case SA::Outdoor: return QStringLiteral("请选择一个外景拍摄时间");
    case SA::Selection: return QStringLiteral("请选择一个选片时间");
    case SA::Production: return QStringLiteral("请选择一个制作时间");
    case SA::PickUp: return QStringLiteral("请选择一个取片时间");
    case SA::BridalMakeup: return QStringLiteral("请选择一个新娘妆时间");
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace

// ---- day list -----------------------------------------------------------------

void ScheduleDayModel::load(const QDate &day, const QVariant &areaId)
{
    // The day and area are kept so filterArea can refill without a query; the rows of every area
    // are read and the area filter is applied in fill.
    m_day = day;
    m_area = areaId;
    m_rows = SA::dayEntries(day);
    fill();
}

void ScheduleDayModel::filterArea(const QVariant &areaId)
{
    m_area = areaId;
    // Before any day was loaded there are no rows, so only the area is remembered.
    if (m_day.isValid())
        fill();
}

void ScheduleDayModel::fill()
{
    // clear() also drops the header labels, so they are set again on each fill.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("服务区"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                                        QStringLiteral("服务人员"), QStringLiteral("服务事项")});
    const auto areas = areaNames();
    const auto names = employeeNames();
    QMap<QString, QStandardItem *> groups;
    for (const SA::DayRow &r : m_rows) {
        // A null or invalid area shows every row, as the blank first item of the area box has no
        // data; with area 3, only rows whose area is 3 stay.
        if (m_area.isValid() && !m_area.isNull() && r.area != m_area.toInt())
            continue;
        const QString area = areas.value(r.area);
        // Groups are keyed by area name, so two ids with the same name share one group and every
        // id without a name falls into "(无服务区)".
        QStandardItem *g = groups.value(area);
        if (!g) {
            g = new QStandardItem(area.isEmpty() ? QStringLiteral("(无服务区)") : area);
            groups.insert(area, g);
        }
        // The first column is left empty because the group item's text occupies that column of the
        // tree.
        g->appendRow({new QStandardItem(QString()), new QStandardItem(timeText(r.start)), new QStandardItem(timeText(r.end)),
                      new QStandardItem(names.value(r.staff)), new QStandardItem(r.action)});
    }
    // Counts are appended once all rows are in, e.g. "A (4)"; QMap iterates by key, so groups
    // appear sorted by area name, the nameless group first.
    for (QStandardItem *g : groups) {
        g->setText(QStringLiteral("%1 (%2)").arg(g->text()).arg(g->rowCount()));
        m_model->appendRow(g);
    }
}

// ---- the arrangement window ------------------------------------------------------

TfrmArrange::Input TfrmArrange::inputFor(const QString &orderId, const QString &cardId, const QVariant &gradeId)
{
    // The header comes from T_Order. A grade given by the caller is kept; when it is missing or
    // blank it becomes the largest Cstm_Grade of the card, and that card is the caller's or, when
    // the caller gave none, the header's card id.
    Input in;
    in.orderId = orderId;
    in.header = SA::headerOf(orderId);
    in.gradeId = gradeId;
    if (!gradeId.isValid() || gradeId.toString().trimmed().isEmpty()) {
        const QString card = cardId.isEmpty() ? in.header.cardId : cardId;
        in.gradeId = Database::con1().value(QStringLiteral("select max(Cstm_Grade) from T_Customer where Cstm_ID=:c"),
                                            {{"c", card}});
    }
    return in;
}

TfrmArrange::TfrmArrange(const Input &input, QWidget *parent)
    : QDialog(parent), m_input(input), m_arrangement(input.orderId), m_dayItems(new QStandardItemModel(this)),
      m_day(m_dayItems)
{
    setObjectName(QStringLiteral("TfrmArrange"));
    setWindowTitle(QStringLiteral("客户服务安排"));
    resize(1300, 700);
    auto *outer = new QVBoxLayout(this);

    auto *bar = new QToolBar(this);
    // Buttons are keyed and named by their trimmed caption, so "  取消  " is found as "取消".
    for (const QString &name : {QStringLiteral("添加"), QStringLiteral("修改"), QStringLiteral("删除"),
                                QStringLiteral("  取消  "), QStringLiteral("返回")}) {
        auto *b = new QToolButton(bar);
        b->setText(name);
        b->setObjectName(name.trimmed());
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        m_tools.insert(name.trimmed(), b);
    }
    // Cancel is enabled by setState once Insert or Modify begins.
    m_tools.value(QStringLiteral("取消"))->setEnabled(false);
    outer->addWidget(bar);

    // Header and service area.
    auto *info = new QGroupBox(QStringLiteral("客户信息"), this);
    auto *ig = new QGridLayout(info);
    const QStringList captions{QStringLiteral("客户姓名:"), QStringLiteral("客户卡号:"), QStringLiteral("订 单 号:"),
                               QStringLiteral("套系名称:"), QStringLiteral("套系金额:"), QStringLiteral("结婚日期:")};
    const SA::Header &h = input.header;
    // The order id falls back to the one passed in when T_Order has no row for it.
    const QStringList values{h.customerNames, h.cardId, h.orderId.isEmpty() ? input.orderId : h.orderId, h.packageNames,
                             h.moneyFact, h.marryDate.isValid() ? DateText::date(h.marryDate) : QString()};
    for (int i = 0; i < captions.size(); ++i) {
        // Six caption/value pairs in two rows of three: i = 4 goes to row 1, caption in column 2
        // and value in column 3.
        ig->addWidget(new QLabel(captions.at(i), info), i / 3, (i % 3) * 2);
        auto *v = new QLabel(values.at(i), info);
        v->setMinimumWidth(150);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ig->addWidget(v, i / 3, (i % 3) * 2 + 1);
        m_headerLabels.insert(captions.at(i), v);
    }
    // The service area ends the first row: the window fits a 768-pixel screen.
    ig->addWidget(new QLabel(QStringLiteral("客户服务区:"), info), 0, 6);
    m_area = new QComboBox(info);
    m_area->setObjectName(QStringLiteral("areaBox"));
    m_area->setMinimumWidth(150);
    ig->addWidget(m_area, 0, 7);
    ig->setVerticalSpacing(2);
    outer->addWidget(info);

    auto *body = new QHBoxLayout;
    auto *grid = new QGridLayout;
    int i = 0;
    for (SA::Service s : SA::services()) {
        // Sections follow the order of services(), two per row: the third goes to row 1, column 0.
        grid->addWidget(buildSection(s), i / 2, i % 2);
        ++i;
    }
    body->addLayout(grid, 3);
    auto *dayBox = new QGroupBox(QStringLiteral("摄控信息"), this);
    dayBox->setMinimumWidth(340);
    auto *dl = new QVBoxLayout(dayBox);
    m_dayGrid = makeGrid(dayBox);
    m_dayGrid->setModel(m_dayItems);
    dl->addWidget(m_dayGrid, 1);
    auto *details = new LinkLabel(QStringLiteral("详细信息"), dayBox);
    details->setObjectName(QStringLiteral("details"));
    dl->addWidget(details, 0, Qt::AlignRight);
    body->addWidget(dayBox, 2);
    outer->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TfrmArrange::save);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tools.value(QStringLiteral("返回")), &QToolButton::clicked, this, &QDialog::reject);
    connect(m_tools.value(QStringLiteral("添加")), &QToolButton::clicked, this, &TfrmArrange::addClicked);
    connect(m_tools.value(QStringLiteral("修改")), &QToolButton::clicked, this, &TfrmArrange::modifyClicked);
    connect(m_tools.value(QStringLiteral("删除")), &QToolButton::clicked, this, &TfrmArrange::deleteClicked);
    connect(m_tools.value(QStringLiteral("取消")), &QToolButton::clicked, this, &TfrmArrange::cancelClicked);
    connect(details, &LinkLabel::clicked, this, &TfrmArrange::showDetails);
    // activated is emitted only on a user choice, so setting the area in loadEntries does not
    // refilter; the filter works on rows already read.
    connect(m_area, &QComboBox::activated, this, [this] { m_day.filterArea(m_area->currentData()); });
    // Tracks which section holds the focus so "删除" removes that section's entry; the destructor
    // disconnects it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it)
            if (now && it->box->isAncestorOf(now))
                m_currentService = it.key();
    });

    // Opening: staff lists, service areas, the order's entries.
    try {
        // Staff lists are filled before loadEntries because chooseEmployee looks stored values up
        // in them; an empty list would make each stored id appear as a raw text item.
        fillStaff();
        QList<SA::Area> areas;
        // When the grade is not a number, the user is told and the area box stays empty.
        if (!SA::serviceAreas(input.gradeId, &areas)) {
            UiServices::instance().information(this, QStringLiteral("窗体创建时遇到意外!"));
        } else {
            // The blank first item has no data and stands for "no area"; fill and focusFirstBox
            // treat null data as none.
            m_area->addItem(QString());
            for (const SA::Area &a : areas)
                m_area->addItem(a.name, a.id);
        }
        loadEntries();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // Taken again after the try so a failed load still leaves a baseline; on success loadEntries
    // already took one.
    markSaved();
    focusFirstBox();
}

TfrmArrange::~TfrmArrange()
{
    // Hiding the dialog moves the focus: the sections are gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TfrmArrange::markSaved()
{
    // The baseline that hasUnsavedChanges compares against.
    m_savedSections = sectionsShown();
    m_savedArea = m_area->currentData();
}

bool TfrmArrange::hasUnsavedChanges() const
{
    // Whole Section values are compared (all fields, via the defaulted operator==), plus the
    // area's data.
    return sectionsShown() != m_savedSections || m_area->currentData() != m_savedArea;
}

void TfrmArrange::reject()
{
    // Used by "关闭", "返回" and Escape alike; a refused confirmation keeps the dialog open.
    if (hasUnsavedChanges() && !UiServices::instance().confirmDiscard(this))
        return;
    QDialog::reject();
}

QWidget *TfrmArrange::buildSection(SA::Service s)
{
    SectionWidgets w;
    w.box = new QGroupBox(SA::sectionCaption(s), this);
    // The box's object name is the service's action name.
    w.box->setObjectName(SA::actionName(s));
    auto *form = new QFormLayout(w.box);
    form->setLabelAlignment(Qt::AlignRight);
    auto *when = new QHBoxLayout;
    w.date = new DateBox(w.box);
    // The event filter lets Delete blank the date; see eventFilter.
    w.date->lineEdit()->installEventFilter(this);
    when->addWidget(w.date);
    // Production has a start and an end date and no times; the others have one date with start and
    // end times. Which of endDate or startTime is null tells the two kinds apart elsewhere.
    if (s == SA::Production) {
        when->addWidget(new QLabel(QStringLiteral("至"), w.box));
        w.endDate = new DateBox(w.box);
        w.endDate->lineEdit()->installEventFilter(this);
        when->addWidget(w.endDate);
    } else {
        w.startTime = new TimeBox(w.box);
        when->addWidget(w.startTime);
        when->addWidget(new QLabel(QStringLiteral("至"), w.box));
        w.endTime = new TimeBox(w.box);
        when->addWidget(w.endTime);
    }
    // "相关摄控" closes the first row, beside the times, to keep the sections low.
    w.related = new LinkLabel(QStringLiteral("相关摄控"), w.box);
    w.related->setObjectName(QStringLiteral("related"));
    when->addStretch();
    // The link is offered only when a "选片" window is registered, and it opens that window for this
    // order.
    if (s == SA::Selection && WindowRegistry::hasOpener(QStringLiteral("选片"))) {
        // The couple's 选片 itself, on the order of this arrangement.
        auto *choose = new LinkLabel(QStringLiteral("开始选片"), w.box);
        choose->setObjectName(QStringLiteral("choose"));
        connect(choose, &LinkLabel::clicked, this,
                [this] { WindowRegistry::open(QStringLiteral("选片"), this, {{"orderId", m_input.orderId}}); });
        when->addWidget(choose);
    }
    when->addWidget(w.related);
    form->setVerticalSpacing(3);
    form->addRow(QStringLiteral("预计开始时间:"), when);
    // One combo per staff kind, keyed by Staff so sectionsShown and showSections map each combo to
    // its Section field.
    for (SA::Staff st : SA::staffOf(s)) {
        auto *c = new QComboBox(w.box);
        c->setEditable(false);
        c->setObjectName(SA::staffLabel(st));
        w.staff.insert(st, c);
        form->addRow(SA::staffLabel(st), c);
    }
    // The service is captured by value, so each link opens its own section's day.
    connect(w.related, &LinkLabel::clicked, this, [this, s] { showRelated(s); });
    m_sections.insert(s, w);
    return w.box;
}

void TfrmArrange::fillStaff()
{
    // One query serves every combo, ordered by employee id.
    const auto rows = Database::con1().records(QStringLiteral("select Empe_ID,Empe_Name from T_Employee order by Empe_ID"));
    for (const SectionWidgets &w : m_sections) {
        for (auto it = w.staff.cbegin(); it != w.staff.cend(); ++it) {
            QComboBox *c = it.value();
            c->clear();
            // The blank first item means nobody; its data is invalid, so currentData().toString()
            // gives an empty string.
            c->addItem(QString());
            for (const QSqlRecord &r : rows) {
                const QString name = r.value(1).toString();
                // The other-staff choice is stored as the name itself.
                c->addItem(name, it.key() == SA::Staff::Other ? QVariant(name) : r.value(0));
            }
        }
    }
}

void TfrmArrange::chooseEmployee(QComboBox *box, const QString &value)
{
    // An empty stored value selects the blank item.
    if (value.isEmpty()) {
        box->setCurrentIndex(0);
        return;
    }
    // Matches the item data: the employee id for staff, the name for other staff.
    int i = box->findData(value);
    if (i < 0) {
        // A name no longer on the staff list (other staff) or an employee
        // deleted since: still shown as stored.
        box->addItem(value, value);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

// Times are reset to midnight rather than cleared; a blank date alone marks a section as not
// arranged, so the times then do not matter.
void TfrmArrange::clearSections()
{
    for (SectionWidgets &w : m_sections) {
        w.date->clearValue();
        if (w.endDate)
            w.endDate->clearValue();
        if (w.startTime) {
            w.startTime->setTime(QTime(0, 0));
            w.endTime->setTime(QTime(0, 0));
        }
        for (QComboBox *c : w.staff)
            c->setCurrentIndex(0);
    }
}

void TfrmArrange::showSections(const QMap<SA::Service, SA::Section> &sections)
{
    // Cleared first so services absent from the map show blank.
    clearSections();
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        // Every service got its widgets in the constructor, so operator[] finds an existing entry
        // here.
        SectionWidgets &w = m_sections[it.key()];
        const SA::Section &s = it.value();
        w.date->setDate(s.date);
        if (w.endDate)
            w.endDate->setDate(s.endDate);
        if (w.startTime) {
            // An invalid stored time is shown as 00:00.
            w.startTime->setTime(s.startTime.isValid() ? s.startTime : QTime(0, 0));
            w.endTime->setTime(s.endTime.isValid() ? s.endTime : QTime(0, 0));
        }
        for (auto st = w.staff.cbegin(); st != w.staff.cend(); ++st)
            chooseEmployee(st.value(), s.staff(st.key()));
    }
}

void TfrmArrange::loadEntries()
{
    // May throw DbError; each caller catches it.
    m_arrangement.load();
    m_loaded = true;
    showSections(m_arrangement.sections());
    const QVariant area = m_arrangement.loadedArea();
    // The area is chosen only when it is offered in the box; otherwise the box keeps its current
    // choice.
    if (area.isValid() && !area.isNull()) {
        const int i = m_area->findData(area.toInt());
        if (i >= 0)
            m_area->setCurrentIndex(i);
    }
    // The current service starts as the last entry's, so "删除" without focusing a section removes
    // that entry; -1 when the order has none.
    m_currentService = m_arrangement.entries().isEmpty() ? -1 : m_arrangement.entries().last().service;
    // What is shown now is what is stored: the new baseline.
    markSaved();
}

QMap<SA::Service, SA::Section> TfrmArrange::sectionsShown() const
{
    // Sections without a date are left out, so save and add treat them as blank; staff values are
    // the combos' data, ids for employees and names for other staff.
    QMap<SA::Service, SA::Section> out;
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        const SectionWidgets &w = it.value();
        SA::Section s;
        s.date = w.date->date();
        if (!s.date.isValid())
            continue;
        if (w.endDate) {
            s.endDate = w.endDate->date();
        } else {
            s.startTime = w.startTime->time();
            s.endTime = w.endTime->time();
        }
        for (auto st = w.staff.cbegin(); st != w.staff.cend(); ++st)
            s.setStaff(st.key(), st.value()->currentData().toString());
        out.insert(it.key(), s);
    }
    return out;
}

void TfrmArrange::save()
{
    UiServices &ui = UiServices::instance();
    try {
        // After "添加" the sections hold new entries only: they are added and
        // the order's other entries stay. Otherwise what the user changed,
        // blanked or arranged in a section is written, and only that.
        const QMap<SA::Service, SA::Section> shown = sectionsShown();
        // Insert (after "添加") adds new entries; Normal and Modify save over the entries as read.
        const SA::SaveResult result = m_state == State::Insert ? m_arrangement.add(m_area->currentData(), shown)
                                                               : m_arrangement.save(m_area->currentData(), shown);
        switch (result) {
        case SA::SaveResult::Saved:
            // Tells the opener, via scheduleChanged, that the stored schedule changed.
            m_scheduleChanged = true;
            // The sections show the order's whole schedule again, as stored.
            loadEntries();
            if (m_state != State::Normal)
                setState(State::Normal);
            ui.information(this, QStringLiteral("恭喜!摄控添加完成"), captionArrange());
            break;
        case SA::SaveResult::Unchanged:
            // Reloads and leaves Insert or Modify, so the stored schedule is shown again.
            loadEntries();
            if (m_state != State::Normal)
                setState(State::Normal);
            ui.information(this, QStringLiteral("摄控没有改动,无需保存"), captionArrange());
            break;
        // The remaining results keep the screen and the state, so the user can correct and save
        // again.
        case SA::SaveResult::NoArea:
            ui.information(this, QStringLiteral("服务区未选择"));
            m_area->setFocus(Qt::OtherFocusReason);
            break;
        case SA::SaveResult::Incomplete:
            ui.information(this, QStringLiteral("请将资料填写完整,时间不要空缺!"));
            break;
        case SA::SaveResult::OrderMissing:
            ui.warning(this, QStringLiteral("没有找到该订单,请先保存订单!"), captionArrange());
            break;
        case SA::SaveResult::ChangedMeanwhile:
            ui.warning(this, QStringLiteral("该订单的摄控已被其他用户修改,本次修改没有保存!请关闭后重新打开"),
                       captionArrange());
            break;
        }
    } catch (const DbError &e) {
        // Any database failure of the save ends here; the sections keep what was typed.
        ui.error(this, QStringLiteral("添加摄控前,遇到错误\n") + e.message());
    }
}

void TfrmArrange::focusFirstBox()
{
    // The area first while none is chosen (saving needs it), else the first
    // section's date.
    if (m_area->currentData().isNull() || !m_area->currentData().isValid())
        m_area->setFocus(Qt::OtherFocusReason);
    else
        m_sections[SA::Indoor].date->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void TfrmArrange::showRelated(int service)
{
    const SectionWidgets &w = m_sections[SA::Service(service)];
    // The day list needs a day, so a section without a date only gets the prompt.
    if (!w.date->date().isValid()) {
        UiServices::instance().information(this, askForDate(SA::Service(service)));
        return;
    }
    try {
        // Loads the section's day for all orders, filtered by the area currently chosen.
        m_day.load(w.date->date(), m_area->currentData());
        // The model was rebuilt, so groups are expanded and columns resized again.
        m_dayGrid->expandAll();
        for (int c = 0; c < m_dayItems->columnCount(); ++c)
            m_dayGrid->resizeColumnToContents(c);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TfrmArrange::showDetails()
{
    // Shows the window's own day model, not a copy, so it has the same groups and area filter;
    // modal.
    TFrm_xxsk details(m_dayItems, m_day.day(), this);
    details.exec();
}

void TfrmArrange::setState(State s)
{
    m_state = s;
    QToolButton *add = m_tools.value(QStringLiteral("添加"));
    QToolButton *modify = m_tools.value(QStringLiteral("修改"));
    QToolButton *del = m_tools.value(QStringLiteral("删除"));
    // The button of the active mode reads "保存": in Insert, "添加" reads "保存", "修改" is disabled and
    // "删除" is disabled.
    add->setText(s == State::Insert ? QStringLiteral("保存") : QStringLiteral("添加"));
    modify->setText(s == State::Modify ? QStringLiteral("保存") : QStringLiteral("修改"));
    add->setEnabled(s != State::Modify);
    modify->setEnabled(s != State::Insert);
    del->setEnabled(s == State::Normal);
    // Cancel stays enabled in every state, Normal included.
    m_tools.value(QStringLiteral("取消"))->setEnabled(true);
}

void TfrmArrange::addClicked()
{
    if (m_state == State::Insert) {
        // "保存" saves what is on the screen, as "确定" does.
        save();
        return;
    }
    // Insert starts from blank sections; only what is typed now becomes new entries.
    clearSections();
    markSaved(); // an empty start is nothing typed yet
    setState(State::Insert);
    focusFirstBox();
}

void TfrmArrange::modifyClicked()
{
    if (m_state == State::Modify) {
        save();
        return;
    }
    // Modify is offered only after the entries were read at least once; the sections keep what
    // they show.
    if (m_loaded) {
        setState(State::Modify);
        focusFirstBox();
    }
}

void TfrmArrange::deleteClicked()
{
    // The entry behind the focused (or last loaded) section; a service without an entry gives 0
    // and nothing happens.
    const qint64 id = m_currentService < 0 ? 0 : m_arrangement.entryIdOf(SA::Service(m_currentService));
    if (id == 0)
        return;
    if (!UiServices::instance().question(this, QStringLiteral("确实要删除吗？"), QStringLiteral("提示")))
        return;
    try {
        // deleteEntry returns false when the entry was gone already; the entries are read again
        // either way.
        if (m_arrangement.deleteEntry(id))
            m_scheduleChanged = true;
        // The sections show what is stored now, so "确定" cannot write the
        // deleted entry back.
        loadEntries();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TfrmArrange::cancelClicked()
{
    // Back to the order's entries as stored; what was typed is dropped only
    // when the user says so.
    if (hasUnsavedChanges()
        && !UiServices::instance().ask(this, QStringLiteral("录入的内容还没有保存，确实要放弃吗？"),
                                       UiServices::Buttons::YesNo, false))
        return;
    try {
        // On a read error the state stays as it was.
        loadEntries();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    setState(State::Normal);
}

bool TfrmArrange::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in a date picker blanks it again.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        for (const SectionWidgets &w : m_sections) {
            // endDate is null for every service but production and is skipped; returning true
            // consumes the key.
            for (DateBox *d : {w.date, w.endDate}) {
                if (d && d->lineEdit() == watched) {
                    d->clearValue();
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- details -----------------------------------------------------------------

TFrm_xxsk::TFrm_xxsk(QStandardItemModel *model, const QDate &day, QWidget *parent) : QDialog(parent)
{
    // The model shown is the arrangement window's day list, so it reflects the last "相关摄控";
    // without a day the label is empty.
    setObjectName(QStringLiteral("TFrm_xxsk"));
    setWindowTitle(QStringLiteral("详细摄控信息"));
    resize(760, 520);
    auto *l = new QVBoxLayout(this);
    l->addWidget(new QLabel(day.isValid() ? QStringLiteral("日期: ") + DateText::date(day) : QString(), this));
    m_grid = makeGrid(this);
    m_grid->setModel(model);
    m_grid->expandAll();
    m_grid->header()->setSectionResizeMode(QHeaderView::Stretch);
    l->addWidget(m_grid, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    l->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- 摄控添加 --------------------------------------------------------------------

TFrm_sktj::TFrm_sktj(const QString &cardId, const QVariant &gradeId, QWidget *parent)
    : QDialog(parent), m_card(cardId), m_grade(gradeId)
{
    setObjectName(QStringLiteral("TFrm_sktj"));
    setWindowTitle(QStringLiteral("摄控添加"));
    auto *l = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_orders = new QComboBox(this);
    m_orders->setMinimumWidth(200);
    form->addRow(QStringLiteral("订 单 号"), m_orders);
    l->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    row->addWidget(m_ok);
    row->addWidget(close);
    l->addLayout(row);
    connect(m_ok, &QPushButton::clicked, this, &TFrm_sktj::okClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    try {
        // On a read error the list stays empty.
        m_orders->addItems(SA::ordersOfCard(cardId));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // "确定" is disabled when the card has no orders.
    m_ok->setEnabled(m_orders->count() > 0);
}

void TFrm_sktj::okClicked()
{
    // An empty text means no order is chosen, and nothing happens.
    const QString order = m_orders->currentText();
    if (order.isEmpty())
        return;
    try {
        TfrmArrange arrange(TfrmArrange::inputFor(order, m_card, m_grade), this);
        arrange.exec();
        // The change flag is taken after the arrangement window closes, for the opener to refresh
        // its lists.
        m_scheduleChanged = arrange.scheduleChanged();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // The picker closes even after a database error.
    accept();
}

// ---- 摄控表 ----------------------------------------------------------------------

TFrm_skb::TFrm_skb(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrm_skb"));
    setWindowTitle(QStringLiteral("摄控表"));
    resize(900, 560);
    auto *l = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("从"), this));
    m_from = new DateBox(this);
    // Both ends start at today, and the constructor runs the query at once.
    m_from->setDate(QDate::currentDate());
    row->addWidget(m_from);
    row->addWidget(new QLabel(QStringLiteral("到"), this));
    m_to = new DateBox(this);
    m_to->setDate(QDate::currentDate());
    row->addWidget(m_to);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    row->addWidget(m_ok);
    row->addStretch();
    l->addLayout(row);
    m_model = new QStandardItemModel(this);
    m_grid = makeGrid(this);
    m_grid->setModel(m_model);
    l->addWidget(m_grid, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    l->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ok, &QPushButton::clicked, this, &TFrm_skb::okClicked);
    okClicked();
}

void TFrm_skb::okClicked()
{
    // Headers are set again because clear() drops them; an invalid date leaves only the headers.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("服务事项"), QStringLiteral("订单号"), QStringLiteral("客户卡号"),
                                        QStringLiteral("客户姓名"), QStringLiteral("套系名称"), QStringLiteral("电话"),
                                        QStringLiteral("开始时间"), QStringLiteral("服务人员"), QStringLiteral("完成否")});
    const QDate from = m_from->date(), to = m_to->date();
    if (!from.isValid() || !to.isValid())
        return;
    try {
        const auto names = employeeNames();
        QStandardItem *group = nullptr;
        for (const SA::TableRow &r : SA::tableRows(from, to)) {
            // A new group starts whenever the action changes, so the rows must arrive grouped by
            // service; the action is kept in the item data because the text gets a count appended.
            if (!group || group->data().toString() != r.action) {
                group = new QStandardItem(r.action);
                group->setData(r.action);
                m_model->appendRow(group);
            }
            auto *done = new QStandardItem;
            done->setCheckable(false);
            // A check state without being checkable shows a read-only tick.
            done->setData(r.finished ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
            group->appendRow({new QStandardItem(QString()), new QStandardItem(r.orderId), new QStandardItem(r.cardId),
                              new QStandardItem(r.customerName), new QStandardItem(r.packageNames),
                              new QStandardItem(r.phone), new QStandardItem(DateText::dateTime(r.start)),
                              new QStandardItem(names.value(r.staff)), done});
        }
        // Counts are appended after every row is in, e.g. "选片 (3)".
        for (int i = 0; i < m_model->rowCount(); ++i) {
            QStandardItem *g = m_model->item(i);
            g->setText(QStringLiteral("%1 (%2)").arg(g->text()).arg(g->rowCount()));
        }
        m_grid->expandAll();
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_grid->resizeColumnToContents(c);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

// ---- registration ---------------------------------------------------------------

void registerScheduleWindows()
{
    // Order registration and other windows: {"orderId", "cardId"}, and
    // optionally "gradeId" and the header texts "names", "packages",
    // "charged", "marryDate".
    WindowRegistry::addOpener(QStringLiteral("服务安排"), [](QWidget *parent, const QVariantMap &args) {
        try {
            // Grade and card from the arguments feed inputFor; the header values below only
            // replace what T_Order gave.
            TfrmArrange::Input in = TfrmArrange::inputFor(args.value(QStringLiteral("orderId")).toString(),
                                                          args.value(QStringLiteral("cardId")).toString(),
                                                          args.value(QStringLiteral("gradeId")));
            // Order registration hands in the header as it shows it (the
            // order may not be saved yet); shown as given.
            SA::Header &h = in.header;
            // Only keys present override; each value is shown as given.
            if (args.contains(QStringLiteral("names")))
                h.customerNames = args.value(QStringLiteral("names")).toString();
            if (args.contains(QStringLiteral("packages")))
                h.packageNames = args.value(QStringLiteral("packages")).toString();
            if (args.contains(QStringLiteral("charged")))
                h.moneyFact = args.value(QStringLiteral("charged")).toString();
            if (args.contains(QStringLiteral("marryDate")))
                h.marryDate = DateText::toDate(args.value(QStringLiteral("marryDate")));
            // A present cardId replaces the header's card id, even when it is empty.
            if (args.contains(QStringLiteral("cardId")))
                h.cardId = args.value(QStringLiteral("cardId")).toString();
            TfrmArrange w(in, parent);
            w.exec();
        } catch (const DbError &e) {
            UiServices::instance().databaseError(parent, e);
        }
    });
    // The schedule dock's "编辑": the current customer's orders.
    WindowRegistry::addOpener(QStringLiteral("摄控添加"), [](QWidget *parent) {
        QSqlRecord customer;
        // currentCustomer is optional; without it the record is empty, giving an empty card id and
        // an invalid grade.
        if (WindowRegistry::workspace().currentCustomer)
            customer = WindowRegistry::workspace().currentCustomer();
        TFrm_sktj w(customer.value(QStringLiteral("客户卡号")).toString(), customer.value(QStringLiteral("客户等级")),
                    parent);
        w.exec();
        // The schedule dock the command came from shows what was saved.
        if (w.scheduleChanged() && WindowRegistry::workspace().refreshLists)
            WindowRegistry::workspace().refreshLists();
    });
    WindowRegistry::addOpener(QStringLiteral("摄控表"), [](QWidget *parent) {
        // The table opens on today's entries.
        TFrm_skb w(parent);
        w.exec();
    });
}
