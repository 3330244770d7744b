/*
 * Passes the source model through unchanged except for Qt::DisplayRole text in columns that have a
 * formatter, and for horizontal captions the proxy holds itself. The setters store per-column
 * entries in two hashes and emit change signals so attached views refresh. data and headerData
 * look up those hashes and fall back to the identity pass-through.
 */
#include "DisplayProxy.h"

#include "DateText.h"

DisplayProxy::DisplayProxy(QObject *parent)
    : QIdentityProxyModel(parent)
{
}

void DisplayProxy::setFormatter(int column, Formatter formatter)
{
    m_formatters.insert(column, std::move(formatter));
    // With no rows, index(0, column) would be invalid, so no dataChanged is emitted.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

QVariant DisplayProxy::dateOnly(const QVariant &value)
{
    const QDate d = DateText::toDate(value);
    // A value that does not convert to a valid date shows as an empty string.
    return d.isValid() ? DateText::date(d) : QString();
}

QVariant DisplayProxy::data(const QModelIndex &index, int role) const
{
    const QVariant v = QIdentityProxyModel::data(index, role);
    // Other roles, such as Qt::EditRole, skip the formatter and return the stored value.
    if (role != Qt::DisplayRole)
        return v;
    const auto it = m_formatters.constFind(index.column());
    return it == m_formatters.constEnd() ? v : (*it)(v);
}

void DisplayProxy::setCaption(int column, const QString &caption)
{
    m_captions.insert(column, caption);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant DisplayProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto it = m_captions.constFind(section);
        if (it != m_captions.constEnd())
            return *it;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
