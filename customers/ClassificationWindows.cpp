/*
 * Builds four dialogs for customer classifications: regions, grades, categories grouped under
 * grades, and a region picker. Each lists rows from a query model that Classification or a direct
 * query fills, with the key in hidden column 0 and column 1 made current. The region dialog runs
 * its own two-press add with the m_adding flag. The grade and category dialogs hand their buttons
 * to an EditController whose hooks clear or fill a RecordBinder form, validate, save, reload the
 * model and reselect the saved key. The category list is filtered by the grade clicked in the
 * tree, and the picker keeps the chosen id and name when it accepts.
 */
#include "ClassificationWindows.h"

#include "Classification.h"
#include "Database.h"
#include "DbError.h"
#include "EditWidgets.h"
#include "MoneyBox.h"
#include "UiServices.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Every list is set up the same way: whole rows, one at a time, no in-place editing and no row
// numbers, with the last column filling the width. The view is parented to the dialog, while the
// model stays a member of the caller.
QTableView *makeList(QWidget *parent, QAbstractItemModel *model)
{
    auto *list = new QTableView(parent);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

// Makes current the row whose column-0 text equals key, using its column-1 cell because column 0
// is hidden by every caller. With an invalid key or no match it falls back to the first row, and
// with an empty model it changes nothing. Example: key 7 over rows keyed 3, 7, 9 selects row 1,
// and key 8 selects row 0.
void selectKey(QTableView *list, const QSqlQueryModel &model, const QVariant &key)
{
    // Comparing as strings lets an integer key returned by an add match a key the model holds as
    // text, or the reverse.
    for (int r = 0; r < model.rowCount(); ++r)
        if (key.isValid() && model.index(r, 0).data().toString() == key.toString()) {
            list->setCurrentIndex(model.index(r, 1));
            return;
        }
    if (model.rowCount() > 0)
        list->setCurrentIndex(model.index(0, 1));
}

} // namespace

// ---- regions -----------------------------------------------------------------

TFrm_khqy::TFrm_khqy(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("客户区域维护"));
    m_list = makeList(this, &m_model);
    m_name = new QLineEdit(this);
    m_remark = new QPlainTextEdit(this);
    // The boxes only take input between the first and second press of the add button, so browsing
    // cannot edit a stored region.
    m_name->setEnabled(false);
    m_remark->setEnabled(false);
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_delete = new QPushButton(QStringLiteral("删除"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(m_add, &QPushButton::clicked, this, &TFrm_khqy::pressAdd);
    connect(m_delete, &QPushButton::clicked, this, &TFrm_khqy::pressDelete);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("客户区域"), m_name);
    form->addRow(QStringLiteral("备注"), m_remark);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The list is loaded before currentRowChanged is connected, so the selection made during
    // loading does not call showCurrent; the explicit call below fills the boxes once.
    reload();
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFrm_khqy::showCurrent);
    showCurrent();
}

