/*
 * A customer-record dialog that shows one row of a CustomerList through a CustomerEditor and sends
 * every change back to it. Widgets are kept in maps by caption, and the same caption is the key of
 * the editor's value, so showValues() fills them from the editor and user edits call setValue()
 * with that caption. The editor's valuesChanged and stateChanged signals drive showValues() and
 * showState(), and m_showing marks when the dialog itself is writing to widgets so those writes
 * are not sent back. Saving, loading a photo and closing first call collect() to push the widgets'
 * current contents into the editor.
 */
#include "TFrmCustomEdit.h"

#include "ButtonRow.h"
#include "EditWidgets.h"
#include "CardDevice.h"
#include "CustomerList.h"
#include "Database.h"
#include "DateText.h"
#include "UiServices.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include "DateBox.h"
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

} // namespace

TFrmCustomEdit::TFrmCustomEdit(CustomerList &list, int currentRow, QWidget *parent)
    : QDialog(parent), m_editor(list, currentRow)
{
    setWindowTitle(QStringLiteral("客户资料"));
    m_editor.setMessageParent(this);

    auto *grid = new QGridLayout;
    int row = 0, col = 0;
    // Lays out label/editor pairs two per row: the first caption takes grid columns 0-1 and the
    // second 2-3, then the row advances. So 客户卡号 and 客户姓名 share row 0, and 性别 starts row 1.
    auto place = [&](const QString &caption, QWidget *w) {
        grid->addWidget(new QLabel(caption, this), row, col * 2);
        grid->addWidget(w, row, col * 2 + 1);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    };
    auto text = [&](const char *caption) {
        auto *e = new QLineEdit(this);
        // The caption serves as both the label and the editor's value key.
        m_texts.insert(QString::fromUtf8(caption), e);
        place(QString::fromUtf8(caption), e);
    };
    auto choice = [&](const char *caption) {
        auto *c = new QComboBox(this);
        m_choices.insert(QString::fromUtf8(caption), c);
        place(QString::fromUtf8(caption), c);
    };
    text("客户卡号");
    m_texts.value(QStringLiteral("客户卡号"))->setMaxLength(CardWriting::MaxCardText); // what a card holds
    text("客户姓名");
    choice("性别");
    m_birthday = new DateBox(this);
    place(QStringLiteral("生日"), m_birthday);
    text("职业");
    text("电话");
    text("手机");
    text("小灵通");
    // The customer asked not to get SMS: the automatic reminders pass them
    // by and the SMS window leaves their number unticked.
    m_noSms = new QCheckBox(QStringLiteral("不接收短信"), this);
    m_noSms->setObjectName(QStringLiteral("noSms"));
    // Placed with an empty label, since the box carries its own text.
    place(QString(), m_noSms);
    text("电子邮件");
    text("工作单位");
    choice("客户等级");
    choice("客户类别");
    choice("客户区域");
    choice("消息来源");
    text("住址");
    text("介绍人");
    text("介绍人编号");
    m_remark = new QPlainTextEdit(this);
    m_remark->setMaximumHeight(60);
    place(QStringLiteral("备注"), m_remark);

    m_photo = new QLabel(this);
    m_photo->setFixedSize(120, 150);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setScaledContents(true);
    m_photo->setToolTip(QStringLiteral("点击右键添加图片"));
    m_photo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_photo, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        QAction *load = menu.addAction(QStringLiteral("添加图片"));
        // Loading is offered only while the editor lets values change.
        load->setEnabled(m_editor.canEditValues());
        if (menu.exec(m_photo->mapToGlobal(pos)) == load) {
            const QString file = UiServices::instance().openFileName(this, QStringLiteral("添加图片"), QString(),
                                                                     QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png)"));
            if (!file.isEmpty())
                loadPhoto(file);
        }
    });

    // buttonRow fills m_buttons by caption, and showState() looks the buttons up by those
    // captions.
    QHBoxLayout *buttons = buttonRow(this, m_buttons,
                                     {{"添加", &TFrmCustomEdit::pressAdd},
                                      {"删除", &TFrmCustomEdit::pressDelete},
                                      {"修改", &TFrmCustomEdit::pressModify},
                                      {"保存", &TFrmCustomEdit::pressSave},
                                      {"放弃", &TFrmCustomEdit::pressCancel},
                                      {"添加配偶资料", &TFrmCustomEdit::pressAddSpouse},
                                      {"写磁卡", &TFrmCustomEdit::pressWriteCard}});

    auto *top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addWidget(m_photo, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    fillChoices();
    // Connected before the general activated handler below, so chooseRegion() runs before the
    // region's value is set.
    connect(m_choices.value(QStringLiteral("客户区域")), &QComboBox::activated, this, &TFrmCustomEdit::regionChosen);
    connect(&m_editor, &CustomerEditor::valuesChanged, this, &TFrmCustomEdit::showValues);
    connect(&m_editor, &CustomerEditor::stateChanged, this, &TFrmCustomEdit::showState);
    // Typed values go into the row as they change.
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it) {
        const QString caption = it.key();
        // textEdited fires only on typing, not on setText(), so no m_showing guard is needed here;
        // the same holds for activated on the lists.
        connect(it.value(), &QLineEdit::textEdited, this, [this, caption](const QString &t) { m_editor.setValue(caption, t); });
    }
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it) {
        const QString caption = it.key();
        QComboBox *box = it.value();
        connect(box, &QComboBox::activated, this, [this, caption, box](int i) { m_editor.setValue(caption, box->itemData(i)); });
    }
    // These widgets also signal on changes made in code, so m_showing keeps showValues() from
    // echoing values back into the editor.
    connect(m_birthday, &DateBox::valueChanged, this, [this] {
        if (!m_showing)
            m_editor.setValue(QStringLiteral("生日"), m_birthday->value());
    });
    connect(m_noSms, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_editor.setValue(QStringLiteral("不接收短信"), on);
    });
    connect(m_remark, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_editor.setValue(QStringLiteral("备注"), m_remark->toPlainText());
    });
    // Shows the starting row and button state once, before any signal comes from the editor.
    showValues();
    showState();
}

