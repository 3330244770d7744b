/*
 * Hosts the customer workspace: a top dock with two tabs (the paged customer list and the
 * potential-customer list) and a set of side docks tabbed together at the bottom. Each side dock
 * shows one kind of record for the current customer. Changing the current customer hides every
 * side dock; a command then loads one dock for that customer's card number and mobile and shows
 * it. The workspace publishes callbacks in WindowRegistry::workspace() so other windows can read
 * the current customer, lead, order or schedule entry and request a refresh; the destructor clears
 * them. Opening and closing the customer dock clears or sets the hints of the guarded commands.
 */
#include "CustomerWorkspace.h"
#include "EnterKey.h"
#include "GridFit.h"

#include <QSqlField>

#include "DbError.h"
#include "GridReport.h"
#include "Session.h"
#include "ShellServices.h"
#include "TFrmCustomEdit.h"
#include "TFrm_khzlck.h"
#include "TFrm_qzkhzl.h"
#include "TypedCellDelegate.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <memory>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

CustomerWorkspace *&current()
{
    // Tracks only the most recently constructed workspace; instance() returns it and the
    // destructor resets it only while it still points at that workspace.
    static CustomerWorkspace *w = nullptr;
    return w;
}

CustomerWorkspace::DialogRunner &dialogRunner()
{
    // Holds no callable until setDialogRunner installs one; runDialog then falls back to exec.
    static CustomerWorkspace::DialogRunner runner;
    return runner;
}

// Items 3 to 13 of the group "业务处理" (the separators among them have no hint).
const QStringList &guardedCommands()
{
    // openWorkspace clears the hint of each of these commands, and closeCustomerDock sets it to
    // 请先打开客户资料.
    static const QStringList c = {"客户收银", "追单记录", "客户资料", "订单列表", "套系明细",
                                  "摄控安排", "流程进度", "子卡信息", "交易记录"};
    return c;
}

struct BusyCursor
{
    // The wait cursor is restored when the scope ends by any path, including an exception.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

QTableView *makeGrid(QWidget *parent)
{
    // Shared by every grid: whole-row selection, 22-pixel rows, and a context menu left to the
    // owner through customContextMenuRequested.
    auto *grid = new QTableView(parent);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->verticalHeader()->setDefaultSectionSize(22);
    return grid;
}

// Cells shown as names (employees, service areas) are edited by choosing a
// name; the key is what is stored. Other cells get the editor of their type.
TypedCellDelegate *cellDelegate(const RecordGridModel &model, QObject *parent)
{
    // The column kind is looked up on each call, so the editor follows the model's current
    // gridColumns; the model is captured by reference and is read whenever an editor is made.
    return new TypedCellDelegate(parent, [&model](const QModelIndex &index) -> const QList<LookupEntry> * {
        switch (model.gridColumns().at(index.column()).kind) {
        case GridColumn::Employee: return &LookupLists::instance().employees();
        case GridColumn::ServiceArea: return &LookupLists::instance().serviceAreas();
        default: return nullptr;
        }
    });
}

} // namespace

// ---- side docks ----------------------------------------------------------

