#pragma once

#include <QDialog>
#include <QIdentityProxyModel>

class KingFilterProxy;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

// Shows the code of the 状态 column as a word ("未发送", "已发送", ...).
class SmsStateWords : public QIdentityProxyModel
{
    Q_OBJECT
public:
    SmsStateWords(const QString &tabState, QObject *parent);
    QVariant data(const QModelIndex &index, int role) const override;
    // Every row's state shown as this code (empty: as read).
    void showAllAs(const QString &code);

private:
    QString m_tabState;
    QString m_override;
};

// The SMS lists ("短信发送历史列表"): sent, received, queued and failed
// messages, each on its tab, with clearing, deleting and sending failed
// messages again.
//
// The failed tab also holds the messages whose outcome is unknown (待确认:
// the request left and its answer was lost), with their time, the reason of
// a refusal, and a filter (全部 / 发送失败 / 待确认). A person resolves them
// row by row: 标记为已发送, or 重新发送 (warned that the customer may get it
// twice). On this tab 重新发送 and 清空列表 act on the selected rows only,
// and never remove a 待确认 row without naming it in the question.
class TFrmMsgList : public QDialog
{
    Q_OBJECT
public:
    enum Tab { Sent, Received, Queue, Failed };

    explicit TFrmMsgList(QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    QTableView *grid(Tab tab) const { return m_grids[tab]; }
    QAbstractItemModel *list(Tab tab) const; // as the grid shows it
    QMenu *popupMenu(Tab tab) const { return m_menus[tab]; }
    QPlainTextEdit *contentBox(Tab tab) const { return m_contents[tab]; }
    KingFilterProxy *sentFilter() const { return m_sentFilter; }

    void refresh(Tab tab);
    void clearList(Tab tab);
    void deleteSelected(Tab tab);
    // 重新发送 of the failed tab: the selected rows back to the queue.
    void resendFailed();
    // 标记为已发送: the selected 待确认 rows become sent.
    void markSelectedSent();
    // The failed tab's filter: 0 all, 1 发送失败 only, 2 待确认 only.
    QComboBox *failedFilter() const { return m_failedFilter; }
    // 编号 of the selected rows of a tab, in list order.
    QList<qint64> selectedSns(Tab tab) const;
    void filter();
    void print();

    static QString stateOf(Tab tab);

private:
    void showContent(Tab tab);

    QTabWidget *m_tabs = nullptr;
    QTableView *m_grids[4] = {};
    QSqlQueryModel *m_models[4] = {};
    SmsStateWords *m_words[4] = {};
    QMenu *m_menus[4] = {};
    QPlainTextEdit *m_contents[4] = {};
    KingFilterProxy *m_sentFilter = nullptr;
    QComboBox *m_failedFilter = nullptr;
};
