#pragma once

#include "Money.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

// The read-only grid of an analysis: the rows a statement returned, shown
// under its captions. Money to the cent with two decimals, discount
// factors as stored, counts as whole numbers (each exported as a number),
// dates "yyyy-MM-dd" (with the time when it is not midnight), flags a
// tick; columns named as employees show the employee's name for the number
// stored. A caption can be hidden from the grid while staying in the rows
// (others read it: a card number, a key).
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ResultModel(QObject *parent = nullptr);

    void setRows(const QList<QSqlRecord> &rows);
    void clear();
    const QList<QSqlRecord> &rows() const { return m_rows; }
    QSqlRecord record(int row) const { return m_rows.value(row); }

    // Captions shown as an employee's name (收银员编号, 接单员 ...).
    void setEmployeeColumns(const QStringList &captions) { m_employees = QSet<QString>(captions.begin(), captions.end()); }
    // Captions holding a yes/no flag (0/1 on the embedded file), shown 是/否.
    void setFlagColumns(const QStringList &captions) { m_flags = QSet<QString>(captions.begin(), captions.end()); }
    // Captions left out of the grid.
    void setHiddenColumns(const QStringList &captions);
    // Shown columns in this order (captions not named follow in statement order).
    void setColumnOrder(const QStringList &captions) { m_order = captions; lay(); }
    // Headers shown instead of a caption (操作员编号 -> 操作员).
    void setHeader(const QString &caption, const QString &header) { m_headers.insert(caption, header); }
    // Shown columns, by caption, in statement order.
    QStringList shownCaptions() const { return m_shown; }
    int columnOf(const QString &caption) const { return int(m_shown.indexOf(caption)); }

    // Footer figures over every row.
    Money::Cents sum(const QString &caption) const;
    int count() const { return int(m_rows.size()); }

    // The text a cell shows (also what prints and exports).
    QString text(int row, const QString &caption) const;
    // A figure's value as a number (money to the cent), for export; no
    // value for texts, dates, names and flags.
    QVariant number(int row, const QString &caption) const;
    // Captions holding a discount factor rather than money.
    static bool isRate(const QString &caption);
    // A value as a grid cell shows it: plain numbers, dates without a
    // midnight time, empty for null.
    static QString displayText(const QVariant &value);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void lay();

    QList<QSqlRecord> m_rows;
    QStringList m_captions;
    QStringList m_shown;
    QSet<QString> m_hidden;
    QSet<QString> m_employees;
    QSet<QString> m_flags;
    QStringList m_order;
    QHash<QString, QString> m_headers;
};

// A table of texts (the month shoot volume) as a grid.
class TextTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TextTableModel(QStringList headers, QObject *parent = nullptr);
    void setRows(const QList<QStringList> &rows);
    const QList<QStringList> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    QList<QStringList> m_rows;
};
