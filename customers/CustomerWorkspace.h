#pragma once

#include "CustomerList.h"
#include "LeadList.h"
#include "SideDocks.h"

#include <QDockWidget>
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;

// One side dock: a grid over the selected customer's side records, an
// optional footer with sums and its pop-up menu.
class SideDockPanel : public QDockWidget
{
    Q_OBJECT

public:
    SideDockPanel(SideDocks::Kind kind, QWidget *parent = nullptr);

    SideDocks::Kind kind() const { return m_kind; }
    RecordGridModel &model() { return *m_model; }
    QTableView *grid() const { return m_grid; }
    QMenu *menu() const { return m_menu; }
    QLabel *footer() const { return m_footer; }
    // The menu item with that caption; nullptr when the dock has none.
    QAction *action(const QString &caption) const;
    int currentRow() const;
    void updateFooter();

private:
    SideDocks::Kind m_kind;
    std::unique_ptr<RecordGridModel> m_model;
    QTableView *m_grid;
    QLabel *m_footer;
    QMenu *m_menu;
};

// The customer workspace of the main window: the customer dock "客户资料"
// with the customer and potential-customer lists, and the side docks of the
// selected customer, at most one visible at a time. Its selected customer is
// the current customer of the whole program (published through
// WindowRegistry::workspace()).
class CustomerWorkspace : public QMainWindow
{
    Q_OBJECT

public:
    explicit CustomerWorkspace(QWidget *parent = nullptr);
    ~CustomerWorkspace() override;

    // The workspace the program created (nullptr before "客户资料" first ran).
    static CustomerWorkspace *instance();
    // How modal windows run; tests replace it to drive a window instead of waiting.
    using DialogRunner = std::function<int(QDialog &)>;
    static void setDialogRunner(DialogRunner runner);
    // The customer field search ("查找") belongs to the analyses; they hand
    // the workspace the dialog to make over its customer list.
    using FieldSearchFactory = std::function<QDialog *(CustomerList &list, QWidget *parent)>;
    static void setFieldSearch(FieldSearchFactory factory);

    // "客户资料": hides the side docks, shows the dock site, opens the lists.
    void openWorkspace();
    bool isCustomerDockOpen() const { return m_dockOpen; }
    // The customer dock's close button: refused; the dock site hides.
    void closeCustomerDock();

    // A side-dock command (the guard ran before): loads the dock for the
    // selected customer and shows it. The schedule dock takes `caption`.
    bool showSideDock(SideDocks::Kind kind, const QString &caption = {});
    void hideSideDocks();
    SideDockPanel *sideDock(SideDocks::Kind kind) const { return m_side.value(int(kind)); }
    // The side dock showing; nullptr when none.
    SideDockPanel *visibleSideDock() const;

    CustomerList &customers() { return m_customers; }
    LeadList &leads() { return m_leads; }
    QTableView *customerGrid() const { return m_customerGrid; }
    QTableView *leadGrid() const { return m_leadGrid; }
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *swipeBox() const { return m_swipe; }
    QDockWidget *customerDock() const { return m_customerDock; }
    QMenu *customerMenu() const { return m_customerMenu; }
    QMenu *leadMenu() const { return m_leadMenu; }
    QAction *customerAction(const QString &caption) const;
    QAction *leadAction(const QString &caption) const;
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }

    int currentCustomerRow() const;
    QSqlRecord currentCustomer() const;
    // The current row of a side dock while it shows the current customer's
    // records, by caption; empty when the dock is hidden or has no current row.
    QSqlRecord currentSideRecord(SideDocks::Kind kind) const;
    int currentLeadRow() const;
    // Selects customer rows (in this order), as staff would with Ctrl+click.
    void selectCustomerRows(const QList<int> &rows);
    // 手机 of the selected rows in selection order, rows without one left out.
    QStringList smsRecipients() const;
    // The numbers among them whose customer is marked 不接收短信.
    QStringList smsOptedOut() const;

public slots:
    // Customer list.
    void addCustomer();
    void editCustomer();
    void deleteCustomer();
    // "刷新": re-runs the list; the current customer stays current.
    void refreshCustomers();
    // Both lists re-run, each keeping its current row, and the side dock
    // shown comes back on its row (order registration calls it through
    // WindowRegistry::workspace().refreshLists after saving).
    void refreshLists();
    void findCustomers();
    void printCustomers();
    void exportCustomers();
    void sendSms();
    void sendMail();
    void showDetail();
    void showAll();
    void swipe();
    // Potential-customer list.
    void addLead();
    void modifyLead();
    // Re-runs the lead list; the current lead stays current, or when it is
    // gone, the lead that took its place.
    void refreshLeads();
    void deleteLead();

private:
    void buildCustomerDock();
    void buildSideDocks();
    void customerChanged();
    void publish();
    void setHint(const QString &command, const QString &hint);
    void runDialog(QDialog &dialog);
    void selectCustomerRow(int row);
    void sideDockCommand(SideDockPanel *panel, const QString &command);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    CustomerList m_customers;
    LeadList m_leads;
    QDockWidget *m_customerDock = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_customerGrid = nullptr;
    QTableView *m_leadGrid = nullptr;
    QLineEdit *m_swipe = nullptr;
    QMenu *m_customerMenu = nullptr;
    QMenu *m_leadMenu = nullptr;
    QHash<QString, QPushButton *> m_buttons;
    QHash<int, SideDockPanel *> m_side;
    QList<int> m_selectionOrder;
    bool m_dockOpen = false;
};
