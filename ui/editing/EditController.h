#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The editing pattern every maintenance window shares: 添加 / 修改 / 删除 /
// 撤销 / 保存 / 关闭 over a list and a set of detail boxes. The controller holds
// the state (Normal, Insert, Modify), decides which buttons are visible and
// enabled and what they read, and runs the window's hooks in the right order.
// It knows no widgets: a window (or a test) drives it through add(), modify(),
// remove(), cancel() and save() and reads buttonState(), listEnabled() and
// detailEnabled(). EditButtonBar and EditListBinding (EditWidgets.h) do the
// wiring for a window.
//
// Typical use in a window's constructor:
//
//     m_edit = new EditController(this);
//     m_edit->setMessageParent(this);
//     EditController::Hooks h;
//     h.hasCurrent    = [this] { return m_model.hasCurrent(); };
//     h.started       = [this](EditController::State s) { if (s == EditController::State::Insert) m_binder->clear(); m_name->setFocus(); };
//     h.validate      = [this](EditController::State s) { return m_model.validate(s, m_binder->values()); }; // shows its own message
//     h.save          = [this](EditController::State s) { m_model.save(s, m_binder->values()); };      // may throw DbError
//     h.confirmDelete = [this] { return UiServices::instance().question(this, "确定删除此部门吗?"); };
//     h.remove        = [this] { m_model.removeCurrent(); };                                          // may throw DbError
//     h.cancelled     = [this] { m_binder->load(m_model.currentRecord()); };
//     m_edit->setHooks(h);
//     auto *bar = new EditButtonBar(m_edit, this);          // the six buttons, kept in step with the state
//     connect(bar, &EditButtonBar::closeRequested, this, &QDialog::reject);
//     new EditListBinding(m_edit, m_list, m_binder, this);  // list off and boxes on while editing
//
// Layouts: SeparateSave (the staff, grade and package windows) hides 添加 and
// shows 保存 while a record is entered; StartButtonSaves (order registration,
// charge items) has no 保存 button: the 添加 or 修改 button that started the
// entry reads "保存" and saves on its second press. Captions can be changed per
// window (setCaption(Role::Cancel, "放弃")).
//
// A database failure thrown by the save or remove hook (DbError) is shown
// through UiServices::databaseError and leaves the window in its state, so
// the user can correct the row or cancel. Rows read earlier are saved with
// KeyedTable::saveRow / removeRow (see KeyedTable.h): when another desk
// changed or deleted the row meanwhile they throw RowConflict, shown as
// "该记录已被其他工作站修改，请刷新后重试！" (caption "提示"); the window stays
// in editing with the user's values in the boxes and nothing is written.
class EditController : public QObject
{
    Q_OBJECT

public:
    enum class State { Normal, Insert, Modify };
    enum class Role { Add, Modify, Delete, Cancel, Save, Close };
    enum class Layout { SeparateSave, StartButtonSaves };

    struct ButtonState
    {
        bool visible = true;
        bool enabled = true;
        QString caption;
    };

    // Every hook is optional.
    struct Hooks
    {
        // A current record exists; 修改 and 删除 are disabled without one.
        std::function<bool()> hasCurrent;
        // May refuse 添加 (Insert) or 修改 (Modify) before anything changes,
        // showing its own message; the state stays Normal.
        std::function<bool(State)> canStart;
        // Runs after the state changed to Insert or Modify: clear or fill the
        // boxes, set the mode label, put the focus.
        std::function<void(State)> started;
        // Checks the entered record before saving; shows its own message and
        // returns false to stay in editing.
        std::function<bool(State)> validate;
        // Writes the record (insert for Insert, update for Modify). Throws DbError on failure.
        std::function<void(State)> save;
        // After a successful save, back in Normal: reload the list, select the row.
        std::function<void(State)> saved;
        // 删除: may refuse with its own message, or ask; false keeps the record.
        std::function<bool()> confirmDelete;
        // Deletes the current record at once. Throws DbError on failure.
        std::function<void()> remove;
        // After a successful deletion: reload the list.
        std::function<void()> removed;
        // 撤销 (in any state): discard the entered values, show the current record again.
        std::function<void()> cancelled;
    };

    explicit EditController(QObject *parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); emit buttonsChanged(); }
    Hooks &hooks() { return m_hooks; }
    void setLayout(Layout layout);
    Layout layout() const { return m_layout; }
    void setCaption(Role role, const QString &caption);
    QString caption(Role role) const;
    // Whether 关闭 stays enabled while a record is being entered (default yes).
    void setCloseWhileEditing(bool enabled);
    // Parent of the database error box.
    void setMessageParent(QWidget *parent) { m_messageParent = parent; }

    State state() const { return m_state; }
    // "Normal", "Insert" or "Modify".
    QString stateName() const;
    static QString stateName(State state);
    bool isEditing() const { return m_state != State::Normal; }
    bool listEnabled() const { return !isEditing(); }
    bool detailEnabled() const { return isEditing(); }
    ButtonState buttonState(Role role) const;

    // The six commands. Each returns true when it did what it is for; a
    // command that is not enabled in the current state does nothing and
    // returns false.
    bool add();
    bool modify();
    bool remove();
    bool cancel();
    bool save();
    // What a press of the button in that role does in the current state
    // (with StartButtonSaves, 添加 and 修改 save while editing).
    bool press(Role role);

    // Call when the current record changed (the list moved, was reloaded):
    // re-evaluates which buttons are enabled.
    void currentChanged() { emit buttonsChanged(); }

signals:
    void stateChanged(EditController::State state);
    void buttonsChanged();
    void closeRequested();

private:
    bool hasCurrent() const { return !m_hooks.hasCurrent || m_hooks.hasCurrent(); }
    bool start(State target);
    void setState(State state);

    Hooks m_hooks;
    State m_state = State::Normal;
    Layout m_layout = Layout::SeparateSave;
    bool m_closeWhileEditing = true;
    QHash<int, QString> m_captions;
    QWidget *m_messageParent = nullptr;
};
