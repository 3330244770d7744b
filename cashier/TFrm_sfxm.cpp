/*
 * Maintains the charge-item list. The dialog keeps a copy of the items in m_items, in the same
 * order as the rows of the list widget, and rebuilds both in reload after every change. The 添加
 * button works in two steps: the first click switches to adding mode (the button reads 保存, 删除 is
 * disabled, the name box is cleared), and the second click adds the typed name. Enter in the name
 * box saves a new item in adding mode and renames the current item otherwise.
 */
#include "TFrm_sfxm.h"

#include "DbError.h"
#include "EnterKey.h"
#include "UiServices.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_sfxm::TFrm_sfxm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrm_sfxm"));
    setWindowTitle(QStringLiteral("收费项目维护"));
    resize(420, 420);
    auto *box = new QGroupBox(QStringLiteral("收费项目列表"), this);
    auto *boxLayout = new QVBoxLayout(box);
    m_list = new QListWidget(box);
    boxLayout->addWidget(m_list);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("收费项目名称："), this));
    m_name = new QLineEdit(this);
    m_name->setToolTip(QStringLiteral("修改名称后按回车保存"));
    nameRow->addWidget(m_name, 1);

    auto *buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addStretch();
    for (QPushButton *b : {m_add, m_delete, close})
        buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &TFrm_sfxm::addOrSave);
    connect(m_delete, &QPushButton::clicked, this, &TFrm_sfxm::remove);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    EnterKey::doesJob(m_name);
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_adding)
            addOrSave();
        else
            renameCurrent();
    });
    // While adding, moving through the list must not overwrite the name being typed.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] {
        if (!m_adding)
            m_name->setText(current() ? current()->name : QString());
    });

    try {
        // A failure to restore the built-in items is reported, but the list is still loaded.
        ChargeItems::ensureBuiltIns();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    reload();
}

const ChargeItems::Item *TFrm_sfxm::current() const
{
    const int r = m_list->currentRow();
    // The row is checked against m_items, because the list reports -1 when it is empty or has no
    // current row.
    return r >= 0 && r < m_items.size() ? &m_items.at(r) : nullptr;
}

void TFrm_sfxm::reload(qint64 select)
{
    try {
        m_items = ChargeItems::all();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        // After an error the list is left empty, so current() returns null and rename and delete
        // do nothing.
        m_items.clear();
    }
    m_list->clear();
    // When `select` matches no item (0 by default), the first row is selected. An empty list
    // selects nothing.
    int row = m_items.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_items.size(); ++i) {
        m_list->addItem(m_items.at(i).name);
        if (m_items.at(i).id == select)
            row = i;
    }
    m_list->setCurrentRow(row);
    m_name->setText(current() ? current()->name : QString());
}

void TFrm_sfxm::addOrSave()
{
    if (!m_adding) {
        m_adding = true;
        m_add->setText(QStringLiteral("保存"));
        m_delete->setEnabled(false);
        m_name->clear();
        m_name->setFocus();
        return;
    }
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("请输入收费项目名称！"), UiServices::captionInfo());
        m_name->setFocus();
        return;
    }
    const qint64 id = ChargeItems::add(name, this);
    // A returned 0 means nothing was added. The dialog stays in adding mode so staff can change
    // the name and try again.
    if (id == 0)
        return;
    m_adding = false;
    m_add->setText(QStringLiteral("添加"));
    m_delete->setEnabled(true);
    reload(id);
}

void TFrm_sfxm::renameCurrent()
{
    const ChargeItems::Item *item = current();
    const QString name = m_name->text().trimmed();
    if (!item || name.isEmpty() || name == item->name)
        return;
    // The key is copied before rename, so reload works from a value rather than from a pointer
    // into m_items, which reload replaces.
    const qint64 id = item->id;
    ChargeItems::rename(*item, name, this);
    reload(id);
}

void TFrm_sfxm::remove()
{
    if (const ChargeItems::Item *item = current()) {
        // The item below is selected next. For example, deleting row 2 of 5 selects the item that
        // was row 3. Deleting the last row passes 0, which selects the first row.
        const qint64 next = m_list->currentRow() + 1 < m_items.size() ? m_items.at(m_list->currentRow() + 1).id : 0;
        if (ChargeItems::remove(*item, this))
            reload(next);
    }
}
