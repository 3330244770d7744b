#include "TFrmTxSet.h"

#include "AppConfig.h"
#include "DateBox.h"
#include "Database.h"
#include "DbError.h"
#include "ReminderQueries.h"
#include "UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace {
const QString keyEnabled = QStringLiteral("启用提醒");
const QString keyTime = QStringLiteral("提醒时间");
const QString keyDays = QStringLiteral("提前发送天数");
const QString keyText = QStringLiteral("提醒内容");
} // namespace

ReminderSetting ReminderSetting::read(const QString &section)
{
    const IniFile ini = AppConfig::file();
    ReminderSetting s;
    s.enabled = ini.readBool(section, keyEnabled, false);
    const QTime t = QTime::fromString(ini.readString(section, keyTime, QStringLiteral("12:00")).trimmed(), QStringLiteral("H:mm"));
    s.time = t.isValid() ? t : QTime(12, 0);
    s.daysAhead = ini.readInteger(section, keyDays, 7);
    s.text = ini.readString(section, keyText);
    return s;
}

bool ReminderSetting::write(const QString &section) const
{
    IniFile ini = AppConfig::file();
    bool ok = ini.writeBool(section, keyEnabled, enabled);
    ok = ini.writeString(section, keyTime, time.toString(QStringLiteral("HH:mm"))) && ok;
    ok = ini.writeInteger(section, keyDays, daysAhead) && ok;
    ok = ini.writeString(section, keyText, text) && ok;
    return ok;
}

QStringList ReminderTemplates::names()
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("SELECT Ncus_Style FROM T_NoteCommUse")))
        out << r.value(0).toString();
    return out;
}

QString ReminderTemplates::text(const QString &name)
{
    return Database::con1()
        .value(QStringLiteral("SELECT Ncus_Content FROM T_NoteCommUse where Ncus_Style=:s"), {{"s", name}})
        .toString();
}

TFrmTxSet::TFrmTxSet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmTxSet"));
    setWindowTitle(QStringLiteral("提醒设置"));
    auto *outer = new QHBoxLayout(this);
    m_kinds = new QTabBar(this);
    m_kinds->setShape(QTabBar::RoundedWest);
    m_kinds->setUsesScrollButtons(false); // all seven kinds in view
    for (int k = 0; k < ReminderQueries::KindCount; ++k)
        m_kinds->addTab(ReminderQueries::caption(ReminderQueries::Kind(k)));
    outer->addWidget(m_kinds, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    m_enabled = new QCheckBox(QStringLiteral("启用提醒"), this);
    right->addWidget(m_enabled);
    auto *form = new QFormLayout;
    m_time = new TimeBox(this);
    form->addRow(QStringLiteral("发送时间"), m_time);
    m_days = new QSpinBox(this);
    m_days->setRange(0, 365);
    form->addRow(QStringLiteral("提前发送天数"), m_days);
    m_templates = new QComboBox(this);
    m_templates->setEditable(false);
    form->addRow(QStringLiteral("短信模板"), m_templates);
    right->addLayout(form);
    right->addWidget(new QLabel(QStringLiteral("短信内容"), this));
    m_text = new QPlainTextEdit(this);
    right->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    right->addLayout(buttons);
    outer->addLayout(right, 1);
    setFixedSize(sizeHint().expandedTo(QSize(560, 400)));

    try {
        m_templates->addItems(ReminderTemplates::names());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    m_templates->setCurrentIndex(-1);

    // The photo anniversary is current when the dialog opens.
    m_kinds->setCurrentIndex(ReminderQueries::PhotoAnniversary);
    m_current = m_kinds->currentIndex();
    showSetting(ReminderSetting::read(m_kinds->tabText(m_current)));

    connect(m_kinds, &QTabBar::currentChanged, this, &TFrmTxSet::kindChanged);
    connect(m_save, &QPushButton::clicked, this, &TFrmTxSet::saveCurrent);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_templates, &QComboBox::activated, this, &TFrmTxSet::chooseTemplate);
}

ReminderSetting TFrmTxSet::shown() const
{
    ReminderSetting s;
    s.enabled = m_enabled->isChecked();
    s.time = m_time->time();
    s.daysAhead = m_days->value();
    s.text = m_text->toPlainText();
    return s;
}

void TFrmTxSet::showSetting(const ReminderSetting &s)
{
    m_enabled->setChecked(s.enabled);
    m_time->setTime(s.time);
    m_days->setValue(s.daysAhead);
    m_text->setPlainText(s.text);
}

void TFrmTxSet::saveCurrent()
{
    if (m_current < 0)
        return;
    if (!shown().write(m_kinds->tabText(m_current)))
        UiServices::instance().error(this, QStringLiteral("提醒设置无法写入Config.ini!"));
}

void TFrmTxSet::kindChanged(int index)
{
    // Leaving a kind writes it; then the new kind's settings are shown.
    saveCurrent();
    m_current = index;
    showSetting(ReminderSetting::read(m_kinds->tabText(index)));
}

void TFrmTxSet::chooseTemplate(int index)
{
    if (index < 0)
        return;
    try {
        m_text->setPlainText(ReminderTemplates::text(m_templates->itemText(index)));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}
