#pragma once

#include <QObject>
#include <QSqlRecord>
#include <QVariant>
#include <QVariantMap>

class CustomerList;
class QWidget;

// The rules of the customer window (TFrmCustomEdit) over the workspace's
// customer list: the row being shown (the list's current row, or a new row),
// its values keyed by caption, the row's state (browsing, being added, being
// edited) and the buttons' state, which are two different things: the window
// always opens in browsing state, even on a row the list has just started.
class CustomerEditor : public QObject
{
    Q_OBJECT

public:
    enum class RowState { Browse, Insert, Edit };

    CustomerEditor(CustomerList &list, int currentRow, QObject *parent = nullptr);

    // The list's "添加": a new empty row, shown in browsing state.
    void startNewRow();

    RowState rowState() const { return m_rowState; }
    bool isEditing() const { return m_editing; } // buttons in editing state
    bool canEditValues() const { return m_rowState != RowState::Browse; }
    int currentRow() const { return m_row; }
    const QVariantMap &values() const { return m_values; }
    QVariant value(const QString &caption) const { return m_values.value(caption); }
    void setValue(const QString &caption, const QVariant &value);
    void setMessageParent(QWidget *parent) { m_parent = parent; }
    // The photo of the person shown (JPEG data): a picture just loaded, or the
    // stored one, read from the database when the person is shown.
    QByteArray photo() const;

    // The buttons. Each does nothing when its button would be disabled.
    void add();
    void remove();
    void modify();
    bool save();
    void cancel();
    void addSpouse();
    // Asks when the row is being added or edited; true when the window may close.
    bool requestClose();

    // Choosing a region: stores its key and puts its name in the address.
    void chooseRegion(const QVariant &kindId, const QString &name);

signals:
    void valuesChanged();
    void stateChanged();

private:
    void loadCurrent();
    // Writes the row; false with the message to show when it could not.
    bool post(QString *failure);
    void setEditing(bool editing);
    // A new row (the list's "添加") that holds no value yet.
    bool untouchedNewRow() const;

    CustomerList &m_list;
    int m_row = -1;
    RowState m_rowState = RowState::Browse;
    bool m_editing = false;
    QVariantMap m_values;
    QSqlRecord m_asRead; // the current row as the list read it
    QWidget *m_parent = nullptr;
    mutable QVariant m_photoId; // whose stored photo m_photo holds
    mutable QByteArray m_photo;
};
