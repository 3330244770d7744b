/*
 * Builds the settings window from a process-wide list of registered pages and actions: the
 * constructor copies that list, sorts it by Chinese collation and turns it into a group/item tree
 * beside a stacked page area. A click runs the item's action, or builds its page once inside a
 * scroll area and keeps it by item text for later clicks. Registrations must come before a window
 * is constructed, because the list is read only then. The file also registers the openers for this
 * window, the reminder windows, today's automatic reminders and the reminder settings.
 */
#include "TFrm_setdate.h"

#include "ReminderSender.h"
#include "TFrmAutoRemind.h"
#include "TFrmRemind.h"
#include "TFrmTxSet.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

struct AddedPage
{
    QString group;
    QString item;
    TFrm_setdate::PageFactory factory;
    TFrm_setdate::ItemAction action;
};

// Function-local static: one list for the whole process, shared by every window and emptied only
// by clearAddedPages.
QList<AddedPage> &addedPages()
{
    static QList<AddedPage> pages;
    return pages;
}

} // namespace

void TFrm_setdate::addPage(const QString &group, const QString &item, PageFactory factory)
{
    // The action stays empty, and itemClicked tests the action first, so each entry either shows a
    // page or runs an action.
    addedPages() << AddedPage{group, item, std::move(factory), {}};
}

void TFrm_setdate::addAction(const QString &group, const QString &item, ItemAction action)
{
    addedPages() << AddedPage{group, item, {}, std::move(action)};
}

void TFrm_setdate::clearAddedPages()
{
    addedPages().clear();
}

TFrm_setdate::TFrm_setdate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrm_setdate"));
    setWindowTitle(QStringLiteral("设置"));
    resize(860, 560);

    struct Item
    {
        QString group, item;
        Entry entry;
    };
    QList<Item> items;
    // A snapshot: pages registered after this point appear only in windows built later.
    for (const AddedPage &p : addedPages())
        items << Item{p.group, p.item, {p.factory, p.action}};

    // In the order the studio's Chinese system shows them: by pinyin (which
    // the GBK code order follows), 操作日志 before 修改密码.
    QCollator pinyin{QLocale(QLocale::Chinese, QLocale::China)};
    // stable_sort keeps registration order for entries whose group and item compare equal.
    std::stable_sort(items.begin(), items.end(), [&pinyin](const Item &a, const Item &b) {
        const int g = pinyin.compare(a.group, b.group);
        return g != 0 ? g < 0 : pinyin.compare(a.item, b.item) < 0;
    });

    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(180);
    QHash<QString, QTreeWidgetItem *> groups;
    for (const Item &i : items) {
        // A group node is created on first use, so it sits where its first sorted item falls.
        QTreeWidgetItem *g = groups.value(i.group);
        if (!g) {
            g = new QTreeWidgetItem(m_tree, {i.group});
            groups.insert(i.group, g);
        }
        new QTreeWidgetItem(g, {i.item});
        // Keyed by item text alone, so two groups with an item of the same text share the entry
        // inserted last.
        m_entries.insert(i.item, i.entry);
    }
    m_tree->expandAll();
    body->addWidget(m_tree);
    m_area = new QStackedWidget(this);
    body->addWidget(m_area, 1);
    layout->addLayout(body, 1);
    auto *row = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) { itemClicked(item); });
    // The arrow keys open pages too (an item that runs an action waits for a click).
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && item->parent() && m_entries.value(item->text(0)).page)
            itemClicked(item);
    });
}

void TFrm_setdate::itemClicked(QTreeWidgetItem *item)
{
    if (!item || !item->parent())
        return; // a group
    const QString text = item->text(0);
    const auto it = m_entries.constFind(text);
    if (it == m_entries.constEnd())
        return;
    if (it->action) {
        it->action(this);
        return;
    }
    QWidget *page = m_pages.value(text);
    if (!page) {
        // Each page scrolls inside the window's own size, so choosing a page
        // never makes the window wider or taller.
        auto *frame = new QScrollArea(m_area);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setWidgetResizable(true);
        // The factory receives the scroll area as parent; a page without an object name takes the
        // item text as its name.
        page = it->page(frame);
        page->setObjectName(page->objectName().isEmpty() ? text : page->objectName());
        frame->setWidget(page);
        m_area->addWidget(frame);
        m_pages.insert(text, page);
    }
    // After setWidget the page's parent is the scroll area's viewport, and the viewport's parent
    // is the scroll area, which is the stacked widget's child.
    m_area->setCurrentWidget(page->parentWidget()->parentWidget());
}

bool TFrm_setdate::chooseItem(const QString &item)
{
    const auto found = m_tree->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return false;
    // For a page item, setCurrentItem already fires currentItemChanged and opens the page. The
    // next call then finds the page cached and only selects it again.
    m_tree->setCurrentItem(found.first());
    itemClicked(found.first());
    return true;
}

QWidget *TFrm_setdate::currentPage() const
{
    auto *frame = qobject_cast<QScrollArea *>(m_area->currentWidget());
    // nullptr while the stack is empty, i.e. before any page has been opened.
    return frame ? frame->widget() : nullptr;
}

void registerCareWindows()
{
    WindowRegistry::addOpener(QStringLiteral("设置"), [](QWidget *mainWindow) {
        // A modal window on the stack, so its pages are built again each time it is opened.
        TFrm_setdate settings(mainWindow);
        settings.exec();
    });
    // The navigation group "客户提醒": the reminder window on today's list.
    const QList<std::pair<QString, ReminderQueries::Kind>> today{
        {QStringLiteral("今日客户生日提醒"), ReminderQueries::Birthday},
        {QStringLiteral("今日新娘妆提醒"), ReminderQueries::BridalMakeup},
        {QStringLiteral("拍照周年提醒"), ReminderQueries::PhotoAnniversary},
        {QStringLiteral("结婚周年提醒"), ReminderQueries::WeddingAnniversary}};
    for (const auto &[command, kind] : today) {
        // The structured binding is copied into a plain variable so the lambda can capture it by
        // value.
        const ReminderQueries::Kind k = kind;
        WindowRegistry::addOpener(command, [k](QWidget *mainWindow) { TFrmRemind::openToday(mainWindow, k); });
    }
    WindowRegistry::addOpener(QStringLiteral("今日自动提醒"), [](QWidget *parent) {
        // Lists the automatic reminders for the date taken from ReminderSender::now().
        TFrmAutoRemind list(parent, ReminderSender::now().date());
        list.exec();
    });
    WindowRegistry::addOpener(QStringLiteral("提醒设置"), [](QWidget *mainWindow) {
        TFrmTxSet settings(mainWindow);
        settings.exec();
    });
}