SideDockPanel::SideDockPanel(SideDocks::Kind kind, QWidget *parent)
    : QDockWidget(SideDocks::caption(kind), parent), m_kind(kind), m_model(SideDocks::makeModel(kind))
{
    // Gives each kind its own object name, as QMainWindow requires distinct dock names when it
    // saves and restores dock layout.
    setObjectName(QStringLiteral("side-%1").arg(int(kind)));
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = makeGrid(body);
    m_grid->setModel(m_model.get());
    m_grid->setItemDelegate(cellDelegate(*m_model, m_grid));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only kinds open no editor at all; the others keep the delegate's typed editors.
    if (m_model->isReadOnly())
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hidden columns stay in the model, so currentSideRecord still reads them; they are only not
    // shown.
    for (int c = 0; c < m_model->gridColumns().size(); ++c)
        if (m_model->gridColumns().at(c).hidden)
            m_grid->hideColumn(c);
    GridFit::fitOnReload(m_grid);
    layout->addWidget(m_grid);
    m_footer = new QLabel(body);
    // Only Charges and Points have totals, but every kind gets the label so updateFooter can set
    // it freely.
    m_footer->setVisible(kind == SideDocks::Kind::Charges || kind == SideDocks::Kind::Points);
    layout->addWidget(m_footer);
    setWidget(body);

    m_menu = new QMenu(this);
    QStringList items;
    // Items are bare captions. buildSideDocks wires each one to sideDockCommand by its text, so
    // these strings must match the ones compared there. Kinds not listed get an empty menu, which
    // is never popped up.
    switch (kind) {
    case SideDocks::Kind::Schedule: items = {"编辑", "删除", "保存", "放弃"}; break;
    case SideDocks::Kind::SubCards: items = {"发放子卡", "修改子卡", "删除子卡", "保存", "放弃"}; break;
    case SideDocks::Kind::Points: items = {"添加积分", "修改积分", "删除积分", "保存", "放弃"}; break;
    case SideDocks::Kind::SmsQueue: items = {"开始发送"}; break;
    default: break;
    }
    for (const QString &i : items)
        m_menu->addAction(i);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (!m_menu->isEmpty())
            m_menu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    // The totals are recomputed after any reset, edit, insert or removal, so the footer follows
    // unsaved edits too.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &SideDockPanel::updateFooter);
    connect(m_model.get(), &QAbstractItemModel::dataChanged, this, &SideDockPanel::updateFooter);
    connect(m_model.get(), &QAbstractItemModel::rowsInserted, this, &SideDockPanel::updateFooter);
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, &SideDockPanel::updateFooter);
    updateFooter();
}

