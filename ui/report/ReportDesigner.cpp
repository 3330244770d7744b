/*
 * Edits a report template as text beside a live preview painted with the sample data. Typing
 * restarts a 400 ms single-shot timer that calls refresh. refresh parses the editor text and, only
 * when it parses, replaces m_layout and asks the preview to repaint. The preview's paintRequested
 * then builds a fresh Report from m_layout. m_saved holds the text last loaded or written, and
 * isModified compares the editor against it. save writes the file and updates m_saved, and reject
 * asks before unsaved edits are dropped.
 */
#include "ReportDesigner.h"

#include "UiServices.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

ReportDesigner::ReportDesigner(QString fileName, QString defaultText, ReportData sample, QWidget *parent)
    : QDialog(parent), m_fileName(std::move(fileName)), m_defaultText(std::move(defaultText)), m_sample(std::move(sample))
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowTitle(QStringLiteral("设计报表 - ") + m_fileName);
    resize(1280, 720);

    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_editor, 1);
    leftLayout->addWidget(m_status);

    // Owned here rather than by the preview, so its lifetime has to be managed by hand in the
    // destructor.
    m_printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    // A new Report is built on every repaint, so the preview always paints the current m_layout; a
    // faulty edit leaves m_layout alone, so the last good layout keeps showing.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *p) { Report(m_layout, m_sample).paint(p); });

    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("左边修改模板，右边即时预览"), this));
    buttons->addStretch();
    // Each button's object name is its caption, which is how button() finds it with findChild.
    for (const QString &caption : {QStringLiteral("恢复默认"), QStringLiteral("保存"), QStringLiteral("关闭")}) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        buttons->addWidget(b);
    }
    connect(button(QStringLiteral("恢复默认")), &QPushButton::clicked, this, &ReportDesigner::restoreDefault);
    connect(button(QStringLiteral("保存")), &QPushButton::clicked, this, &ReportDesigner::save);
    connect(button(QStringLiteral("关闭")), &QPushButton::clicked, this, &ReportDesigner::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(400);
    connect(m_pause, &QTimer::timeout, this, &ReportDesigner::refresh);
    // Every keystroke restarts the timer, so refresh runs only once typing has paused for 400 ms.
    connect(m_editor, &QPlainTextEdit::textChanged, m_pause, qOverload<>(&QTimer::start));

    QFile file(path());
    // When the file is missing or unreadable, m_saved becomes the default text, so the untouched
    // dialog does not count as modified even though nothing is on disk yet.
    m_saved = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : m_defaultText;
    m_editor->setPlainText(m_saved);
    // setPlainText has just started the timer; this refresh paints at once and stops that pending
    // run.
    refresh();
}

ReportDesigner::~ReportDesigner()
{
    // Otherwise the preview, as a child widget, would be deleted by the QWidget base destructor,
    // after m_printer has already been destroyed.
    delete m_preview; // before the printer it paints on
}

QPushButton *ReportDesigner::button(const QString &caption) const
{
    return findChild<QPushButton *>(caption);
}

QString ReportDesigner::path() const
{
    return QDir(ReportTemplate::folder()).filePath(m_fileName);
}

bool ReportDesigner::isModified() const
{
    // Compared with the text last loaded or saved, not with the file as it is now.
    return m_editor->toPlainText() != m_saved;
}

QString ReportDesigner::previewText() const
{
    // Uses m_layout, so after a faulty edit this is the text of the last good template.
    return Report(m_layout, m_sample).plainText();
}

void ReportDesigner::refresh()
{
    // Stopped so that a refresh asked for directly is not repeated when a pending timeout fires.
    m_pause->stop();
    ReportTemplate t;
    QString error;
    if (t.parse(m_editor->toPlainText(), &error)) {
        m_layout = t;
        m_status->setStyleSheet(QStringLiteral("color: green;"));
        m_status->setText(QStringLiteral("模板正确"));
        m_preview->updatePreview();
    } else {
        m_status->setStyleSheet(QStringLiteral("color: red;"));
        m_status->setText(QStringLiteral("模板有误（预览为上一次正确的模板）：") + error);
    }
}

bool ReportDesigner::save()
{
    ReportTemplate t;
    QString error;
    // Parsed again rather than trusting m_layout, which may come from an earlier, different text.
    if (!t.parse(m_editor->toPlainText(), &error)) {
        UiServices::instance().information(this, QStringLiteral("模板有误，不能保存：\n") + error, UiServices::captionInfo());
        return false;
    }
    QDir().mkpath(ReportTemplate::folder());
    QSaveFile out(path());
    // QSaveFile replaces the file only on commit, so a failed open, write or commit leaves the
    // previous template intact.
    if (!out.open(QIODevice::WriteOnly) || out.write(m_editor->toPlainText().toUtf8()) < 0 || !out.commit()) {
        UiServices::instance().information(this, QStringLiteral("模板保存失败：") + QDir::toNativeSeparators(path()),
                                           UiServices::captionInfo());
        return false;
    }
    m_saved = m_editor->toPlainText();
    refresh();
    return true;
}

void ReportDesigner::restoreDefault()
{
    // Only the editor changes; the file stays as it is until save, and isModified turns true
    // whenever the default differs from m_saved.
    m_editor->setPlainText(m_defaultText);
    refresh();
}

void ReportDesigner::reject()
{
    if (isModified()) {
        switch (UiServices::instance().questionYesNoCancel(this, QStringLiteral("模板已修改，是否保存？"))) {
        case UiServices::Answer::Yes:
            // A failed save has already told the user why, and the dialog stays open so the edits
            // are not lost.
            if (!save())
                return;
            break;
        case UiServices::Answer::No:
            break;
        case UiServices::Answer::Cancel:
            return;
        }
    }
    QDialog::reject();
}
