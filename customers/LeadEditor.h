#pragma once

#include <QObject>
#include <QVariantMap>

class LeadList;
class QWidget;

// The rules of the potential-customer window (TFrm_qzkhzl) over the
// workspace's lead list, whose changes stay pending until 保存 writes them
// all: 删除 only marks the row, 放弃 brings every pending change back.
class LeadEditor : public QObject
{
    Q_OBJECT

public:
    LeadEditor(LeadList &list, int currentRow, QObject *parent = nullptr);

    bool isEditing() const { return m_editing; }
    int currentRow() const { return m_row; }
    const QVariantMap &values() const { return m_values; }
    void setValue(const QString &caption, const QVariant &value);
    void setMessageParent(QWidget *parent) { m_parent = parent; }

    void add();
    void remove();
    void modify();
    bool save();
    void cancel();
    bool requestClose();

    // The fields 保存 requires (客户卡号, 客户名称, 性别, 接洽门市, 录入时间).
    static QStringList requiredFields();

signals:
    void valuesChanged();
    void stateChanged();

private:
    void load();
    void setEditing(bool editing);

    LeadList &m_list;
    int m_row = -1;
    bool m_editing = false;
    QVariantMap m_values;
    QWidget *m_parent = nullptr;
};