// On a database error the message is shown and the list keeps whatever the failed load left.
// Column 2, the remark, is hidden because it has its own box. The row keyed by select is then made
// current, or the first row when select is empty.
void TFrm_khqy::reload(const QVariant &select)
{
    try {
        Classification::loadRegions(m_model);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    m_list->hideColumn(0);
    m_list->hideColumn(2);
    selectKey(m_list, m_model, select);
}

// During an add the boxes hold what is being typed, so a change of selection must not overwrite
// them. With no current row an empty record yields null values, which clear both boxes.
void TFrm_khqy::showCurrent()
{
    if (m_adding)
        return;
    const int row = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    const QSqlRecord r = row >= 0 ? m_model.record(row) : QSqlRecord();
    m_name->setText(r.value(1).toString());
    m_remark->setPlainText(r.value(2).toString());
}

// The first press enters add mode: it clears and enables the boxes, focuses the name and relabels
// the button as save. The second press leaves add mode before writing, then reloads and selects
// the key that addRegion returns. If addRegion throws, reload is skipped and showCurrent puts the
// current row back into the boxes, so the typed text is lost.
void TFrm_khqy::pressAdd()
{
    if (!m_adding) {
        m_adding = true;
        m_name->clear();
        m_remark->clear();
        m_name->setEnabled(true);
        m_remark->setEnabled(true);
        m_name->setFocus();
        m_add->setText(QStringLiteral("保存"));
        return;
    }
    m_name->setEnabled(false);
    m_remark->setEnabled(false);
    m_add->setText(QStringLiteral("添加"));
    // This is cleared before showCurrent runs, which would otherwise return early and leave the
    // typed values in place.
    m_adding = false;
    try {
        reload(Classification::addRegion(m_name->text(), m_remark->toPlainText()));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    showCurrent();
}

// Ignored during an add or with no row selected, and deletes without asking. After the delete the
// same position stays current, or the new last row: deleting index 4 of five rows leaves four rows
// and selects index 3, while deleting index 1 selects the row that moved up into index 1.
void TFrm_khqy::pressDelete()
{
    if (m_adding || !m_list->currentIndex().isValid())
        return;
    const int row = m_list->currentIndex().row();
    try {
        Classification::removeRegion(m_model.record(row).value(0));
        reload();
        if (m_model.rowCount() > 0)
            m_list->setCurrentIndex(m_model.index(qMin(row, m_model.rowCount() - 1), 1));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    showCurrent();
}

// ---- grades ----------------------------------------------------------------------

TFrm_khdjwh::TFrm_khdjwh(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("客户等级维护"));
    // The model is filled before the view is attached, so the first display already has rows.
    Classification::loadGrades(m_model);
    m_list = makeList(this, &m_model);
    m_list->hideColumn(0);
    m_binder = new RecordBinder(this);
    auto *form = new QFormLayout;
    // The binder makes each editor for a column name, and box later finds it by findChild with
    // that same name. It therefore relies on each editor carrying its column name as its object
    // name.
    auto text = [&](const char *label, const char *column) {
        form->addRow(QString::fromUtf8(label), m_binder->textEditor(QString::fromLatin1(column), this));
    };
    text("客户等级", "Argd_Name");
    text("备注", "Argd_Remark");
    text("下限金额", "Argd_Start");
    text("上限金额", "Argd_End");
    acceptMoneyOnly(box("Argd_Start"));
    acceptMoneyOnly(box("Argd_End"));
    m_edit = new EditController(this);
    m_edit->setMessageParent(this);
    auto *bar = new EditButtonBar(m_edit, this);
    m_binding = new EditListBinding(m_edit, m_list, m_binder, this);
    auto *top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(form, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bar);

    // The controller owns the add, edit, save, delete and cancel flow and calls these hooks at
    // each step. This dialog only says how to clear, validate, write and reload its grade rows.
    EditController::Hooks h;
    h.hasCurrent = [this] { return m_binding->hasCurrent(); };
    // An insert starts from an empty form, while an edit keeps the current record's values shown
    // by the binding.
    h.started = [this](EditController::State s) {
        if (s == EditController::State::Insert)
            m_binder->clear();
        box("Argd_Name")->setFocus();
    };
    h.validate = [this](EditController::State) { return Classification::validateGrade(m_binder->values(), this); };
    // save and saved are separate callbacks, so the key that saveGrade returns is carried between
    // them in this pointer, which both lambdas share. saved then reloads the grades and reselects
    // the row whose Argd_ID equals it.
    auto savedKey = std::make_shared<QVariant>();
    h.save = [this, savedKey](EditController::State s) {
        // An insert passes an invalid key, and an edit passes column 0 of the current record.
        const QVariant key = s == EditController::State::Insert ? QVariant() : m_binding->currentRecord().value(0);
        *savedKey = Classification::saveGrade(key, m_binder->values());
    };
    h.saved = [this, savedKey](EditController::State) {
        Classification::loadGrades(m_model);
        m_binding->selectWhere(QStringLiteral("Argd_ID"), *savedKey);
    };
    h.confirmDelete = [this] {
        return UiServices::instance().ask(this, QStringLiteral("确定要删除该客户等级吗?"), UiServices::Buttons::YesNo, false, QStringLiteral("询问"));
    };
    h.remove = [this] { Classification::removeGrade(m_binding->currentRecord().value(0)); };
    h.removed = [this] { Classification::loadGrades(m_model); m_binding->showCurrent(); };
    h.cancelled = [this] { m_binding->showCurrent(); };
    m_edit->setHooks(h);
    connect(m_edit, &EditController::closeRequested, this, &QDialog::reject);
    // Starts on the first row when there is one, and the binding then fills the form from it.
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 1));
    m_binding->showCurrent();
}

// findChild returns null when no child has that object name.
QLineEdit *TFrm_khdjwh::box(const QString &column) const
{
    return findChild<QLineEdit *>(column);
}

// ---- categories -------------------------------------------------------------------

