/*
 * Presents a list of QSqlRecord rows as a read-only Qt table model, and separately a plain grid of
 * texts. setRows takes the captions from the first record, and lay turns the preferred order,
 * those captions and the hidden set into the shown list; every column index in data and headerData
 * goes through that list, while values are fetched from the records by caption. A cell shows
 * text(), exports number() under ExportGrid::NumberRole and returns the raw value under EditRole;
 * per-caption sets decide whether a value shows as an employee's name, a yes/no flag or a discount
 * factor.
 */
#include "ResultModel.h"

#include "AnalysisFrame.h"
#include "DateText.h"
#include "ExportGrid.h"
#include "LookupLists.h"

#include <QFont>
#include <QSqlField>

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void ResultModel::setRows(const QList<QSqlRecord> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_captions.clear();
    // Captions come from the first record only, so an empty result has no columns at all.
    if (!rows.isEmpty())
        for (int i = 0; i < rows.first().count(); ++i)
            m_captions << rows.first().fieldName(i);
    // lay runs inside the reset so views see the new column count and order together with the
    // rows.
    lay();
    endResetModel();
}

void ResultModel::clear()
{
    setRows({});
}

void ResultModel::setHiddenColumns(const QStringList &captions)
{
    beginResetModel();
    m_hidden = QSet<QString>(captions.begin(), captions.end());
    lay();
    endResetModel();
}

// Example: order [金额, 订单号], captions [订单号, 客户, 金额], hidden {客户} give shown [金额, 订单号]; names in the
// order that are absent from the captions are skipped.
void ResultModel::lay()
{
    m_shown.clear();
    for (const QString &c : std::as_const(m_order))
        if (m_captions.contains(c) && !m_hidden.contains(c))
            m_shown << c;
    for (const QString &c : std::as_const(m_captions))
        if (!m_hidden.contains(c) && !m_shown.contains(c))
            m_shown << c;
}

Money::Cents ResultModel::sum(const QString &caption) const
{
    // Adds every row's value as Money::cents, including values in hidden columns.
    Money::Cents total = 0;
    for (const QSqlRecord &r : m_rows)
        total += Money::cents(r.value(caption));
    return total;
}

QString ResultModel::text(int row, const QString &caption) const
{
    // An out-of-range row yields an empty record, whose value is invalid, so the cell text is
    // empty.
    const QVariant v = m_rows.value(row).value(caption);
    if (v.isNull() || !v.isValid())
        return {};
    if (m_employees.contains(caption)) {
        // An employee the program's list does not know (added at another
        // desk since, or since left) still shows who it was: the number.
        const QString name = LookupLists::instance().employeeName(v);
        return name.isEmpty() ? v.toString() : name;
    }
    if (m_flags.contains(caption))
        return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    // A rate caption gets rate text only when its value is floating; an integer there falls
    // through to displayText.
    if (isRate(caption) && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float))
        return Money::rateText(Money::rate(v));
    return displayText(v);
}

bool ResultModel::isRate(const QString &caption)
{
    // Discount factors (0.95), not money: up to four decimals as stored.
    return caption == QStringLiteral("折扣") || caption == QStringLiteral("订单折扣");
}

QVariant ResultModel::number(int row, const QString &caption) const
{
    // Employee and flag columns export no number, so their export keeps the shown name or 是/否
    // text.
    if (m_employees.contains(caption) || m_flags.contains(caption))
        return {};
    const QVariant v = m_rows.value(row).value(caption);
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Example: 0.95 under 折扣 exports as a factor; 12.5 under 金额 goes through cents and back as
        // an amount.
        return isRate(caption) ? Money::factor(Money::rate(v)) : Money::amount(Money::cents(v));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Whole numbers are exported as doubles.
        return double(v.toLongLong());
    default:
        return {};
    }
}

QString ResultModel::displayText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Analysis::plain(v);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime dt = DateText::toDateTime(v);
        // A value at exactly midnight shows as the date alone.
        return dt.time() == QTime(0, 0) ? DateText::date(dt.date()) : DateText::dateTime(dt);
    }
    case QMetaType::QString: {
        // The embedded file returns dates as text in the fixed form.
        const QString s = v.toString();
        // Checks length 19 and the separators at positions 4, 10 and 13; a value ending "
        // 00:00:00" is cut to its first 10 characters, and other times are kept whole.
        if (s.size() == 19 && s.at(4) == QLatin1Char('-') && s.at(10) == QLatin1Char(' ') && s.at(13) == QLatin1Char(':'))
            return s.endsWith(QLatin1String(" 00:00:00")) ? s.left(10) : s;
        return s;
    }
    default:
        return v.toString();
    }
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    // The column bound is checked against the shown list, which can be shorter than the record's
    // fields.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_shown.size())
        return {};
    const QString caption = m_shown.at(index.column());
    if (role == Qt::DisplayRole)
        return text(index.row(), caption);
    if (role == ExportGrid::NumberRole)
        return number(index.row(), caption);
    if (role == Qt::TextAlignmentRole) {
        const QVariant v = m_rows.at(index.row()).value(caption);
        const int t = v.typeId();
        // Employee columns hold numbers but show names, so they keep the default alignment.
        if (!m_employees.contains(caption)
            && (t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt))
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::EditRole)
        return m_rows.at(index.row()).value(caption);
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_shown.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString c = m_shown.at(section);
    // Falls back to the caption itself when no header was set for it.
    return m_headers.value(c, c);
}

// The column count is fixed by the headers, whatever length the rows have.
TextTableModel::TextTableModel(QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

void TextTableModel::setRows(const QList<QStringList> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int TextTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TextTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // value() gives an empty cell when a row is shorter than the headers.
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row()).value(index.column());
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignCenter);
    // Any row whose first cell ends with ':' is drawn bold, whatever its other cells hold.
    if (role == Qt::FontRole && m_rows.at(index.row()).value(0).endsWith(QLatin1Char(':'))) {
        QFont bold;
        bold.setBold(true); // the totals row ("合计:")
        return bold;
    }
    return {};
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
