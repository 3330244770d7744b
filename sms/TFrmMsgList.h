#pragma once

#include <QDialog>
#include <QIdentityProxyModel>

class KingFilterProxy;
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
    void resendFailed();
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
};
