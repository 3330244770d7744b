/*
 * Binds the card device functions at run time from a shared library chosen by locate, and keeps
 * one process-wide set of resolved pointers that open, close, reset and write call through. load
 * replaces whatever was loaded before. Until a load succeeds, every call returns the device-absent
 * codes and no pointer is used.
 */
#include "CardLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

using OpenFn = int (*)(int);
using CloseFn = void (*)();
using ResetFn = int (*)(int);
using WriteFn = int (*)(int, const char *);

// library is non-null only once all four functions have resolved, and isLoaded tests exactly that.
struct Loaded
{
    QLibrary *library = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    ResetFn reset = nullptr;
    WriteFn write = nullptr;
};

// A function-local static, so the state is created on first use and shared by every CardLibrary
// call.
Loaded &loaded()
{
    static Loaded l;
    return l;
}

// Without an application object the program's folder cannot be asked for, so relative names are
// taken from the working folder instead.
QString programFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

} // namespace

QString CardLibrary::locate(const QString &configured)
{
    // A configured name wins outright: if that file does not exist, the result is empty and
    // neither the environment variable nor the files beside the program are tried.
    if (!configured.trimmed().isEmpty()) {
        const QString path = QDir(programFolder()).absoluteFilePath(configured.trimmed());
        return QFileInfo::exists(path) ? path : QString();
    }
    const QString chosen = qEnvironmentVariable("LUMENTA_CARD_LIBRARY");
    if (!chosen.isEmpty())
        return QFileInfo::exists(chosen) ? QFileInfo(chosen).absoluteFilePath() : QString();
    const QDir folder(programFolder());
    for (const char *name : {"libHCE300_Api.so", "HCE300_Api.so", "HCE300_Api.dll"}) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool CardLibrary::load(const QString &path, QString *error)
{
    // Unloading first means a failed load leaves nothing loaded, not the previous library.
    unload();
    auto *library = new QLibrary(path);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        delete library;
        return false;
    };
    if (!library->load())
        return fail(library->errorString());
    Loaded l;
    l.open = reinterpret_cast<OpenFn>(library->resolve("HCE300_Open"));
    l.close = reinterpret_cast<CloseFn>(library->resolve("HCE300_Close"));
    l.reset = reinterpret_cast<ResetFn>(library->resolve("HCE300_Reset"));
    l.write = reinterpret_cast<WriteFn>(library->resolve("HCE300_Write"));
    // All four are required; with a partial set, isLoaded would report true over a null pointer.
    if (!l.open || !l.close || !l.reset || !l.write) {
        library->unload();
        return fail(QStringLiteral("%1 lacks one of HCE300_Open, HCE300_Close, HCE300_Reset, HCE300_Write").arg(path));
    }
    l.library = library;
    loaded() = l;
    return true;
}

void CardLibrary::unload()
{
    Loaded &l = loaded();
    // The library stays mapped: a driver may keep threads or state that
    // outlive the handle, and the program loads one library per run.
    delete l.library;
    l = Loaded{};
}

bool CardLibrary::isLoaded()
{
    return loaded().library != nullptr;
}

QString CardLibrary::loadedPath()
{
    return isLoaded() ? loaded().library->fileName() : QString();
}

int CardLibrary::open(int port)
{
    return isLoaded() ? loaded().open(port) : NotConnected;
}

void CardLibrary::close()
{
    if (isLoaded())
        loaded().close();
}

int CardLibrary::reset(int port)
{
    return isLoaded() ? loaded().reset(port) : NotOpened;
}

int CardLibrary::write(int track, const char *text)
{
    return isLoaded() ? loaded().write(track, text) : NotConnected;
}
