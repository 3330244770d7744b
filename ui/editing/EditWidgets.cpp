/*
 * Provides the widget side of the editing pattern. EditButtonBar makes one push button per
 * requested role, sends each click to EditController::press, and re-reads caption, visibility and
 * enabling from buttonState() on every buttonsChanged. RecordBinder keeps an ordered list of
 * column-to-widget bindings and converts by widget kind between a QSqlRecord or QVariantMap and
 * the boxes. EditListBinding joins a list, a binder and a controller. A state change switches the
 * list and the boxes on or off. Moving in or reloading the list refills the boxes only outside
 * editing, then makes the controller re-evaluate its buttons. setListColumns hides and orders
 * columns again after every model reset.
 */
#include "EditWidgets.h"

#include "DateText.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QSqlQueryModel>
#include <QTableView>

// ---- EditButtonBar ----

EditButtonBar::EditButtonBar(EditController *controller, QWidget *parent, const QList<Role> &roles)
    : QWidget(parent), m_controller(controller), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Indexed by int(role), so the names must follow the declaration order of EditController::Role
    // (Add, Modify, Delete, Cancel, Save, Close); a role added to the enum needs its name in the
    // same position.
    static const char *const names[] = {"btnAdd", "btnModify", "btnDelete", "btnCancel", "btnSave", "btnClose"};
    for (Role role : roles) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(names[int(role)]));
        m_layout->addWidget(b);
        m_buttons.append({role, b});
        // The role is captured by value, so each button presses its own role, and press() decides
        // what that means in the current state.
        connect(b, &QPushButton::clicked, this, [this, role] { m_controller->press(role); });
    }
    connect(controller, &EditController::buttonsChanged, this, &EditButtonBar::refresh);
    // Called once here so the bar matches the controller before any signal arrives.
    refresh();
}

QPushButton *EditButtonBar::button(Role role) const
{
    // Linear search that returns the first button with that role, so with a duplicate role only
    // the first is returned.
    for (const auto &p : m_buttons)
        if (p.first == role)
            return p.second;
    return nullptr;
}

void EditButtonBar::refresh()
{
    for (const auto &[role, button] : m_buttons) {
        const EditController::ButtonState s = m_controller->buttonState(role);
        // The caption is fetched every time, so a StartButtonSaves start button that reads "保存"
        // while editing is shown that way.
        button->setText(s.caption);
        button->setVisible(s.visible);
        button->setEnabled(s.enabled);
    }
}

// ---- RecordBinder ----

RecordBinder::RecordBinder(QObject *parent)
    : QObject(parent)
{
}

void RecordBinder::bindText(const QString &column, QLineEdit *edit)
{
    // Bindings keep the order they were made in; load() and values() walk them in that order, and
    // a column bound twice ends up with the later widget's value in values().
    m_bindings.append({column, edit, Binding::Line});
}

QLineEdit *RecordBinder::textEditor(const QString &column, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(column);
    bindText(column, edit);
    return edit;
}

void RecordBinder::bindText(const QString &column, QPlainTextEdit *edit)
{
    m_bindings.append({column, edit, Binding::Plain});
}

void RecordBinder::bindDate(const QString &column, DateBox *box)
{
    m_bindings.append({column, box, Binding::Date});
}

void RecordBinder::bindChoice(const QString &column, QComboBox *box, const QList<BoundChoice> &choices)
{
    m_bindings.append({column, box, Binding::Choice});
    setChoices(box, choices);
    // setChoices may have kept an earlier selection; -1 makes a newly bound box start blank.
    box->setCurrentIndex(-1);
}

int choiceIndexOf(const QComboBox *box, const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return -1;
    // Non-boolean items compare as text, e.g. a stored integer 3 matches an item whose data is the
    // string "3".
    const QString key = value.toString();
    for (int i = 0; i < box->count(); ++i) {
        const QVariant v = box->itemData(i);
        // Booleans compare as booleans (a stored 1 or "true" is 是).
        if (v.metaType().id() == QMetaType::Bool) {
            // A stored 1 or "true" converts to true, so it selects the item holding true.
            if (v.toBool() == value.toBool())
                return i;
        } else if (v.toString() == key) {
            return i;
        }
    }
    return -1;
}

void RecordBinder::setChoices(QComboBox *box, const QList<BoundChoice> &choices)
{
    // Saved before clear(), which drops every item and with them the selection.
    const QVariant kept = box->currentIndex() >= 0 ? box->currentData() : QVariant();
    box->clear();
    for (const BoundChoice &c : choices)
        box->addItem(c.text, c.value);
    // If the kept value is no longer offered, choiceIndexOf gives -1 and the box shows blank.
    box->setCurrentIndex(choiceIndexOf(box, kept));
}

void RecordBinder::load(const QSqlRecord &record)
{
    for (const Binding &b : std::as_const(m_bindings)) {
        const int at = record.indexOf(b.column);
        // A column the record lacks gives an invalid value: line and plain boxes get an empty
        // text, drop-downs no selection.
        const QVariant v = at >= 0 ? record.value(at) : QVariant();
        switch (b.kind) {
        case Binding::Line: static_cast<QLineEdit *>(b.widget)->setText(v.toString()); break;
        case Binding::Plain: static_cast<QPlainTextEdit *>(b.widget)->setPlainText(v.toString()); break;
        case Binding::Date: static_cast<DateBox *>(b.widget)->setValue(v); break;
        case Binding::Choice: {
            auto *box = static_cast<QComboBox *>(b.widget);
            box->setCurrentIndex(choiceIndexOf(box, v));
            break;
        }
        }
    }
}

void RecordBinder::clear()
{
    // An empty record has no fields, so every box gets an invalid value through the same path as
    // load().
    load(QSqlRecord());
}

