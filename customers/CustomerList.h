#pragma once

#include "PagedQueryModel.h"

#include "LookupLists.h"
#include "Schema.h"

#include <QIdentityProxyModel>
#include <QObject>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

// One column of the customer list: the caption staff see (and other windows
// read the current customer by) and the T_Customer column underneath.
struct CustomerColumn
{
    QString caption;
    QString column;
    ColumnType type;
};

// The customer list of the workspace (qry2): every T_Customer row under the
// captions 个人编号, 客户卡号, 客户姓名 ..., ordered by card number and sex. Rows
// are fetched as the grid scrolls, each page sought from the last row read
// on the list's own index, so a studio of any size opens at once and the
// last page costs what the first does.
// The list can be narrowed by card number (a swipe) or by a field search;
// both are statements with bound values, never text pasted into SQL.
// Writes go straight to the database, row by row; the list then shows the
// written row where it now sorts without reading the list again (placeRow),
// so a save costs the same in an empty and in a very large studio.
// A couple is listed groom first: rows of one card number sort by sex in the
// explicit order 男, 女, others, the same on every engine.
// The photo column shows only whether a person has a photo (1 or 0); the
// picture itself is read for one person at a time (photo()).
class CustomerList : public QObject
{
    Q_OBJECT

public:
    explicit CustomerList(QObject *parent = nullptr);

    // The columns in grid order.
    static const QList<CustomerColumn> &columns();
    static const CustomerColumn *columnByCaption(const QString &caption);
    static int columnIndex(const QString &caption);

    // Opens the list (and its region list); an open list is not re-run.
    void open();
    bool isOpen() const { return m_open; }
    // Re-runs the statement with the current filter.
    void refresh();

    // "客户卡号=" + card: the rows of that card number.
    void setCardFilter(const QString &card);
    // field like %text%, field given by its caption.
    void setFieldFilter(const QString &caption, const QString &text);
    void clearFilter();
    bool isFiltered() const { return m_filterKind != FilterKind::None; }
    // The filter as staff would write it ("客户卡号=12'3"); empty when none.
    QString filterText() const;

    // The grid's model: the query with region, grade and category shown as names.
    QAbstractItemModel *gridModel() { return &m_grid; }

    // Rows fetched so far (more arrive as the grid scrolls).
    int loadedRows() const { return m_model.rowCount(); }
    bool isEmpty() const { return m_model.rowCount() == 0; }
    QSqlRecord record(int row) const;
    // Fetches further rows until the row with that 个人编号 is found; -1 when none.
    int rowOfPersonalId(const QVariant &psnlId);
    // Shows the row with that 个人编号 as it is now in the database, where it
    // sorts, with one statement that reads the row and where it goes (rows
    // before it are counted only when it sorts among the rows read): replaced
    // in place, moved, inserted into the rows read, or pinned after them when
    // it sorts beyond them. Returns its row; -1 when the row is gone or the
    // filter leaves it out (it is then taken out of the list).
    int placeRow(const QVariant &psnlId);
    // Re-runs the list and keeps the row with that 个人编号 current: its row, or -1.
    int refreshKeeping(const QVariant &psnlId);
    // Rows the list has read from the database since it was last run.
    qint64 fetchedRows() const { return m_model.fetchedRows(); }
    // The statement the list reads its pages with (Jet SQL, without a page's bounds).
    QString statement() const { return m_model.statement(); }

    // The region list of the workspace (qry14), read when the list opens.
    const QList<LookupEntry> &regions() const { return m_regions; }

    // Writes. Values are keyed by caption; 个人编号 is never written.
    static QVariant insertCustomer(const QVariantMap &values);
    // Saves the row read as `asRead` (a record of this list): only the
    // columns whose value changed, and only while the row still holds what
    // was read; throws RowConflict when another desk changed or deleted it.
    static void updateCustomer(const QSqlRecord &asRead, const QVariantMap &values);
    // Deletes the row read as `asRead`, with the same check.
    static void deleteCustomer(const QSqlRecord &asRead);
    // Deletes the row at once, without asking, and takes it out of the list;
    // returns the neighbouring row that takes its place (-1 when none is left).
    int removeRow(int row);

    // The photo of one person (JPEG data); empty when none.
    static QByteArray photo(const QVariant &psnlId);
    // A picture file as it is stored: JPEG, at most PhotoSide pixels on its
    // longer side. Empty when the file is not a picture.
    static constexpr int PhotoSide = 1600;
    static QByteArray photoFromFile(const QString &fileName);

    // A value as it is bound for its column: empty texts of number and date
    // columns become null, dates become dates.
    static QVariant storedValue(const CustomerColumn &column, const QVariant &value);

signals:
    // The list was re-run (rows and current row are gone).
    void reloaded();

private:
    enum class FilterKind { None, Card, Field };
    void run();
    // The list's select and the filter's condition (with its parameters).
    QString filterCondition(SqlParams &params, const QString &alias = QStringLiteral("a")) const;

    PagedQueryModel m_model; // reads the list a page at a time as the grid scrolls
    class GridModel : public QIdentityProxyModel
    {
    public:
        explicit GridModel(CustomerList *list) : m_list(list) {}
        QVariant data(const QModelIndex &index, int role) const override;

    private:
        CustomerList *m_list;
    } m_grid{this};

    bool m_open = false;
    FilterKind m_filterKind = FilterKind::None;
    QString m_filterCaption;
    QString m_filterValue;
    QList<LookupEntry> m_regions;
};

// Display text of a date column: the day, with the time only when it has one.
QString customerDateText(const QVariant &value);