QAction *SideDockPanel::action(const QString &caption) const
{
    // Linear search by caption; null when this kind's menu has no such item.
    for (QAction *a : m_menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

int SideDockPanel::currentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void SideDockPanel::updateFooter()
{
    // 15 significant digits instead of the default 6: a sum of 0.1 and 0.2 shows as 0.3, and
    // 1234567.5 is not cut to 1.23457e+06.
    auto number = [](double v) { return QString::number(v, 'g', 15); };
    if (m_kind == SideDocks::Kind::Charges)
        m_footer->setText(QStringLiteral("应收金额合计: %1    实收金额合计: %2")
                              .arg(number(m_model->sum(QStringLiteral("应收金额"))),
                                   number(m_model->sum(QStringLiteral("实收金额")))));
    else if (m_kind == SideDocks::Kind::Points)
        m_footer->setText(QStringLiteral("客户积分合计: %1").arg(number(m_model->sum(QStringLiteral("客户积分")))));
}

// ---- workspace -------------------------------------------------------------

CustomerWorkspace::CustomerWorkspace(QWidget *parent)
    : QMainWindow(parent)
{
    // Qt::Widget lets this QMainWindow sit inside the main window as a child rather than as a
    // top-level window.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("CustomerWorkspace"));
    setDockNestingEnabled(true);
    buildCustomerDock();
    buildSideDocks();
    // Made current before publish, so the callbacks it installs belong to the instance that
    // instance() returns.
    current() = this;
    publish();
}

CustomerWorkspace::~CustomerWorkspace()
{
    // When a newer workspace has replaced this one, its published state is left untouched.
    if (current() == this) {
        current() = nullptr;
        auto &state = WindowRegistry::workspace();
        state.customerDockOpen = false;
        state.currentCustomer = {};
        state.currentLead = {};
        state.customerTabCurrent = {};
        state.currentOrder = {};
        state.currentScheduleEntry = {};
        state.refreshLists = {};
    }
}

CustomerWorkspace *CustomerWorkspace::instance()
{
    return current();
}

CustomerWorkspace::FieldSearchFactory &fieldSearchFactory()
{
    // findCustomers does nothing until a factory is installed through setFieldSearch.
    static CustomerWorkspace::FieldSearchFactory factory;
    return factory;
}

void CustomerWorkspace::setFieldSearch(FieldSearchFactory factory)
{
    fieldSearchFactory() = std::move(factory);
}

void CustomerWorkspace::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

void CustomerWorkspace::runDialog(QDialog &dialog)
{
    if (dialogRunner())
        dialogRunner()(dialog);
    else
        dialog.exec();
}

void CustomerWorkspace::buildCustomerDock()
{
    m_customerDock = new QDockWidget(QStringLiteral("客户资料"), this);
    m_customerDock->setObjectName(QStringLiteral("customer-dock"));
    m_customerDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    // Lets eventFilter turn the dock's close button into closeCustomerDock.
    m_customerDock->installEventFilter(this);
    m_tabs = new QTabWidget(m_customerDock);

    // Customers.
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);
    auto *bar = new QHBoxLayout;
    m_swipe = new QLineEdit(page);
    m_swipe->setPlaceholderText(QStringLiteral("在此处进行刷卡"));
    m_swipe->setToolTip(QStringLiteral("在此处进行刷卡"));
    connect(m_swipe, &QLineEdit::returnPressed, this, &CustomerWorkspace::swipe);
    EnterKey::doesJob(m_swipe);
    bar->addWidget(m_swipe);
    // Each button is kept in m_buttons under its caption.
    auto button = [&](const char *caption, void (CustomerWorkspace::*slot)()) {
        auto *b = new QPushButton(QString::fromUtf8(caption), page);
        m_buttons.insert(QString::fromUtf8(caption), b);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
    };
    button("客户详细资料", &CustomerWorkspace::showDetail);
    button("全部显示", &CustomerWorkspace::showAll);
    button("查找", &CustomerWorkspace::findCustomers);
    bar->addStretch();
    layout->addLayout(bar);
    m_customerGrid = makeGrid(page);
    m_customerGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_customerGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_customerGrid->setModel(m_customers.gridModel());
    layout->addWidget(m_customerGrid);
    m_tabs->addTab(page, QStringLiteral("客户资料"));
    connect(m_customerGrid, &QAbstractItemView::doubleClicked, this, &CustomerWorkspace::editCustomer);
    // Every change of current row runs customerChanged, which hides the side docks, so a dock
    // never shows data for a customer other than the one it was loaded for.
    connect(m_customerGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &CustomerWorkspace::customerChanged);
    // m_selectionOrder keeps the selected rows in the order they were picked: clicking row 5 and
    // then ctrl-clicking row 2 gives [5, 2]. indexes() yields one index per cell, hence the
    // contains check.
    connect(m_customerGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                for (const QModelIndex &i : deselected.indexes())
                    m_selectionOrder.removeAll(i.row());
                for (const QModelIndex &i : selected.indexes())
                    if (!m_selectionOrder.contains(i.row()))
                        m_selectionOrder << i.row();
            });
    // After a re-run, row numbers no longer name the same customers, so the order is dropped.
    connect(&m_customers, &CustomerList::reloaded, this, [this] {
        m_selectionOrder.clear();
        customerChanged();
    });

    m_customerMenu = new QMenu(this);
    // A null slot leaves the item disabled.
    auto item = [&](QMenu *menu, const char *caption, std::function<void()> slot) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        else
            a->setEnabled(false); // the window belongs to a later part of the program
        return a;
    };
    item(m_customerMenu, "添加", [this] { addCustomer(); });
    item(m_customerMenu, "编辑", [this] { editCustomer(); });
    item(m_customerMenu, "删除", [this] { deleteCustomer(); });
    item(m_customerMenu, "刷新", [this] { refreshCustomers(); });
    item(m_customerMenu, "查询", [this] { findCustomers(); });
    m_customerMenu->addSeparator();
    item(m_customerMenu, "打印", [this] { printCustomers(); });
    item(m_customerMenu, "导出", [this] { exportCustomers(); });
    m_customerMenu->addSeparator();
    item(m_customerMenu, "发送短信", [this] { sendSms(); });
    // Each slot reads the phone column of the customer current when it fires; an empty value
    // passes an empty number to the dial pad.
    auto dial = [this](const char *caption) {
        return [this, caption] {
            ShellServices::openDialPad(this, currentCustomer().value(QString::fromUtf8(caption)).toString());
        };
    };
    item(m_customerMenu, "外拨电话", dial("电话"));
    item(m_customerMenu, "外拨手机", dial("手机"));
    item(m_customerMenu, "外拨小灵通", dial("小灵通"));
    item(m_customerMenu, "发送邮件", [this] { sendMail(); });
    // Rechecked on each opening, since services and openers can be registered after the menu is
    // built.
    connect(m_customerMenu, &QMenu::aboutToShow, this, [this] {
        customerAction(QStringLiteral("导出"))->setEnabled(ShellServices::hasExport());
        customerAction(QStringLiteral("发送短信"))->setEnabled(WindowRegistry::hasOpener(QStringLiteral("发送短信")));
        for (const char *c : {"外拨电话", "外拨手机", "外拨小灵通"})
            customerAction(QString::fromUtf8(c))->setEnabled(ShellServices::hasDialPad());
    });
    connect(m_customerGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_customerMenu->popup(m_customerGrid->viewport()->mapToGlobal(pos));
    });

    // Potential customers.
    m_leadGrid = makeGrid(m_tabs);
    m_leadGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_leadGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_leadGrid->setModel(&m_leads);
    m_tabs->addTab(m_leadGrid, QStringLiteral("潜在客户"));
    m_leadMenu = new QMenu(this);
    item(m_leadMenu, "添加", [this] { addLead(); });
    item(m_leadMenu, "修改", [this] { modifyLead(); });
    item(m_leadMenu, "刷新", [this] { refreshLeads(); });
    item(m_leadMenu, "删除", [this] { deleteLead(); });
    // 添加追单记录: the follow-up records of the selected lead (the analyses register them).
    QAction *followUp = item(m_leadMenu, "添加追单记录", [this] {
        // With no current lead, or no 追单记录 window registered, nothing happens.
        const QSqlRecord lead = m_leads.record(currentLeadRow());
        if (lead.isEmpty() || !WindowRegistry::hasOpener(QStringLiteral("追单记录")))
            return;
        WindowRegistry::open(QStringLiteral("追单记录"), window(), {{"leadCard", lead.value(QStringLiteral("客户卡号"))}});
    });
    followUp->setEnabled(WindowRegistry::hasOpener(QStringLiteral("追单记录")));
    connect(m_leadMenu, &QMenu::aboutToShow, followUp,
            [followUp] { followUp->setEnabled(WindowRegistry::hasOpener(QStringLiteral("追单记录"))); });
    // 订单: order registration filled from the lead (the order subsystem
    // registers it); the lead is deleted when the order is saved.
    QAction *order = item(m_leadMenu, "订单", [this] {
        const QSqlRecord lead = m_leads.record(currentLeadRow());
        if (lead.isEmpty() || !WindowRegistry::hasOpener(QStringLiteral("订单登记")))
            return;
        WindowRegistry::open(QStringLiteral("订单登记"), window(),
                             {{"leadCard", lead.value(QStringLiteral("客户卡号"))}, {"shootType", lead.value(QStringLiteral("拍摄类型"))}});
        refreshLists(); // the lead is gone, the couple added; each list keeps its place
    });
    // Disabled while no order registration is there to open, from the start.
    order->setEnabled(WindowRegistry::hasOpener(QStringLiteral("订单登记")));
    connect(m_leadMenu, &QMenu::aboutToShow, order, [order] { order->setEnabled(WindowRegistry::hasOpener(QStringLiteral("订单登记"))); });
    connect(m_leadGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_leadMenu->popup(m_leadGrid->viewport()->mapToGlobal(pos));
    });

    m_customerDock->setWidget(m_tabs);
    // Starts hidden; openWorkspace shows it.
    addDockWidget(Qt::TopDockWidgetArea, m_customerDock);
    m_customerDock->hide();
}

