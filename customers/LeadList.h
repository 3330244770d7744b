#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

// The potential-customer list of the workspace (AQqzkh, T_LatencyClient),
// kept with pending batch changes: posting a row or deleting one only records
// the change; applyUpdates() sends every pending insert, edit and deletion to
// the database in one transaction, cancelUpdates() drops them all.
// Values are keyed by caption: id, 客户卡号, 客户名称, 性别, 电话, 手机, 地址,
// 拍摄类型, 预算, 较欣赏套系, 接洽门市, 录入时间.
class LeadList : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Field
    {
        QString caption;
        QString column;
    };
    // Every field in table order (the record of a row).
    static const QList<Field> &fields();
    // The grid's columns: captions, the last one "状态" (the row's pending change).
    static const QStringList &gridCaptions();

    explicit LeadList(QObject *parent = nullptr);

    void open(); // an open list is not re-run
    bool isOpen() const { return m_open; }
    void refresh(); // re-reads the table; pending changes are dropped

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QVariantMap values(int row) const;
    // The row as a record with the captions as field names (for other windows).
    QSqlRecord record(int row) const;

    // Pending changes. appendRow returns the new row's index.
    int appendRow(const QVariantMap &values);
    void setValues(int row, const QVariantMap &values);
    void removeRowPending(int row);
    bool hasPendingChanges() const;

    // Writes every pending change; on a database error nothing is written,
    // the changes stay pending and DbError is thrown (RowConflict when a row
    // edited or deleted here was changed or deleted at another desk since
    // it was read). Edits write only the columns changed.
    void applyUpdates();
    void cancelUpdates();

private:
    enum class Change { None, Inserted, Modified };
    struct Row
    {
        QVariantMap values;   // current
        QVariantMap original; // as read
        Change change = Change::None;
    };
    static QVariant bound(const QString &caption, const QVariant &value);
    // Values by caption as table columns: as read, or as they are stored
    // (without the key).
    static QVariantMap columnsOf(const QVariantMap &values, bool asStored);
    static QVariantMap readRow(const QVariant &id);

    bool m_open = false;
    QList<Row> m_rows;
    QList<Row> m_deleted; // read rows deleted while pending
};