QVariantMap RecordBinder::values() const
{
    QVariantMap out;
    for (const Binding &b : m_bindings) {
        QVariant v;
        switch (b.kind) {
        case Binding::Line: v = static_cast<QLineEdit *>(b.widget)->text(); break;
        case Binding::Plain: v = static_cast<QPlainTextEdit *>(b.widget)->toPlainText(); break;
        case Binding::Date: v = static_cast<DateBox *>(b.widget)->value(); break;
        case Binding::Choice: {
            auto *box = static_cast<QComboBox *>(b.widget);
            // An unchosen box gives a null value rather than an empty text.
            v = box->currentIndex() >= 0 ? box->currentData() : QVariant();
            break;
        }
        }
        // The map is ordered by column name, not by binding order.
        out.insert(b.column, v);
    }
    return out;
}

void RecordBinder::setEnabled(bool enabled)
{
    for (const Binding &b : std::as_const(m_bindings))
        b.widget->setEnabled(enabled);
}

QList<QWidget *> RecordBinder::editors() const
{
    QList<QWidget *> out;
    for (const Binding &b : m_bindings)
        out << b.widget;
    return out;
}

QWidget *RecordBinder::editor(const QString &column) const
{
    for (const Binding &b : m_bindings)
        if (b.column.compare(column, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

// ---- list columns ----

void setListColumns(QTableView *view, const QList<int> &shown)
{
    // view and shown are copied into the lambda, so it can run again on each reset after this
    // function has returned.
    auto apply = [view, shown] {
        QAbstractItemModel *model = view->model();
        if (!model)
            return;
        QHeaderView *header = view->horizontalHeader();
        for (int c = 0; c < model->columnCount(); ++c)
            view->setColumnHidden(c, !shown.contains(c));
        // Places each listed column at visual position i in turn; with shown {3, 0}, column 3 goes
        // to position 0, then column 0 (pushed to 1) stays at 1. Listed numbers at or past the
        // column count are skipped.
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i] < model->columnCount())
                header->moveSection(header->visualIndex(shown[i]), i);
    };
    apply();
    if (QAbstractItemModel *model = view->model())
        QObject::connect(model, &QAbstractItemModel::modelReset, view, apply);
}

// ---- EditListBinding ----

namespace {

// The query model under any proxies, and the row of `index` in it.
QSqlQueryModel *sourceOf(QAbstractItemModel *model, QModelIndex *index)
{
    // Maps the index through each proxy level, so its row refers to the bottom model; null when
    // that model is not a QSqlQueryModel.
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(model)) {
        if (index)
            *index = proxy->mapToSource(*index);
        model = proxy->sourceModel();
    }
    return qobject_cast<QSqlQueryModel *>(model);
}

} // namespace

EditListBinding::EditListBinding(EditController *controller, QAbstractItemView *list, RecordBinder *binder, QObject *parent)
    : QObject(parent), m_controller(controller), m_list(list), m_binder(binder)
{
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Whole single rows and no in-place editing, so changes pass only through the bound boxes.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(controller, &EditController::stateChanged, this, &EditListBinding::applyState);
    if (QItemSelectionModel *sel = list->selectionModel())
        connect(sel, &QItemSelectionModel::currentRowChanged, this, [this] {
            // While editing, the user's entered values are not overwritten by the row that became
            // current.
            if (!m_controller->isEditing())
                showCurrent();
            m_controller->currentChanged();
        });
    if (QAbstractItemModel *model = list->model()) {
        // A reloaded list starts on its first row, as a reopened query does.
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            if (m_list->model()->rowCount() > 0)
                m_list->setCurrentIndex(m_list->model()->index(0, 0));
            if (!m_controller->isEditing())
                showCurrent();
            m_controller->currentChanged();
        });
        if (model->rowCount() > 0)
            list->setCurrentIndex(model->index(0, 0));
    }
    // Brings the list, the boxes and their content in line with the controller at construction.
    applyState();
    showCurrent();
}

bool EditListBinding::hasCurrent() const
{
    return m_list->model() && m_list->currentIndex().isValid();
}

QSqlRecord EditListBinding::currentRecord() const
{
    if (!hasCurrent())
        return {};
    QModelIndex index = m_list->currentIndex();
    QSqlQueryModel *model = sourceOf(m_list->model(), &index);
    // A list over a model that is not a QSqlQueryModel yields an empty record.
    return model && index.isValid() ? model->record(index.row()) : QSqlRecord();
}

bool EditListBinding::selectWhere(const QString &column, const QVariant &value)
{
    QAbstractItemModel *view = m_list->model();
    if (!view)
        return false;
    const QString key = value.toString();
    // QSqlQueryModel loads rows in batches; past the loaded rows fetchMore is tried, and the
    // search ends when no more can be fetched or nothing new arrived.
    for (int r = 0;; ++r) {
        if (r >= view->rowCount()) {
            if (!view->canFetchMore({}))
                break;
            view->fetchMore({});
            if (r >= view->rowCount())
                break;
        }
        QModelIndex index = view->index(r, 0);
        QSqlQueryModel *model = sourceOf(view, &index);
        // Compared as text, so an integer 12 and the string "12" match; the record comes from the
        // source row, since proxies may sort or filter.
        if (model && model->record(index.row()).value(column).toString() == key) {
            // Selects in the view's own coordinates, not the mapped source index.
            m_list->setCurrentIndex(view->index(r, 0));
            return true;
        }
    }
    return false;
}

void EditListBinding::showCurrent()
{
    m_binder->load(currentRecord());
}

void EditListBinding::applyState()
{
    m_list->setEnabled(m_controller->listEnabled());
    m_binder->setEnabled(m_controller->detailEnabled());
}
