/*
 * Keeps an editable copy of one row of the lead list and moves between browsing and editing. 新增
 * and 修改 start editing; 保存 checks the required fields, copies the values into the list and writes
 * every pending change; 放弃 rolls them all back. Each change of row or values goes through load(),
 * which emits valuesChanged.
 */
#include "LeadEditor.h"

#include "DbError.h"
#include "LeadList.h"
#include "UiServices.h"

LeadEditor::LeadEditor(LeadList &list, int currentRow, QObject *parent)
    : QObject(parent), m_list(list), m_row(currentRow)
{
    load();
}

QStringList LeadEditor::requiredFields()
{
    return {"客户卡号", "客户名称", "性别", "接洽门市", "录入时间"};
}

void LeadEditor::load()
{
    // Past the end the row clamps to the last one; on an empty list it becomes -1, and values(-1)
    // gives an empty map.
    if (m_row >= m_list.rowCount())
        m_row = m_list.rowCount() - 1;
    m_values = m_list.values(m_row);
    emit valuesChanged();
}

void LeadEditor::setEditing(bool editing)
{
    m_editing = editing;
    emit stateChanged();
}

void LeadEditor::setValue(const QString &caption, const QVariant &value)
{
    // Values are changed only while editing; at other times the call does nothing.
    if (m_editing)
        m_values.insert(caption, value);
}

void LeadEditor::add()
{
    if (m_editing)
        return;
    // The new row has every field null and is marked as inserted until 保存.
    m_row = m_list.appendRow({});
    load();
    setEditing(true);
}

void LeadEditor::remove()
{
    if (m_editing || m_row < 0)
        return;
    if (!UiServices::instance().question(m_parent, QStringLiteral("确定要删除这条记录吗?"), QStringLiteral("删除提示")))
        return;
    // The next row moves up into this index, so load() shows it, or the new last row if the
    // removed one was last.
    m_list.removeRowPending(m_row);
    load();
}

void LeadEditor::modify()
{
    if (m_editing || m_row < 0)
        return;
    setEditing(true);
}

bool LeadEditor::save()
{
    if (!m_editing)
        return false;
    for (const QString &f : requiredFields()) {
        // Only whitespace counts as empty, so "  " fails the check.
        if (m_values.value(f).toString().trimmed().isEmpty()) {
            UiServices::instance().information(m_parent, QStringLiteral("客户卡号,客户姓名,性别,接洽门市,时间  不能为空！"),
                                               QStringLiteral("提示"));
            return false;
        }
    }
    m_list.setValues(m_row, m_values);
    try {
        // Writes every pending change in the list, not only this row. On a DbError the editor
        // stays in editing and the changes stay pending.
        m_list.applyUpdates();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_parent, e);
        return false;
    }
    load();
    setEditing(false);
    return true;
}

void LeadEditor::cancel()
{
    if (!m_editing)
        return;
    // The id is read before cancelUpdates rebuilds and re-sorts the rows. A new row has a null id
    // and falls back to the last row.
    const QVariant id = m_values.value(QStringLiteral("id"));
    m_list.cancelUpdates();
    m_row = -1;
    for (int r = 0; r < m_list.rowCount(); ++r)
        if (!id.isNull() && m_list.values(r).value(QStringLiteral("id")) == id)
            m_row = r;
    if (m_row < 0)
        m_row = m_list.rowCount() - 1;
    load();
    setEditing(false);
}

bool LeadEditor::requestClose()
{
    if (!m_editing)
        return true;
    if (!UiServices::instance().question(m_parent, QStringLiteral("记录尚未保存！您确定要退出吗?"), QStringLiteral("退出提示")))
        return false;
    // Discards the pending changes without emitting stateChanged, because the window is closing.
    m_list.cancelUpdates();
    m_editing = false;
    return true;
}
