/*
 * A one-row search dialog over a CustomerList: a combo of the list's column captions, a text box
 * and a button. Clicking the button, or pressing Enter through EnterKey, hands the chosen caption
 * and the text to the list's setFieldFilter. Picture columns are never offered, and a DbError from
 * filtering is shown here rather than passed on.
 */
#include "TFrm_finddate.h"

#include "CustomerList.h"
#include "DbError.h"
#include "EnterKey.h"
#include "UiServices.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TFrm_finddate::TFrm_finddate(CustomerList &list, QWidget *parent)
    : QDialog(parent), m_list(list)
{
    setWindowTitle(QStringLiteral("查找"));
    m_field = new QComboBox(this);
    for (const CustomerColumn &c : CustomerList::columns())
        if (c.type != ColumnType::Picture)
            m_field->addItem(c.caption);
    // Matches 客户姓名 only if that caption was added; with no match a non-editable combo keeps its
    // first item current.
    m_field->setCurrentText(QStringLiteral("客户姓名"));
    m_text = new QLineEdit(this);
    m_find = new QPushButton(QStringLiteral("开始查找"), this);
    EnterKey::presses(m_find); // Enter searches: the window has no other purpose
    connect(m_find, &QPushButton::clicked, this, &TFrm_finddate::find);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_field);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_find);
}

void TFrm_finddate::find()
{
    try {
        m_list.setFieldFilter(m_field->currentText(), m_text->text());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}
