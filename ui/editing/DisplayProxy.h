#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <functional>

// Shows some columns of a list differently from how they are stored: a key
// as the name a lookup gives it, a date column as a date. Only the display
// text changes; the stored values stay readable under Qt::EditRole and through
// the source model (EditListBinding reads records from the source).
//
//     auto *shown = new DisplayProxy(this);
//     shown->setSourceModel(model);
//     shown->setFormatter(jobColumn, [this](const QVariant &id) { return LookupLists::nameOf(m_jobs, id); });
//     shown->setFormatter(dateColumn, DisplayProxy::dateOnly);
class DisplayProxy : public QIdentityProxyModel
{
    Q_OBJECT

public:
    using Formatter = std::function<QVariant(const QVariant &)>;

    explicit DisplayProxy(QObject *parent = nullptr);

    void setFormatter(int column, Formatter formatter);
    // A caption kept by the proxy, so it survives the source model being
    // pointed at a new statement.
    void setCaption(int column, const QString &caption);
    // A date or date-time column shown as "yyyy-MM-dd" (blank when empty).
    static QVariant dateOnly(const QVariant &value);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QHash<int, Formatter> m_formatters;
    QHash<int, QString> m_captions;
};