void CustomerWorkspace::buildSideDocks()
{
    // Every later panel is tabbed onto the first, so all side docks share one tab group in the
    // bottom area.
    SideDockPanel *first = nullptr;
    for (SideDocks::Kind kind : SideDocks::all()) {
        auto *panel = new SideDockPanel(kind, this);
        panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        addDockWidget(Qt::BottomDockWidgetArea, panel);
        if (first)
            tabifyDockWidget(first, panel);
        else
            first = panel;
        // Hidden until a command loads it for the current customer.
        panel->hide();
        m_side.insert(int(kind), panel);
        for (QAction *a : panel->menu()->actions()) {
            // The caption is captured by value; sideDockCommand dispatches on it.
            const QString command = a->text();
            connect(a, &QAction::triggered, this, [this, panel, command] { sideDockCommand(panel, command); });
        }
        // Only the send-queue item depends on an opener, so it alone is rechecked on each opening.
        if (kind == SideDocks::Kind::SmsQueue)
            connect(panel->menu(), &QMenu::aboutToShow, panel, [panel] {
                panel->action(QStringLiteral("开始发送"))->setEnabled(WindowRegistry::hasOpener(QStringLiteral("开始发送")));
            });
    }
}

QAction *CustomerWorkspace::customerAction(const QString &caption) const
{
    // Linear search by caption; null when no item has it.
    for (QAction *a : m_customerMenu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

QAction *CustomerWorkspace::leadAction(const QString &caption) const
{
    for (QAction *a : m_leadMenu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

void CustomerWorkspace::publish()
{
    // The callbacks capture this, which is why the destructor resets them. publish runs again
    // whenever m_dockOpen changes, so customerDockOpen stays current.
    auto &state = WindowRegistry::workspace();
    state.customerDockOpen = m_dockOpen;
    state.currentCustomer = [this] { return currentCustomer(); };
    state.currentLead = [this] { return m_leads.record(currentLeadRow()); };
    state.customerTabCurrent = [this] { return m_tabs->currentIndex() == 0; };
    state.currentOrder = [this] { return currentSideRecord(SideDocks::Kind::Orders); };
    state.currentScheduleEntry = [this] { return currentSideRecord(SideDocks::Kind::Schedule); };
    state.refreshLists = [this] { refreshLists(); };
}

QSqlRecord CustomerWorkspace::currentSideRecord(SideDocks::Kind kind) const
{
    // Empty when the dock is missing, hidden or has no current row, so a dock hidden by a change
    // of customer yields no order or schedule entry.
    SideDockPanel *panel = m_side.value(int(kind));
    if (!panel || panel->isHidden() || panel->currentRow() < 0)
        return {};
    const int row = panel->currentRow();
    QSqlRecord record;
    // Builds the record from the dock's grid columns by caption, each field typed by its value;
    // hidden columns are included.
    for (const GridColumn &c : panel->model().gridColumns()) {
        const QVariant v = panel->model().value(row, c.caption);
        QSqlField field(c.caption, v.metaType());
        field.setValue(v);
        record.append(field);
    }
    return record;
}

void CustomerWorkspace::refreshLists()
{
    // The visible dock and its row are taken first, because refreshCustomers re-runs the list, and
    // its reloaded signal runs customerChanged, which hides every dock.
    SideDockPanel *dock = visibleSideDock();
    const int dockRow = dock ? dock->currentRow() : -1;
    const QString dockTitle = dock ? dock->windowTitle() : QString();
    refreshCustomers();
    refreshLeads();
    // The customer's change hid the side docks: the one shown comes back on its row.
    if (dock && showSideDock(dock->kind(), dockTitle) && dock->model().rowCount() > 0)
        dock->grid()->setCurrentIndex(dock->model().index(qBound(0, dockRow, dock->model().rowCount() - 1), 0));
}

void CustomerWorkspace::setHint(const QString &command, const QString &hint)
{
    auto &state = WindowRegistry::workspace();
    // Does nothing until the main window has installed setCommandHint.
    if (state.setCommandHint)
        state.setCommandHint(command, hint);
}

void CustomerWorkspace::openWorkspace()
{
    BusyCursor busy;
    // The dock is shown, published and its hints cleared before the lists are read, so a database
    // error still leaves an open dock. The two opens share one try: when the customer list fails,
    // the leads are not opened.
    hideSideDocks();
    m_customerDock->show();
    m_dockOpen = true;
    publish();
    for (const QString &c : guardedCommands())
        setHint(c, QString());
    try {
        m_customers.open();
        m_leads.open();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // Runs even after an error, so the 预约订单 hint matches what the list now holds.
    customerChanged();
}

void CustomerWorkspace::closeCustomerDock()
{
    // Mirrors openWorkspace: the side docks go with the customer dock, and the guarded commands
    // point the user back to 客户资料.
    hideSideDocks();
    m_customerDock->hide();
    m_dockOpen = false;
    publish();
    for (const QString &c : guardedCommands())
        setHint(c, QStringLiteral("请先打开客户资料"));
}

bool CustomerWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    // While the dock is open, its close is swallowed and handled by closeCustomerDock, which also
    // updates the published state and hints. Once closed, events pass through unchanged.
    if (watched == m_customerDock && event->type() == QEvent::Close && m_dockOpen) {
        event->ignore();
        closeCustomerDock();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CustomerWorkspace::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shown by "客户资料" while the customer dock was closed: open it again.
    if (!m_dockOpen)
        openWorkspace();
}

void CustomerWorkspace::hideSideDocks()
{
    for (SideDockPanel *p : std::as_const(m_side))
        p->hide();
}

SideDockPanel *CustomerWorkspace::visibleSideDock() const
{
    // Returns the first shown panel in m_side's key order; showSideDock keeps at most one shown.
    for (SideDockPanel *p : std::as_const(m_side))
        if (!p->isHidden())
            return p;
    return nullptr;
}

bool CustomerWorkspace::showSideDock(SideDocks::Kind kind, const QString &caption)
{
    // Every dock is hidden first, so at most one is shown at a time.
    hideSideDocks();
    SideDockPanel *panel = m_side.value(int(kind));
    // Only Schedule takes the command as its title, since both 摄控安排 and 流程进度 open it.
    if (kind == SideDocks::Kind::Schedule && !caption.isEmpty())
        panel->setWindowTitle(caption);
    // With no current customer the record is empty, so both the card number and the mobile are
    // loaded as empty strings.
    const QSqlRecord customer = currentCustomer();
    try {
        SideDocks::load(kind, panel->model(), customer.value(QStringLiteral("客户卡号")).toString(),
                        customer.value(QStringLiteral("手机")).toString());
    } catch (const DbError &e) {
        // On a database error the dock stays hidden and false is returned; refreshLists then does
        // not restore its row.
        UiServices::instance().databaseError(this, e);
        return false;
    }
    panel->show();
    panel->raise();
    return true;
}

int CustomerWorkspace::currentCustomerRow() const
{
    const QModelIndex i = m_customerGrid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QSqlRecord CustomerWorkspace::currentCustomer() const
{
    return const_cast<CustomerList &>(m_customers).record(currentCustomerRow());
}

int CustomerWorkspace::currentLeadRow() const
{
    const QModelIndex i = m_leadGrid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void CustomerWorkspace::customerChanged()
{
    hideSideDocks();
    // The 预约订单 hint reads 无记录显示 when the list has no rows, otherwise 请选择客户.
    setHint(QStringLiteral("预约订单"), m_customers.isEmpty() ? QStringLiteral("无记录显示") : QStringLiteral("请选择客户"));
}

void CustomerWorkspace::selectCustomerRow(int row)
{
    // Rows out of range, including the -1 that removeRow or refreshKeeping return, leave the
    // selection as it is.
    if (row < 0 || row >= m_customers.loadedRows())
        return;
    const QModelIndex i = m_customers.gridModel()->index(row, 1);
    m_customerGrid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CustomerWorkspace::selectCustomerRows(const QList<int> &rows)
{
    m_customerGrid->clearSelection();
    m_selectionOrder.clear();
    // Each setCurrentIndex adds its row and makes it current, so the last listed row ends current.
    // The selectionChanged handler rebuilds m_selectionOrder in the given order.
    for (int row : rows) {
        const QModelIndex i = m_customers.gridModel()->index(row, 1);
        m_customerGrid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList CustomerWorkspace::smsRecipients() const
{
    // Mobile numbers of the selected rows, in the order they were selected; rows without a mobile
    // are skipped.
    QStringList numbers;
    const int mobile = CustomerList::columnIndex(QStringLiteral("手机"));
    for (int row : m_selectionOrder) {
        const QString n = m_customers.record(row).value(mobile).toString();
        if (!n.isEmpty())
            numbers << n;
    }
    return numbers;
}

QStringList CustomerWorkspace::smsOptedOut() const
{
    QStringList numbers;
    const int mobile = CustomerList::columnIndex(QStringLiteral("手机"));
    const int noSms = CustomerList::columnIndex(QStringLiteral("不接收短信"));
    // The subset of the selected mobiles whose row has 不接收短信 set.
    for (int row : m_selectionOrder) {
        const QSqlRecord r = m_customers.record(row);
        if (r.value(noSms).toBool() && !r.value(mobile).toString().isEmpty())
            numbers << r.value(mobile).toString();
    }
    return numbers;
}

// ---- customer list commands -----------------------------------------------

void CustomerWorkspace::addCustomer()
{
    // The dialog starts on the current row. Afterwards the row its editor ended on is selected; -1
    // leaves the selection alone.
    TFrmCustomEdit dialog(m_customers, currentCustomerRow(), this);
    // The new record can be typed into and saved at once.
    dialog.editor().add();
    runDialog(dialog);
    selectCustomerRow(dialog.editor().currentRow());
}

void CustomerWorkspace::editCustomer()
{
    TFrmCustomEdit dialog(m_customers, currentCustomerRow(), this);
    runDialog(dialog);
    selectCustomerRow(dialog.editor().currentRow());
}

void CustomerWorkspace::deleteCustomer()
{
    const int row = currentCustomerRow();
    if (row < 0)
        return;
    // Asks before deleting, because removeRow deletes from the database at once.
    if (!UiServices::instance().question(this, QStringLiteral("确定要删除这条记录吗?"), QStringLiteral("删除提示")))
        return;
    int next = -1;
    try {
        next = m_customers.removeRow(row);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    // The neighbouring row takes the selection.
    selectCustomerRow(next);
}

void CustomerWorkspace::refreshCustomers()
{
    // The customer is kept by 个人编号 rather than by row, since a re-run may move it.
    const QVariant current = currentCustomer().value(QStringLiteral("个人编号"));
    try {
        selectCustomerRow(m_customers.refreshKeeping(current));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void CustomerWorkspace::findCustomers()
{
    if (!fieldSearchFactory())
        return;
    // The dialog from the factory is owned here and deleted after it runs.
    std::unique_ptr<QDialog> dialog(fieldSearchFactory()(m_customers, this));
    runDialog(*dialog);
}

void CustomerWorkspace::printCustomers()
{
    const QString title = QStringLiteral("客户资料列表\r ");
    GridReport::preview(this, *m_customers.gridModel(), {title, title, {}});
}

void CustomerWorkspace::exportCustomers()
{
    ShellServices::exportGrid(this, *m_customers.gridModel());
}

void CustomerWorkspace::sendSms()
{
    // Opens even with nothing selected; both lists are then empty.
    WindowRegistry::open(QStringLiteral("发送短信"), window(),
                         {{QStringLiteral("recipients"), smsRecipients()}, {QStringLiteral("optedOut"), smsOptedOut()}});
}

void CustomerWorkspace::sendMail()
{
    ShellServices::sendMailTo(currentCustomer().value(QStringLiteral("电子邮件")).toString());
}

void CustomerWorkspace::showDetail()
{
    TFrm_khzlck dialog(currentCustomer().value(QStringLiteral("客户卡号")).toString(), this);
    runDialog(dialog);
}

void CustomerWorkspace::showAll()
{
    BusyCursor busy;
    try {
        // Re-runs the list unfiltered; the reloaded signal resets selection and side docks.
        m_customers.clearFilter();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void CustomerWorkspace::swipe()
{
    const QString card = m_swipe->text();
    try {
        // An empty swipe clears the filter. Otherwise the list is narrowed to that card and the
        // editor opens on the first row. With no match, selectCustomerRow(0) does nothing and the
        // editor opens on no row.
        if (card.isEmpty()) {
            m_customers.clearFilter();
            return;
        }
        m_customers.setCardFilter(card);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    selectCustomerRow(0);
    editCustomer();
}

// ---- potential-customer list commands --------------------------------------

void CustomerWorkspace::addLead()
{
    TFrm_qzkhzl dialog(m_leads, currentLeadRow(), TFrm_qzkhzl::Mode::Add, this);
    runDialog(dialog);
}

void CustomerWorkspace::modifyLead()
{
    TFrm_qzkhzl dialog(m_leads, currentLeadRow(), TFrm_qzkhzl::Mode::Modify, this);
    runDialog(dialog);
}

void CustomerWorkspace::refreshLeads()
{
    const int was = currentLeadRow();
    // The lead is tracked by its id, since rows may move after a refresh.
    const QVariant current = m_leads.values(was).value(QStringLiteral("id"));
    try {
        m_leads.refresh();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    // The same lead stays current; when it is gone (its order was taken), the
    // one that took its place.
    int row = -1;
    // The loop has no break, so with duplicate ids the last match wins; with no current lead it
    // does not run.
    for (int r = 0; r < m_leads.rowCount() && current.isValid(); ++r)
        if (m_leads.values(r).value(QStringLiteral("id")) == current)
            row = r;
    // When the lead is gone, the same row number is kept within the rows left: row 4 with 3 rows
    // left becomes 2, and an empty list gives -1, which selects nothing.
    if (row < 0 && current.isValid())
        row = qMin(was, m_leads.rowCount() - 1);
    if (row >= 0)
        m_leadGrid->setCurrentIndex(m_leads.index(row, 0));
}

void CustomerWorkspace::deleteLead()
{
    const int row = currentLeadRow();
    if (row < 0)
        return;
    if (!UiServices::instance().question(this, QStringLiteral("确定要删除这条记录吗?"), QStringLiteral("删除提示")))
        return;
    // Marks the row for removal, then writes it; a failed write is reported and the pending
    // removal is left as it is.
    m_leads.removeRowPending(row);
    try {
        m_leads.applyUpdates();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

// ---- side-dock pop-up menus --------------------------------------------------

void CustomerWorkspace::sideDockCommand(SideDockPanel *panel, const QString &command)
{
    // The command text picks the action. 保存 and 放弃 appear in several menus and act on the model of
    // the panel that sent them.
    RecordGridModel &model = panel->model();
    const int row = panel->currentRow();
    const QString card = currentCustomer().value(QStringLiteral("客户卡号")).toString();
    try {
        if (command == QStringLiteral("编辑")) {
            // The schedule editor is not opened for a customer with no grade; a null or empty 客户等级
            // stops it with a message.
            const QVariant grade = currentCustomer().value(QStringLiteral("客户等级"));
            if (grade.isNull() || grade.toString().isEmpty()) {
                UiServices::instance().information(this, QStringLiteral("该客户的等级资料没有填写,不能继续!"),
                                                   QStringLiteral("提示"));
                return;
            }
            WindowRegistry::open(QStringLiteral("摄控添加"), window());
        } else if (command == QStringLiteral("删除") || command == QStringLiteral("删除子卡")
                   || command == QStringLiteral("删除积分")) {
            // No current row, or a refused confirmation, leaves the model untouched.
            if (row < 0
                || !UiServices::instance().question(this, QStringLiteral("确定要删除这条记录吗?"), QStringLiteral("删除提示")))
                return;
            model.removeRowNow(row);
        } else if (command == QStringLiteral("保存")) {
            model.save();
        } else if (command == QStringLiteral("放弃")) {
            model.cancel();
        } else if (command == QStringLiteral("发放子卡")) {
            // The new row is filled from the current customer's card and the session operator and
            // made current, in column 1 for a sub-card and column 2 for points.
            const int r = model.appendRow(SideDocks::newSubCard(card, Session::current().operatorId));
            panel->grid()->setCurrentIndex(model.index(r, 1));
        } else if (command == QStringLiteral("添加积分")) {
            const int r = model.appendRow(SideDocks::newPoints(card, Session::current().operatorId));
            panel->grid()->setCurrentIndex(model.index(r, 2));
        } else if (command == QStringLiteral("修改子卡") || command == QStringLiteral("修改积分")) {
            // Opens the editor on the current cell; without one nothing happens.
            if (panel->grid()->currentIndex().isValid())
                panel->grid()->edit(panel->grid()->currentIndex());
        } else if (command == QStringLiteral("开始发送")) {
            WindowRegistry::open(QStringLiteral("开始发送"), window());
        }
    } catch (const DbError &e) {
        // Any database error from the chosen action is reported; the model keeps whatever state
        // the failed call left.
        UiServices::instance().databaseError(this, e);
    }
}
