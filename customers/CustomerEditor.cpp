#include "CustomerEditor.h"

#include "CustomerList.h"
#include "DbError.h"
#include "UiServices.h"

#include <QDateTime>
#include <QSqlRecord>

CustomerEditor::CustomerEditor(CustomerList &list, int currentRow, QObject *parent)
    : QObject(parent), m_list(list), m_row(currentRow)
{
    loadCurrent();
}

void CustomerEditor::loadCurrent()
{
    m_values.clear();
    const QSqlRecord r = m_list.record(m_row);
    m_asRead = r;
    if (r.isEmpty())
        m_row = -1;
    for (int i = 0; i < r.count(); ++i)
        m_values.insert(r.fieldName(i), r.value(i));
    emit valuesChanged();
}

void CustomerEditor::setValue(const QString &caption, const QVariant &value)
{
    if (m_rowState == RowState::Browse)
        return;
    m_values.insert(caption, value);
}

void CustomerEditor::setEditing(bool editing)
{
    m_editing = editing;
    emit stateChanged();
}

void CustomerEditor::startNewRow()
{
    m_values.clear();
    m_rowState = RowState::Insert;
    emit valuesChanged();
    emit stateChanged();
}

bool CustomerEditor::untouchedNewRow() const
{
    if (m_rowState != RowState::Insert)
        return false;
    // An unticked box (不接收短信) is no more typed than an empty one.
    for (const QVariant &v : m_values) {
        const bool given = v.typeId() == QMetaType::Bool ? v.toBool() : !v.isNull() && !v.toString().isEmpty();
        if (given)
            return false;
    }
    return true;
}

void CustomerEditor::add()
{
    if (m_editing)
        return;
    // A row still being added or edited is posted first; a new row nothing
    // was typed into is simply replaced.
    if (m_rowState != RowState::Browse && !untouchedNewRow() && !save())
        return;
    startNewRow();
    setEditing(true);
}

void CustomerEditor::remove()
{
    if (m_editing)
        return;
    if (m_rowState == RowState::Insert) {
        m_rowState = RowState::Browse;
        loadCurrent();
        emit stateChanged();
        return;
    }
    if (m_row < 0)
        return;
    if (!UiServices::instance().question(m_parent, QStringLiteral("确定要删除这条记录吗?"), QStringLiteral("删除提示")))
        return;
    try {
        m_row = m_list.removeRow(m_row);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_parent, e);
    }
    m_rowState = RowState::Browse;
    loadCurrent();
    emit stateChanged();
}

void CustomerEditor::modify()
{
    if (m_editing)
        return;
    if (m_rowState == RowState::Browse) {
        // Editing an empty list starts a new row, as the list does.
        if (m_row < 0)
            m_values.clear();
        m_rowState = m_row < 0 ? RowState::Insert : RowState::Edit;
    }
    setEditing(true);
}

bool CustomerEditor::save()
{
    UiServices &ui = UiServices::instance();
    if (m_values.value(QStringLiteral("客户卡号")).toString().isEmpty()) {
        ui.information(m_parent, QStringLiteral("客户卡号不能为空!"));
        return false;
    }
    if (m_values.value(QStringLiteral("客户姓名")).toString().isEmpty()) {
        ui.information(m_parent, QStringLiteral("客户姓名不能为空!"));
        return false;
    }
    QString failure;
    if (m_rowState != RowState::Browse && !post(&failure)) {
        ui.information(m_parent, failure);
        // The row keeps its unsaved values and 放弃 stays available.
        setEditing(true);
        return false;
    }
    setEditing(false);
    return true;
}

bool CustomerEditor::post(QString *failure)
{
    try {
        QVariant id;
        if (m_rowState == RowState::Insert) {
            id = CustomerList::insertCustomer(m_values);
        } else {
            id = m_asRead.value(QStringLiteral("个人编号"));
            // Only what the user changed, and nothing at all when another
            // desk changed or deleted the row since this window read it.
            CustomerList::updateCustomer(m_asRead, m_values);
        }
        // The list shows the written row where it sorts, without reading the list again.
        m_row = m_list.placeRow(id);
        m_rowState = RowState::Browse;
        if (m_row >= 0)
            loadCurrent();
        else
            m_values.insert(QStringLiteral("个人编号"), id);
        return true;
    } catch (const RowConflict &e) {
        *failure = e.kind() == RowConflict::Deleted ? QStringLiteral("该记录已被其他工作站删除,请刷新客户资料列表后重试!")
                                                    : QStringLiteral("该记录已被其他工作站修改,请刷新客户资料列表后重试!");
        return false;
    } catch (const DbError &) {
        *failure = QStringLiteral("保存失败,请刷新客户资料列表后重试!");
        return false;
    }
}

void CustomerEditor::cancel()
{
    if (!m_editing)
        return;
    m_rowState = RowState::Browse;
    loadCurrent();
    setEditing(false);
}

void CustomerEditor::addSpouse()
{
    if (m_rowState != RowState::Browse && !save())
        return;
    const QVariantMap from = m_values;
    QVariantMap spouse;
    for (const char *c : {"客户卡号", "住址", "介绍人", "介绍人编号"})
        spouse.insert(QString::fromUtf8(c), from.value(QString::fromUtf8(c)));
    for (const char *c : {"客户等级", "客户类别", "客户区域"}) {
        const QVariant v = from.value(QString::fromUtf8(c));
        if (!v.isNull() && !v.toString().isEmpty())
            spouse.insert(QString::fromUtf8(c), v);
    }
    // The couple's wedding date when it is known; a date nobody gave stays
    // empty (today's would put them in today's anniversary reminders).
    const QVariant married = from.value(QStringLiteral("结婚日期"));
    if (!married.isNull() && !married.toString().isEmpty())
        spouse.insert(QStringLiteral("结婚日期"), married);
    m_values = spouse;
    m_rowState = RowState::Insert;
    emit valuesChanged();
    setEditing(true);
}

QByteArray CustomerEditor::photo() const
{
    const QVariant v = m_values.value(QStringLiteral("相片"));
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.toInt() == 0)
        return {};
    const QVariant id = m_values.value(QStringLiteral("个人编号"));
    if (m_photoId != id) {
        try {
            m_photo = CustomerList::photo(id);
        } catch (const DbError &) {
            m_photo.clear();
        }
        m_photoId = id;
    }
    return m_photo;
}

bool CustomerEditor::requestClose()
{
    if (m_rowState == RowState::Browse)
        return true;
    // A new record nothing was typed into is no unsaved work.
    if (untouchedNewRow()) {
        m_rowState = RowState::Browse;
        m_editing = false;
        loadCurrent();
        return true;
    }
    if (!UiServices::instance().ask(m_parent, QStringLiteral("记录未保存，是否退出?"), UiServices::Buttons::OkCancel, false, QStringLiteral("提示")))
        return false;
    m_rowState = RowState::Browse;
    m_editing = false;
    loadCurrent();
    return true;
}

void CustomerEditor::chooseRegion(const QVariant &kindId, const QString &name)
{
    if (m_rowState == RowState::Browse)
        return;
    m_values.insert(QStringLiteral("客户区域"), kindId);
    m_values.insert(QStringLiteral("住址"), name);
    emit valuesChanged();
}
