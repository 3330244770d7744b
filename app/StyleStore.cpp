/*
 * Applies one of the bundled style sheets to the whole application and remembers the index last
 * applied; choose also stores it under [skin] number. Each sheet is read from the resources, and
 * two rules are appended after its own text so they take effect over it.
 */
#include "StyleStore.h"

#include "AppConfig.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QWidget>

namespace {
int &currentIndex()
{
    static int index = -1;
    return index;
}
} // namespace

QString StyleStore::styleSheet(int index)
{
    // An index out of range, such as -1 or 10, reads style0.qss. A resource that cannot be opened
    // gives an empty sheet, which removes all styling.
    if (index < 0 || index >= Count)
        index = 0;
    QFile f(QStringLiteral(":/styles/style%1.qss").arg(index));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Tagged controls go back to the plain palette, after every style's own
    // rules; password boxes show "*" for each character under every style.
    return QString::fromUtf8(f.readAll())
           + QStringLiteral("\nQLineEdit { lineedit-password-character: 42; }\n")
           + QStringLiteral("\n*[styleTag=\"%1\"] { background-color: palette(button); color: palette(button-text); "
                            "border: 1px solid palette(mid); border-radius: 0px; }\n")
                 .arg(UnstyledTag);
}

void StyleStore::leaveUnstyled(QWidget *widget)
{
    widget->setProperty("styleTag", UnstyledTag);
    // Unpolishing and then polishing makes the new property take effect on a widget that is
    // already styled.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void StyleStore::apply(int index)
{
    // The index is stored as given. After apply(12), current() returns 12 while style 0 is shown.
    currentIndex() = index;
    // Without a QApplication, only the index is kept.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(styleSheet(index));
}

int StyleStore::current()
{
    return currentIndex();
}

void StyleStore::choose(int index)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    apply(index);
    AppConfig::writeInteger(QStringLiteral("skin"), QStringLiteral("number"), index);
    QApplication::restoreOverrideCursor();
}