TFrm_khleibie::TFrm_khleibie(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("客户类别"));
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    // One top-level item per grade name. The item text is turned back into a key by
    // gradeKeyByName, so the tree links to grades only through their names.
    for (const QString &name : Classification::gradeTree())
        new QTreeWidgetItem(m_tree, QStringList{name});
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { chooseGrade(item); });
    Classification::loadCategories(m_model);
    m_list = makeList(this, &m_model);
    m_list->hideColumn(0);
    // Column 3 is hidden as well as the key, so only the name and remark columns show.
    m_list->hideColumn(3);
    m_binder = new RecordBinder(this);
    auto *form = new QFormLayout;
    auto text = [&](const char *label, const char *column) {
        form->addRow(QString::fromUtf8(label), m_binder->textEditor(QString::fromLatin1(column), this));
    };
    text("类别名称", "Pkar_Name");
    text("备注", "Pkar_Remark");
    m_edit = new EditController(this);
    m_edit->setMessageParent(this);
    auto *bar = new EditButtonBar(m_edit, this);
    m_binding = new EditListBinding(m_edit, m_list, m_binder, this);

    auto *group = new QWidget(this);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("下属服务区"), group));
    groupLayout->addWidget(m_list, 1);
    groupLayout->addLayout(form);
    auto *top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(group, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bar);

    EditController::Hooks h;
    h.hasCurrent = [this] { return m_binding->hasCurrent(); };
    // With no grade chosen in the tree, 添加 does nothing.
    h.canStart = [this](EditController::State s) { return s != EditController::State::Insert || selectedGradeKey().isValid(); };
    h.started = [this](EditController::State s) {
        if (s == EditController::State::Insert)
            m_binder->clear();
        box("Pkar_Name")->setFocus();
    };
    h.validate = [this](EditController::State) { return Classification::validateCategory(m_binder->values(), this); };
    auto savedKey = std::make_shared<QVariant>();
    h.save = [this, savedKey](EditController::State s) {
        const QVariant key = s == EditController::State::Insert ? QVariant() : m_binding->currentRecord().value(0);
        *savedKey = Classification::saveCategory(key, selectedGradeKey(), m_binder->values());
    };
    h.saved = [this, savedKey](EditController::State) {
        // The reload is filtered by m_gradeKey, the grade last clicked, so the list shows that
        // grade's categories again.
        Classification::loadCategories(m_model, m_gradeKey);
        m_binding->selectWhere(QStringLiteral("Pkar_ID"), *savedKey);
    };
    h.confirmDelete = [this] {
        return UiServices::instance().ask(this, QStringLiteral("确定要删除该客户类别吗?"), UiServices::Buttons::YesNo, false, QStringLiteral("询问"));
    };
    h.remove = [this] { Classification::removeCategory(m_binding->currentRecord().value(0)); };
    h.removed = [this] { Classification::loadCategories(m_model, m_gradeKey); m_binding->showCurrent(); };
    h.cancelled = [this] { m_binding->showCurrent(); };
    m_edit->setHooks(h);
    connect(m_edit, &EditController::closeRequested, this, &QDialog::reject);
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 1));
    m_binding->showCurrent();
}

QLineEdit *TFrm_khleibie::box(const QString &column) const
{
    return findChild<QLineEdit *>(column);
}

// Returns an invalid QVariant when no tree item is current, and canStart uses this to refuse an
// insert.
QVariant TFrm_khleibie::selectedGradeKey() const
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return {};
    return Classification::gradeKeyByName(item->text(0));
}

// Ignored while the controller is editing, so a click on another grade cannot replace the form's
// unsaved values. The clicked grade's key is kept for later reloads, its categories are loaded,
// and the first one is made current. The binding shows that row before the controller's
// currentChanged call, so the controller runs with the form already holding it.
void TFrm_khleibie::chooseGrade(QTreeWidgetItem *item)
{
    if (!item || m_edit->isEditing())
        return;
    m_tree->setCurrentItem(item);
    try {
        m_gradeKey = Classification::gradeKeyByName(item->text(0));
        Classification::loadCategories(m_model, m_gradeKey);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 1));
    m_binding->showCurrent();
    m_edit->currentChanged();
}

// ---- region picker ----------------------------------------------------------------

TFrm_qylb::TFrm_qylb(const QString &side, QWidget *parent)
    : QDialog(parent), m_side(side)
{
    setWindowTitle(QStringLiteral("区域"));
    try {
        // Reads the region rows directly on the connection. On failure the error is shown and the
        // model stays empty, so the list opens with no rows.
        Database::con1().setQuery(&m_model, QStringLiteral("select Kind_ID,Kind_Name AS 区域 from T_VariedKind where Kind_Sign=4 order by Kind_ID"));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    m_list = makeList(this, &m_model);
    m_list->hideColumn(0);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &TFrm_qylb::choose);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *back = new QPushButton(QStringLiteral("返回"), this);
    connect(ok, &QPushButton::clicked, this, &TFrm_qylb::choose);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(back);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // The first row is preselected so OK works without a click.
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 1));
}

// Shared by the OK button and a double click. With no current row nothing happens and the dialog
// stays open; otherwise the id and name are kept for regionId and regionName before the dialog
// accepts.
void TFrm_qylb::choose()
{
    const QModelIndex i = m_list->currentIndex();
    if (!i.isValid())
        return;
    m_id = m_model.record(i.row()).value(0);
    m_name = m_model.record(i.row()).value(1).toString();
    accept();
}
