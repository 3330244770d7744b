/*
 * Drives the edit buttons of a record form through three states (Normal, Insert, Modify) and two
 * layouts. buttonState derives each button's caption, visibility and enablement from the state,
 * the layout and hasCurrent. press checks that result, then dispatches to add, modify, remove,
 * cancel or save. Those methods call the optional hooks in m_hooks. A DbError thrown by the remove
 * or save hook is reported through UiServices, and the state stays as it was. buttonsChanged is
 * emitted after each change so views can refresh.
 */
#include "EditController.h"

#include "DbError.h"
#include "UiServices.h"

EditController::EditController(QObject *parent)
    : QObject(parent)
{
}

void EditController::setLayout(Layout layout)
{
    m_layout = layout;
    emit buttonsChanged();
}

void EditController::setCaption(Role role, const QString &caption)
{
    m_captions.insert(int(role), caption);
    emit buttonsChanged();
}

QString EditController::caption(Role role) const
{
    // A caption set through setCaption takes precedence over the built-in default for that role.
    const auto it = m_captions.constFind(int(role));
    if (it != m_captions.constEnd())
        return *it;
    switch (role) {
    case Role::Add: return QStringLiteral("添加");
    case Role::Modify: return QStringLiteral("修改");
    case Role::Delete: return QStringLiteral("删除");
    case Role::Cancel: return QStringLiteral("撤销");
    case Role::Save: return QStringLiteral("保存");
    case Role::Close: return QStringLiteral("关闭");
    }
    return {};
}

void EditController::setCloseWhileEditing(bool enabled)
{
    m_closeWhileEditing = enabled;
    emit buttonsChanged();
}

QString EditController::stateName(State state)
{
    switch (state) {
    case State::Normal: return QStringLiteral("Normal");
    case State::Insert: return QStringLiteral("Insert");
    case State::Modify: return QStringLiteral("Modify");
    }
    return {};
}

QString EditController::stateName() const
{
    return stateName(m_state);
}

EditController::ButtonState EditController::buttonState(Role role) const
{
    ButtonState b;
    b.caption = caption(role);
    const bool editing = isEditing();
    const bool current = hasCurrent();

    // For example, in Insert state the Add button is hidden, Save is shown and enabled, and Modify
    // and Delete are disabled.
    if (m_layout == Layout::SeparateSave) {
        switch (role) {
        case Role::Add: b.visible = !editing; b.enabled = !editing; break;
        case Role::Modify: b.enabled = !editing && current; break;
        case Role::Delete: b.enabled = !editing && current; break;
        case Role::Cancel: b.enabled = true; break;
        case Role::Save: b.visible = editing; b.enabled = editing; break;
        case Role::Close: b.enabled = !editing || m_closeWhileEditing; break;
        }
        return b;
    }

    // StartButtonSaves: the button that started the entry saves it.
    switch (role) {
    // In Insert state the Add button stays enabled but is captioned as Save, and pressing it saves
    // the entry.
    case Role::Add:
        b.enabled = m_state != State::Modify;
        if (m_state == State::Insert)
            b.caption = caption(Role::Save);
        break;
    case Role::Modify:
        b.enabled = m_state == State::Modify || (m_state == State::Normal && current);
        if (m_state == State::Modify)
            b.caption = caption(Role::Save);
        break;
    case Role::Delete: b.enabled = !editing && current; break;
    case Role::Cancel: b.enabled = editing; break;
    case Role::Save: b.visible = false; b.enabled = false; break;
    case Role::Close: b.enabled = !editing || m_closeWhileEditing; break;
    }
    return b;
}

void EditController::setState(State state)
{
    // Setting the same state again emits buttonsChanged but not stateChanged, as when Cancel is
    // pressed in Normal state under SeparateSave.
    if (m_state == state) {
        emit buttonsChanged();
        return;
    }
    m_state = state;
    emit stateChanged(state);
    emit buttonsChanged();
}

bool EditController::start(State target)
{
    // If canStart refuses, the state is left unchanged. The started hook runs only after the
    // switch has been made.
    if (m_hooks.canStart && !m_hooks.canStart(target))
        return false;
    setState(target);
    if (m_hooks.started)
        m_hooks.started(target);
    return true;
}

bool EditController::add()
{
    if (isEditing())
        return false;
    return start(State::Insert);
}

bool EditController::modify()
{
    if (isEditing() || !hasCurrent())
        return false;
    return start(State::Modify);
}

bool EditController::remove()
{
    if (isEditing() || !hasCurrent())
        return false;
    // A refused confirmation returns false before the remove hook is called.
    if (m_hooks.confirmDelete && !m_hooks.confirmDelete())
        return false;
    try {
        if (m_hooks.remove)
            m_hooks.remove();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_messageParent, e);
        return false;
    }
    if (m_hooks.removed)
        m_hooks.removed();
    emit buttonsChanged();
    return true;
}

bool EditController::cancel()
{
    // Under SeparateSave, Cancel is always enabled, so cancelling from Normal still resets the
    // state and calls the cancelled hook.
    if (m_layout == Layout::StartButtonSaves && !isEditing())
        return false;
    setState(State::Normal);
    if (m_hooks.cancelled)
        m_hooks.cancelled();
    return true;
}

bool EditController::save()
{
    if (!isEditing())
        return false;
    // The state is captured before setState(Normal), so the saved hook still learns whether the
    // entry was an insert or a modify.
    const State entered = m_state;
    if (m_hooks.validate && !m_hooks.validate(entered))
        return false;
    try {
        if (m_hooks.save)
            m_hooks.save(entered);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(m_messageParent, e);
        return false;
    }
    // The state returns to Normal only after the save hook succeeds. A validation failure or a
    // DbError leaves the entry open for correction.
    setState(State::Normal);
    if (m_hooks.saved)
        m_hooks.saved(entered);
    // buttonsChanged is emitted again after the saved hook has run, so button states are
    // recomputed after it.
    emit buttonsChanged();
    return true;
}

bool EditController::press(Role role)
{
    const ButtonState b = buttonState(role);
    // A hidden or disabled button does nothing and returns false.
    if (!b.visible || !b.enabled)
        return false;
    switch (role) {
    case Role::Add:
        // This save branch is reachable only under StartButtonSaves, because SeparateSave hides
        // Add while in Insert state.
        return m_state == State::Insert ? save() : add();
    case Role::Modify:
        return m_state == State::Modify ? save() : modify();
    case Role::Delete: return remove();
    case Role::Cancel: return cancel();
    case Role::Save: return save();
    // The controller itself closes nothing; it only emits closeRequested.
    case Role::Close: emit closeRequested(); return true;
    }
    return false;
}
