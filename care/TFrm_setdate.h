#pragma once

#include <QDialog>
#include <QHash>
#include <functional>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The settings window ("设置"): a tree of groups and items on the left, one
// page area on the right, "关闭" below. Items either show a page (all other
// pages are hidden) or run an action (a message, a dialog) and leave the page
// area as it is. Clicking a group changes nothing.
class TFrm_setdate : public QDialog
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(QWidget *parent)>;
    using ItemAction = std::function<void(QWidget *settingsWindow)>;

    // Pages of later subsystems join the tree by registering here (e.g. the
    // SMS settings under "网络设置"). The shell's own pages are built in.
    static void addPage(const QString &group, const QString &item, PageFactory factory);
    // An item that runs an action instead of showing a page ("版本信息").
    static void addAction(const QString &group, const QString &item, ItemAction action);
    static void clearAddedPages(); // for tests

    explicit TFrm_setdate(QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    // Acts as a click on the item with that text; false when there is none.
    bool chooseItem(const QString &item);
    // The page shown now (nullptr before any).
    QWidget *currentPage() const;
    QWidget *page(const QString &item) const { return m_pages.value(item); }

private:
    void itemClicked(QTreeWidgetItem *item);

    struct Entry
    {
        PageFactory page;
        ItemAction action;
    };
    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_area = nullptr;
    QHash<QString, Entry> m_entries;
    QHash<QString, QWidget *> m_pages;
};

// Registers the settings window as the main window's "设置" command.
void registerCareWindows();