void TFrmCustomEdit::fillChoices()
{
    // Each list starts with a blank item carrying a null value, so a blank choice stores null. The
    // other items show the name column and carry the id.
    auto fill = [&](const char *caption, const QString &sql, const char *nameCol, const char *idCol) {
        QComboBox *box = m_choices.value(QString::fromUtf8(caption));
        box->clear();
        box->addItem(QString(), QVariant());
        QSqlQuery q = Database::con1().query(sql);
        while (q.next())
            box->addItem(q.value(QString::fromUtf8(nameCol)).toString(), q.value(QString::fromUtf8(idCol)));
    };
    QComboBox *sex = m_choices.value(QStringLiteral("性别"));
    sex->addItem(QString(), QVariant());
    sex->addItem(QStringLiteral("男"), QStringLiteral("男"));
    sex->addItem(QStringLiteral("女"), QStringLiteral("女"));
    // A database failure is reported and stops the remaining lists, which then stay empty.
    try {
        fill("客户等级", QStringLiteral("select * from T_AreaGrade"), "Argd_Name", "Argd_ID");
        fill("客户类别", QStringLiteral("select * from T_PrinkArea"), "Pkar_Name", "Pkar_ID");
        fill("客户区域", QStringLiteral("select * from T_VariedKind where Kind_Sign=4"), "Kind_Name", "Kind_ID");
        fill("消息来源", QStringLiteral("select * from T_VariedKind where Kind_Sign=9"), "Kind_Name", "Kind_ID");
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrmCustomEdit::showValues()
{
    // Set for the whole refresh, so the widgets' change signals are ignored.
    m_showing = true;
    const QVariantMap &v = m_editor.values();
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        it.value()->setText(v.value(it.key()).toString());
    // A value without a choice shows the blank first item.
    for (auto it = m_choices.cbegin(); it != m_choices.cend(); ++it)
        it.value()->setCurrentIndex(qMax(0, choiceIndexOf(it.value(), v.value(it.key()))));
    m_birthday->setValue(v.value(QStringLiteral("生日")));
    m_noSms->setChecked(v.value(QStringLiteral("不接收短信")).toBool());
    m_remark->setPlainText(v.value(QStringLiteral("备注")).toString());
    QPixmap photo;
    // The photo bytes are read as JPEG; empty or unreadable data gives a null pixmap, which clears
    // the picture.
    photo.loadFromData(m_editor.photo(), "JPG");
    m_photo->setPixmap(photo);
    m_showing = false;
}

void TFrmCustomEdit::showState()
{
    const bool editing = m_editor.isEditing();
    // Add, delete and modify are offered only outside editing, and save and cancel only during it.
    for (const char *c : {"添加", "删除", "修改"})
        m_buttons.value(QString::fromUtf8(c))->setEnabled(!editing);
    for (const char *c : {"保存", "放弃"})
        m_buttons.value(QString::fromUtf8(c))->setEnabled(editing);
    // Whether fields take input follows canEditValues(), separately from the editing state.
    const bool writable = m_editor.canEditValues();
    for (QLineEdit *e : std::as_const(m_texts))
        e->setReadOnly(!writable);
    for (QComboBox *c : std::as_const(m_choices))
        c->setEnabled(writable);
    m_birthday->setReadOnly(!writable);
    m_noSms->setEnabled(writable);
    m_remark->setReadOnly(!writable);
}

void TFrmCustomEdit::collect()
{
    // Nothing is pushed while values cannot change. Lists are not read here, since each choice is
    // sent when it is picked.
    if (!m_editor.canEditValues())
        return;
    for (auto it = m_texts.cbegin(); it != m_texts.cend(); ++it)
        m_editor.setValue(it.key(), it.value()->text());
    m_editor.setValue(QStringLiteral("生日"), m_birthday->value());
    m_editor.setValue(QStringLiteral("不接收短信"), m_noSms->isChecked());
    m_editor.setValue(QStringLiteral("备注"), m_remark->toPlainText());
}

void TFrmCustomEdit::pressSave()
{
    // Pending typing is pushed first, so the save sees every widget's current contents.
    collect();
    m_editor.save();
}

void TFrmCustomEdit::pressWriteCard()
{
    // The card box is passed along with its text.
    CardWriting::writeButton(this, m_texts.value(QStringLiteral("客户卡号"))->text(), m_texts.value(QStringLiteral("客户卡号")));
}

void TFrmCustomEdit::regionChosen(int index)
{
    QComboBox *box = m_choices.value(QStringLiteral("客户区域"));
    // Index 0 is the blank item, so choosing it passes an empty region name; focus then returns to
    // the list.
    m_editor.chooseRegion(box->itemData(index), index > 0 ? box->itemText(index) : QString());
    box->setFocus();
}

bool TFrmCustomEdit::loadPhoto(const QString &fileName)
{
    if (!m_editor.canEditValues())
        return false;
    // Stored as JPEG, scaled down to a sensible size.
    const QByteArray jpeg = CustomerList::photoFromFile(fileName);
    if (jpeg.isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("所选文件不是图片，请选择 JPG、PNG 或 BMP 图片文件!"));
        return false;
    }
    // The typed values are pushed before the photo is set.
    collect();
    m_editor.setValue(QStringLiteral("相片"), jpeg);
    QPixmap photo;
    // The label shows the new photo at once, without waiting for a refresh from the editor.
    photo.loadFromData(jpeg, "JPG");
    m_photo->setPixmap(photo);
    return true;
}

void TFrmCustomEdit::done(int result)
{
    // Every close path (accept, reject, closing the window) ends here. requestClose() can refuse,
    // which keeps the dialog open.
    collect();
    if (!m_editor.requestClose())
        return;
    QDialog::done(result);
}
