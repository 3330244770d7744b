#pragma once

#include "Cashier.h"
#include "ReceiptReport.h"

#include <QDialog>
#include <QHash>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class RecordGridModel;

// The cashier (客户消费记录): what a customer owes, row by row, the money
// taken against the current row and its receipts. The rules and statements
// are Cashier's; this window reads the boxes and shows the lists.
class TFrm_sf : public QDialog
{
    Q_OBJECT

public:
    explicit TFrm_sf(const QString &card, QWidget *parent = nullptr);
    ~TFrm_sf() override;

    // For tests and the printing of receipts.
    RecordGridModel &owed() { return *m_owed; }
    RecordGridModel &receipts() { return *m_receipts; }
    QTableView *owedGrid() const { return m_owedGrid; }
    QTableView *receiptGrid() const { return m_receiptGrid; }
    QLineEdit *swipeBox() const { return m_swipe; }
    QCheckBox *cashBox() const { return m_cash; }
    QCheckBox *pointsBox() const { return m_points; }
    QLineEdit *cashField() const { return m_cashField; }
    QLineEdit *pointsField() const { return m_pointsField; }
    QLineEdit *pointsCashField() const { return m_pointsCashField; }
    QPushButton *button(const QString &caption) const { return m_buttons.value(caption); }
    QLabel *label(const QString &name) const; // "订单号", "客户姓名", "客户编号", "收费项目数", "积分", "合计", "已收合计"
    QMenu *owedMenu() const { return m_owedMenu; }
    QMenu *receiptMenu() const { return m_receiptMenu; }
    QMenu *printMenu() const { return m_printMenu; }
    QString card() const { return m_card; }

    // The ticked receipts, as the receipt report prints them.
    QList<int> tickedRows() const;
    ReceiptReport::Data reportData() const;

public slots:
    void swipe();
    void charge();          // 收费
    void advanceDeposit();  // 收取定金
    void securityDeposit(); // 收押金
    void payInFull();       // 一次付清
    void refundDeposit();   // 退还押金
    void showOrderDetails(); // 查看订单明细
    void printReceipts();   // 打印 (menu entry)
    void previewReceipts(); // 预览
    void designReport();    // 设计报表

private:
    void load(bool onlyOwing);
    void reload(const QString &condition, const QVariantMap &params, qint64 keepRow);
    void currentRowChanged();
    // After money was written: the status-bar note `done`, the boxes cleared or not, the rows reloaded.
    void afterWrite(bool clearBoxes, const QString &done);
    void clearBoxes();
    std::optional<OwedRow> currentRow() const;
    qint64 currentReceiptId() const;
    PaymentInput input() const;
    void updateFooters();
    // False, and staff told, when no receipt is ticked for printing.
    bool receiptsTicked();

    QString m_card;
    bool m_onlyOwing = false;
    Cashier m_cashier;
    std::unique_ptr<RecordGridModel> m_owed, m_receipts;
    QTableView *m_owedGrid, *m_receiptGrid;
    QLineEdit *m_swipe, *m_cashField, *m_pointsField, *m_pointsCashField;
    QCheckBox *m_cash, *m_points;
    QHash<QString, QLabel *> m_labels;
    QHash<QString, QPushButton *> m_buttons;
    QMenu *m_owedMenu, *m_receiptMenu, *m_printMenu;
    QAction *m_owedRefund;
};
