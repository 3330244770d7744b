/*
 * Builds the potential-customer form over a LeadEditor, which holds the row values and the
 * browse/edit state. Boxes are stored by the list caption that the editor uses as a value key, so
 * showValues() copies editor values into the boxes and collect() copies box contents back under
 * the same keys. The editor's valuesChanged and stateChanged signals drive every refresh, and the
 * window closes only when the editor agrees.
 */
#include "TFrm_qzkhzl.h"

#include "ButtonRow.h"
#include "EditWidgets.h"
#include "EnterKey.h"
#include "Database.h"
#include "DateText.h"
#include "LeadList.h"
#include "MoneyBox.h"
#include "UiServices.h"

#include <QComboBox>
#include "DateBox.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrm_qzkhzl::TFrm_qzkhzl(LeadList &list, int currentRow, Mode mode, QWidget *parent)
    : QDialog(parent), m_editor(list, currentRow)
{
    setWindowTitle(QStringLiteral("客户资料(潜在)"));
    m_editor.setMessageParent(this);
    auto *form = new QFormLayout;
    // The label is what the form shows; the caption is the key shared with the editor's values,
    // e.g. the 客户姓名 row stores under 客户名称.
    auto text = [&](const char *label, const char *caption) {
        auto *e = new QLineEdit(this);
        m_texts.insert(QString::fromUtf8(caption), e);
        form->addRow(QString::fromUtf8(label), e);
    };
    auto choice = [&](const char *label, const char *caption, const QList<QPair<QString, QVariant>> &items) {
        auto *c = new QComboBox(this);
        // The blank first item carries a null value, so leaving a choice empty stores null.
        c->addItem(QString(), QVariant());
        for (const auto &i : items)
            c->addItem(i.first, i.second);
        m_choices.insert(QString::fromUtf8(caption), c);
        form->addRow(QString::fromUtf8(label), c);
    };
    // Series entries use the name as both text and value, while staff entries show the name but
    // store Empe_ID.
    QList<QPair<QString, QVariant>> series, staff;
    try {
        QSqlQuery q = Database::con1().query(QStringLiteral("select * from T_PhotoSeries"));
        while (q.next())
            series << qMakePair(q.value(QStringLiteral("Phse_Name")).toString(), q.value(QStringLiteral("Phse_Name")));
        QSqlQuery e = Database::con1().query(QStringLiteral("select * from T_Employee"));
        while (e.next())
            staff << qMakePair(e.value(QStringLiteral("Empe_Name")).toString(), e.value(QStringLiteral("Empe_ID")));
    } catch (const DbError &e) {
        // The window is still built, with whatever entries were read before the failure.
        UiServices::instance().databaseError(this, e);
    }
    text("客户卡号", "客户卡号");
    text("客户姓名", "客户名称");
    choice("性别", "性别", {{"男", "男"}, {"女", "女"}});
    choice("拍摄类型", "拍摄类型", {{"婚纱照", "婚纱照"}, {"艺术写真", "艺术写真"}, {"其他", "其他"}});
    choice("较欣赏套系", "较欣赏套系", series);
    text("预算", "预算");
    acceptMoneyOnly(m_texts.value(QStringLiteral("预算")));
    text("联系电话", "电话");
    text("手机", "手机");
    text("地址", "地址");
    choice("接洽门市", "接洽门市", staff);
    m_date = new DateBox(this);
    form->addRow(QStringLiteral("时间"), m_date);

    QHBoxLayout *buttons = buttonRow(this, m_buttons,
                                     {{"添加", &TFrm_qzkhzl::pressAdd},
                                      {"删除", &TFrm_qzkhzl::pressDelete},
                                      {"修改", &TFrm_qzkhzl::pressModify},
                                      {"保存", &TFrm_qzkhzl::pressSave},
                                      {"放弃", &TFrm_qzkhzl::pressCancel}});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Connected before add() or modify() runs below, so that call's signals already refresh the
    // boxes and buttons.
    connect(&m_editor, &LeadEditor::valuesChanged, this, &TFrm_qzkhzl::showValues);
    connect(&m_editor, &LeadEditor::stateChanged, this, &TFrm_qzkhzl::showState);
    showValues();
    showState();
    // Enter in the last box goes to 保存, not round to the card number.
    EnterKey::endsAt(m_buttons.value(QStringLiteral("保存")));
    if (mode == Mode::Add)
        m_editor.add();
    else
        m_editor.modify();
    focusFirstBox();
}

void TFrm_qzkhzl::focusFirstBox()
{
    m_texts.value(QStringLiteral("客户卡号"))->setFocus(Qt::OtherFocusReason);
}

void TFrm_qzkhzl::showValues()
{
    const QVariantMap &v = m_editor.values();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const QVariant value = v.value(it.key());
        // A non-null budget is printed with up to 15 significant digits, so 2500000 shows as
        // 2500000; a null budget shows empty.
        it.value()->setText(it.key() == QStringLiteral("预算") && !value.isNull() ? QString::number(value.toDouble(), 'g', 15)
                                                                                 : value.toString());
    }
    // A value without a choice shows the blank first item.
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it)
        it.value()->setCurrentIndex(qMax(0, choiceIndexOf(it.value(), v.value(it.key()))));
    // The 时间 row's value lives under the 录入时间 key.
    m_date->setValue(v.value(QStringLiteral("录入时间")));
}

void TFrm_qzkhzl::showState()
{
    const bool editing = m_editor.isEditing();
    // Browse and edit enable opposite button groups, so 保存 and 放弃 are available only while
    // editing.
    for (const char *c : {"添加", "删除", "修改"})
        m_buttons.value(QString::fromUtf8(c))->setEnabled(!editing);
    for (const char *c : {"保存", "放弃"})
        m_buttons.value(QString::fromUtf8(c))->setEnabled(editing);
    for (QLineEdit *e : std::as_const(m_texts))
        e->setReadOnly(!editing);
    for (QComboBox *c : std::as_const(m_choices))
        c->setEnabled(editing);
    m_date->setEnabled(editing);
}

void TFrm_qzkhzl::collect()
{
    // Outside editing nothing is copied, so a save pressed then reaches the editor without box
    // values.
    if (!m_editor.isEditing())
        return;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        m_editor.setValue(it.key(), it.value()->text());
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it)
        m_editor.setValue(it.key(), it.value()->currentData());
    m_editor.setValue(QStringLiteral("录入时间"), m_date->value());
}

void TFrm_qzkhzl::done(int result)
{
    // Every close path (close button, Esc, accept) passes here; a refusal from requestClose keeps
    // the window open.
    if (!m_editor.requestClose())
        return;
    QDialog::done(result);
}
