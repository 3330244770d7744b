/*
 * Builds the one window shared by departments and job types. A table shows KindMaintenance's
 * model, a RecordBinder ties the two boxes to Kind_Name and Kind_Remark, and an EditController's
 * hooks pass every rule and every write to KindMaintenance. The list is loaded before it is shown
 * and reloaded after each save or delete; after a save the saved row is selected again by its key.
 * The two subclasses differ only in sign and caption.
 */
#include "KindWindows.h"

#include "EditWidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

KindWindow::KindWindow(KindMaintenance::Sign sign, const QString &caption, QWidget *parent)
    : QDialog(parent), m_data(sign)
{
    setWindowTitle(caption);
    setModal(true);

    // Loaded before the model is set on the table, so the list opens already filled.
    m_data.reload();
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("dbgrd1"));
    m_list->setModel(m_data.model());
    // Shows only columns 1 and 2, the name and the remark.
    setListColumns(m_list, {1, 2}); // the key and Kind_Sign hidden
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->verticalHeader()->hide();

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("edtRemark"));
    m_binder = new RecordBinder(this);
    m_binder->bindText(QStringLiteral("Kind_Name"), m_name);
    m_binder->bindText(QStringLiteral("Kind_Remark"), m_remark);

    m_edit = new EditController(this);
    m_edit->setMessageParent(this);
    m_bar = new EditButtonBar(m_edit, this);
    m_binding = new EditListBinding(m_edit, m_list, m_binder, this);

    auto *boxes = new QFormLayout;
    boxes->addRow(m_data.nameCaption() + QStringLiteral(":"), m_name);
    boxes->addRow(QStringLiteral("备注:"), m_remark);
    auto *top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(boxes, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(m_bar);

    EditController::Hooks h;
    h.hasCurrent = [this] { return m_binding->hasCurrent(); };
    h.canStart = [this](EditController::State s) {
        // Insert needs no check; a modify asks canModify, which refuses fixed job types with a
        // message.
        return s == EditController::State::Insert || m_data.canModify(m_binding->currentRecord(), this);
    };
    h.started = [this](EditController::State s) {
        if (s == EditController::State::Insert)
            m_binder->clear();
        m_name->setFocus();
    };
    h.validate = [this](EditController::State) { return m_data.validate(m_binder->values(), this); };
    // Shared by the save and saved hooks. save stores the key it gets back, and saved reads it
    // after the reload to find the row again. For example, a new department's generated key lands
    // here and that row is reselected.
    auto savedKey = std::make_shared<QVariant>();
    h.save = [this, savedKey](EditController::State s) {
        *savedKey = m_data.save(s, m_binder->values(), m_binding->currentRecord());
    };
    h.saved = [this, savedKey](EditController::State) {
        m_data.reload();
        m_binding->selectWhere(QStringLiteral("Kind_ID"), *savedKey);
    };
    h.confirmDelete = [this] { return m_data.confirmDelete(m_binding->currentRecord(), this); };
    h.remove = [this] { m_data.remove(m_binding->currentRecord()); };
    h.removed = [this] { m_data.reload(); };
    // Cancelling shows the current row again in the boxes, dropping what was typed.
    h.cancelled = [this] { m_binding->showCurrent(); };
    m_edit->setHooks(h);
    connect(m_edit, &EditController::closeRequested, this, &QDialog::reject);
    resize(560, 360);
}

TFrm_bmzl::TFrm_bmzl(QWidget *parent)
    : KindWindow(KindMaintenance::Departments, QStringLiteral("部门设置"), parent)
{
}

namespace {

// The fixed job types are laid out before the window opens its list.
KindMaintenance::Sign jobTypesReady()
{
    // Runs in the base-class initializer, so the fixed rows exist before KindWindow's constructor
    // first reloads the list. Whether it laid them out is ignored.
    KindMaintenance::ensureFixedJobTypes();
    return KindMaintenance::JobTypes;
}

} // namespace

TFrm_gzwh::TFrm_gzwh(QWidget *parent)
    : KindWindow(jobTypesReady(), QStringLiteral("工种维护"), parent)
{
}
