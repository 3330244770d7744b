/*
 * A settings dialog for the automatic reminders, with a vertical tab bar of kinds, the shared
 * studio name and per-kind editors for on/off, time, days ahead and text, plus a template picker.
 * m_current names the kind whose values the editors hold: switching tabs saves that kind, then
 * reads the new one and refreshes the sample customer and the preview. updatePreview checks the
 * text with ReminderText::problem and the studio-name rule, and fills it with m_sample when it
 * passes. ReminderTemplates reads named texts from T_NoteCommUse.
 */
#include "TFrmTxSet.h"

#include "AppConfig.h"
#include "StudioSetting.h"
#include "DateBox.h"
#include "Database.h"
#include "DbError.h"
#include "ReminderQueries.h"
#include "ReminderSender.h"
#include "ReminderText.h"
#include "UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

// The query has no ORDER BY, so names come in whatever order the database returns them.
QStringList ReminderTemplates::names()
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(QStringLiteral("SELECT Ncus_Style FROM T_NoteCommUse")))
        out << r.value(0).toString();
    return out;
}

QString ReminderTemplates::text(const QString &name)
{
    // Looked up by the style name the combo box shows.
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
    auto *studioForm = new QFormLayout;
    m_studio = new QLineEdit(this);
    m_studio->setObjectName(QStringLiteral("studioName"));
    m_studio->setPlaceholderText(QStringLiteral("短信中{店名}的内容，各工作站相同"));
    studioForm->addRow(QStringLiteral("店名"), m_studio);
    right->addLayout(studioForm);
    m_enabled = new QCheckBox(QStringLiteral("启用提醒"), this);
    right->addWidget(m_enabled);
    auto *form = new QFormLayout;
    m_time = new TimeBox(this);
    form->addRow(QStringLiteral("发送时间"), m_time);
    m_days = new QSpinBox(this);
    // QSpinBox clamps setValue, so a stored daysAhead outside 0–365 shows clamped and is saved
    // that way.
    m_days->setRange(0, 365);
    form->addRow(QStringLiteral("提前发送天数"), m_days);
    m_templates = new QComboBox(this);
    // Not editable: only stored templates can be chosen.
    m_templates->setEditable(false);
    form->addRow(QStringLiteral("短信模板"), m_templates);
    right->addLayout(form);
    right->addWidget(new QLabel(QStringLiteral("短信内容"), this));
    m_text = new QPlainTextEdit(this);
    right->addWidget(m_text, 1);
    // What the text may hold, what it gives for one customer, and who is
    // reminded tomorrow.
    m_placeholders = new QLabel(this);
    m_placeholders->setObjectName(QStringLiteral("placeholders"));
    m_placeholders->setWordWrap(true);
    m_placeholders->setTextFormat(Qt::PlainText);
    right->addWidget(m_placeholders);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c00000"));
    right->addWidget(m_problem);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setWordWrap(true);
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setMinimumHeight(m_preview->fontMetrics().height() * 3 + 8);
    m_preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    right->addWidget(new QLabel(QStringLiteral("预览"), this));
    right->addWidget(m_preview);
    m_dueTomorrow = new QLabel(this);
    m_dueTomorrow->setObjectName(QStringLiteral("dueTomorrow"));
    right->addWidget(m_dueTomorrow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    right->addLayout(buttons);
    outer->addLayout(right, 1);
    m_placeholders->setText(placeholderHelp(ReminderQueries::Birthday)
                                + QLatin1Char('\n')); // room for the longest list before the size is fixed
    // The size is fixed from the hint, at least 640×560, so later help texts wrap inside it
    // instead of resizing the dialog.
    setFixedSize(sizeHint().expandedTo(QSize(640, 560)));

    try {
        m_templates->addItems(ReminderTemplates::names());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    // No template is selected at first; activated fires only on a user's choice, so opening never
    // replaces the stored text.
    m_templates->setCurrentIndex(-1);

    try {
        // m_studioRead holds the name as stored, so saveCurrent writes the name only when it
        // changed; after an error it stays empty.
        m_studioRead = ReminderSender::studioName();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    m_studio->setText(m_studioRead);

    // The photo anniversary is current when the dialog opens.
    m_kinds->setCurrentIndex(ReminderQueries::PhotoAnniversary);
    // m_current is set before currentChanged is connected, so this programmatic switch saves
    // nothing.
    m_current = m_kinds->currentIndex();
    showSetting(ReminderSetting::read(m_kinds->tabText(m_current)));

    // The editors are connected only after the first showSetting, so its signals trigger nothing;
    // readSample and updatePreview run explicitly at the end.
    connect(m_kinds, &QTabBar::currentChanged, this, &TFrmTxSet::kindChanged);
    connect(m_save, &QPushButton::clicked, this, &TFrmTxSet::saveCurrent);
    // Closing does not save: edits to the shown kind are kept only through 保存 or by switching
    // tabs.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_templates, &QComboBox::activated, this, &TFrmTxSet::chooseTemplate);
    connect(m_text, &QPlainTextEdit::textChanged, this, &TFrmTxSet::updatePreview);
    connect(m_enabled, &QCheckBox::toggled, this, &TFrmTxSet::updatePreview);
    // Typing the studio name updates only the sample, without a database read.
    connect(m_studio, &QLineEdit::textChanged, this, [this](const QString &name) {
        m_sample.studio = name.trimmed();
        updatePreview();
    });
    // Days ahead shift the sample day, so the sample and the count are read again.
    connect(m_days, &QSpinBox::valueChanged, this, [this] {
        readSample();
        updatePreview();
    });
    readSample();
    updatePreview();
}

// Gives e.g. "可用占位符：{姓名} 客户姓名；{称呼} …", one part per placeholder, in placeholders() order.
QString TFrmTxSet::placeholderHelp(ReminderQueries::Kind kind)
{
    QStringList parts;
    for (const ReminderText::Placeholder &p : ReminderText::placeholders(kind))
        parts << QLatin1Char('{') + p.name + QStringLiteral("} ") + p.meaning;
    return QStringLiteral("可用占位符：") + parts.join(QStringLiteral("；"));
}

ReminderQueries::Kind TFrmTxSet::shownKind() const
{
    // A negative m_current falls back to kind 0.
    return ReminderQueries::Kind(m_current < 0 ? 0 : m_current);
}

void TFrmTxSet::readSample()
{
    // Who tomorrow's run reaches: the occasion day tomorrow + days ahead.
    const QDate day = ReminderSender::now().date().addDays(1 + m_days->value());
    // With 7 days ahead on the 10th, day is the 18th: tomorrow's run reminds people whose occasion
    // falls then.
    try {
        m_sample = ReminderRun::sample(shownKind(), day);
        m_due = ReminderRun::peopleDue(shownKind(), day);
    } catch (const DbError &e) {
        // -1 tells updatePreview that the count could not be read; the fallback sample keeps the
        // preview working.
        m_due = -1;
        m_sample = {QStringLiteral("张三"), QStringLiteral("男"), day, QTime(10, 0), ReminderSender::studioName()};
    }
    // The sample always carries the studio name as typed, whatever the read returned.
    m_sample.studio = m_studio->text().trimmed(); // as typed, before it is saved
}

void TFrmTxSet::updatePreview()
{
    const ReminderQueries::Kind kind = shownKind();
    m_placeholders->setText(placeholderHelp(kind));
    const QString text = m_text->toPlainText();
    QString problem = ReminderText::problem(text, kind);
    // An empty text is only a problem when the kind is switched on.
    if (text.trimmed().isEmpty() && !m_enabled->isChecked())
        problem.clear(); // a kind not in use needs no text
    // The studio-name rule is checked only when the text itself passes.
    if (problem.isEmpty() && ReminderText::usesStudioName(text) && m_studio->text().trimmed().isEmpty())
        problem = QStringLiteral("内容用到了{店名}，但店名还没有填写");
    if (problem.isEmpty()) {
        m_problem->clear();
        // A text that passes is shown filled for the sample customer; one that fails clears the
        // preview.
        m_preview->setText(ReminderText::fill(text, m_sample));
    } else {
        m_problem->setText(problem + QStringLiteral("：此内容不会发送"));
        m_preview->clear();
    }
    // The count line names the sample's day and the kind's date caption, e.g. "3月18日的…".
    m_dueTomorrow->setText(m_due < 0 ? QStringLiteral("明天需提醒的人数无法读取")
                                     : QStringLiteral("明天的提醒：%1人（%2的%3）")
                                           .arg(m_due)
                                           .arg(ReminderText::dayText(m_sample.date), ReminderQueries::dateCaption(kind)));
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

// The setters emit the editors' signals, so the preview, and for days the sample, follow;
// kindChanged sets m_current first, so they use the new kind.
void TFrmTxSet::showSetting(const ReminderSetting &s)
{
    m_enabled->setChecked(s.enabled);
    m_time->setTime(s.time);
    m_days->setValue(s.daysAhead);
    m_text->setPlainText(s.text);
}

void TFrmTxSet::saveCurrent()
{
    // Before any kind is current there is nothing to write.
    if (m_current < 0)
        return;
    const QString studio = m_studio->text().trimmed();
    ReminderSetting s = shown();
    // Turned off rather than refused: the other values are still saved, with the kind disabled.
    if (s.enabled && studio.isEmpty() && ReminderText::usesStudioName(s.text)) {
        // Never a greeting signed with nothing: the kind stays off.
        s.enabled = false;
        m_enabled->setChecked(false);
        UiServices::instance().warning(this, QStringLiteral("%1的短信内容用到了{店名}，请先填写店名，才能启用提醒！")
                                                 .arg(m_kinds->tabText(m_current)));
    }
    try {
        // The studio name is written before the kind; a database error returns early, so the kind
        // is not written either.
        if (studio != m_studioRead) {
            StudioSetting::setStudioName(studio);
            m_studioRead = studio;
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    // The tab caption is the kind's section in T_Setting.
    if (!s.write(m_kinds->tabText(m_current)))
        UiServices::instance().error(this, QStringLiteral("提醒设置无法保存到数据库!"));
}

void TFrmTxSet::kindChanged(int index)
{
    // Leaving a kind writes it; then the new kind's settings are shown.
    saveCurrent();
    // m_current changes only after saveCurrent, so the save above writes the kind being left.
    m_current = index;
    showSetting(ReminderSetting::read(m_kinds->tabText(index)));
    readSample();
    updatePreview();
}

void TFrmTxSet::chooseTemplate(int index)
{
    // activated with -1 is ignored, so the text is kept.
    if (index < 0)
        return;
    try {
        m_text->setPlainText(ReminderTemplates::text(m_templates->itemText(index)));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}
