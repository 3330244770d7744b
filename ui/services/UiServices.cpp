#include "UiServices.h"

#include "ServerLink.h"

#include "DbError.h"
#include "EnterKey.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

namespace {

// Every window of the program shows boxes through this file, so every
// application object that shows them gets the program's Enter rule as it
// starts (the program, the tests and the helper desks alike).
void installEnterRule()
{
    EnterKey::install();
}
Q_COREAPP_STARTUP_FUNCTION(installEnterRule)

UiServices *&current()
{
    static UiServices *services = nullptr;
    return services;
}

} // namespace

UiServices &UiServices::instance()
{
    if (!current()) {
        static ScreenUiServices screen;
        return screen;
    }
    return *current();
}

void UiServices::install(UiServices *services)
{
    current() = services;
}

QString UiServices::databaseErrorText(const QString &engineText)
{
    // What staff can do about the failures a shared database file or server
    // gives; the database's own words stay underneath for whoever helps them.
    struct Known
    {
        const char *words;
        const char *explanation;
    };
    static const Known known[] = {
        {"database is locked",
         "数据库正被其他电脑或程序占用，这次操作没有完成。请稍等片刻后再试一次；如果一直如此，请检查是否有其他电脑停在保存中途。"},
        {"readonly database",
         "数据库文件是只读的，不能保存任何修改。请检查数据库文件及其所在文件夹的权限（或磁盘是否写保护），然后重新启动程序。"},
        {"read-only",
         "数据库只允许读取，不能保存任何修改。请联系管理员检查数据库的权限，然后重新启动程序。"},
        {"readonly",
         "数据库只允许读取，不能保存任何修改。请联系管理员检查数据库的权限，然后重新启动程序。"},
        {"malformed",
         "数据库文件已损坏，继续使用可能丢失数据。请停止录入，关闭程序，用最近的备份恢复数据库，或联系技术支持。"},
        {"not a database",
         "数据库文件已损坏或不是本程序的数据库。请关闭程序，用最近的备份恢复数据库，或联系技术支持。"},
        {"disk is full",
         "磁盘空间不足，修改没有保存。请清理磁盘空间后再试。"},
        {"could not connect",
         "无法连接数据库服务器。请检查网络和服务器是否开启，然后再试。"},
        {"server closed the connection",
         "与数据库服务器的连接已中断。请检查网络后再试。"},
    };
    QString explanation = QStringLiteral("数据库操作失败，这次操作没有完成。请再试一次；如果问题仍然存在，请联系技术支持。");
    for (const Known &k : known) {
        if (engineText.contains(QLatin1String(k.words), Qt::CaseInsensitive)) {
            explanation = QString::fromUtf8(k.explanation);
            break;
        }
    }
    return explanation + QStringLiteral("\n\n数据库的提示：\n") + engineText;
}

void UiServices::databaseError(QWidget *parent, const DbError &e)
{
    // A row another desk changed, or a rule's refusal, is no fault of the
    // program: it is told in the studio's words.
    if (dynamic_cast<const RowConflict *>(&e))
        information(parent, e.message(), captionInfo());
    else if (dynamic_cast<const ConnectionLost *>(&e))
        // One plain message: the desk is already reconnecting by itself.
        error(parent, e.message());
    else if (const auto *refusal = dynamic_cast<const Refusal *>(&e))
        error(parent, e.message(), refusal->caption());
    else
        error(parent, databaseErrorText(e.message()));
}

void UiServices::notice(QWidget *, const QString &text)
{
    // The program's main window is the one top-level window with a status bar.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<QMainWindow *>(w);
        if (!main || main->isHidden())
            continue;
        // The main window keeps a panel of its status bar for these notes, so
        // the panels it shows always (operator, clock) stay in view.
        if (auto *panel = main->statusBar()->findChild<QLabel *>(QStringLiteral("NoticePanel"))) {
            panel->setText(text);
            QTimer::singleShot(8000, panel, [panel, text] {
                if (panel->text() == text)
                    panel->clear();
            });
        } else {
            main->statusBar()->showMessage(text, 8000);
        }
        return;
    }
}

void ScreenUiServices::information(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox::information(parent, caption, text);
}

void ScreenUiServices::warning(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox::warning(parent, caption, text);
}

void ScreenUiServices::error(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox::critical(parent, caption, text);
}

bool ScreenUiServices::ask(QWidget *parent, const QString &text, Buttons buttons, bool defaultYes, const QString &caption)
{
    const bool ok = buttons == Buttons::OkCancel;
    const QMessageBox::StandardButton yes = ok ? QMessageBox::Ok : QMessageBox::Yes;
    const QMessageBox::StandardButton no = ok ? QMessageBox::Cancel : QMessageBox::No;
    return QMessageBox::question(parent, caption, text, yes | no, defaultYes ? yes : no) == yes;
}

UiServices::Answer ScreenUiServices::questionYesNoCancel(QWidget *parent, const QString &text, const QString &caption)
{
    switch (QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

QString ScreenUiServices::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                       QString *selectedFilter)
{
    // Qt's own dialog, which speaks the program's Chinese whatever the desktop's language.
    // It does not ask about a file that is there: the caller asks once the
    // name is final (the export adds the extension after the dialog).
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter,
                                        QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
}

QString ScreenUiServices::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

namespace {

// The preview opens wide enough for its whole toolbar (打印 is its last
// button and would otherwise hide behind the overflow arrow) and as tall as
// the screen allows.
void fitPreview(QPrintPreviewDialog &dialog, QWidget *parent)
{
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    int width = 900;
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        bar->ensurePolished();
        width = qMax(width, bar->sizeHint().width() + 40);
    }
    dialog.resize(qMin(width, area.width() - 20), area.height() - 60);
    dialog.move(area.left() + (area.width() - dialog.width()) / 2, area.top() + 10);
}

} // namespace

void ScreenUiServices::printPreview(QWidget *parent, const QString &title, QTextDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&document](QPrinter *p) { document.print(p); });
    fitPreview(dialog, parent);
    dialog.exec();
}

void ScreenUiServices::previewPages(QWidget *parent, const QString &title, const PagePainter &paint, const QString &)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter *p) { paint(p); });
    fitPreview(dialog, parent);
    dialog.exec();
}

bool ScreenUiServices::printPages(QWidget *parent, const QString &title, const PagePainter &paint, const QString &)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    paint(&printer);
    return true;
}
