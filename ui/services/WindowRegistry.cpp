#include "WindowRegistry.h"

#include <QHash>

namespace {

QHash<QString, WindowRegistry::ArgOpener> &openers()
{
    static QHash<QString, WindowRegistry::ArgOpener> map;
    return map;
}

WindowRegistry::WorkspaceFactory &factory()
{
    static WindowRegistry::WorkspaceFactory f;
    return f;
}

} // namespace

void WindowRegistry::addOpener(const QString &command, Opener opener)
{
    openers().insert(command, [opener = std::move(opener)](QWidget *parent, const QVariantMap &) { opener(parent); });
}

void WindowRegistry::addOpener(const QString &command, ArgOpener opener)
{
    openers().insert(command, std::move(opener));
}

bool WindowRegistry::hasOpener(const QString &command)
{
    return openers().contains(command);
}

bool WindowRegistry::open(const QString &command, QWidget *parent, const QVariantMap &args)
{
    const auto it = openers().constFind(command);
    if (it == openers().constEnd())
        return false;
    // A copy: the opener may register or replace openers while it runs.
    const ArgOpener opener = *it;
    opener(parent, args);
    return true;
}

void WindowRegistry::clear()
{
    openers().clear();
    factory() = {};
    workspace() = WorkspaceState();
}

void WindowRegistry::setWorkspaceFactory(WorkspaceFactory f)
{
    factory() = std::move(f);
}

WindowRegistry::WorkspaceFactory WindowRegistry::workspaceFactory()
{
    return factory();
}

WindowRegistry::WorkspaceState &WindowRegistry::workspace()
{
    static WorkspaceState state;
    return state;
}
