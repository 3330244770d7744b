/*
 * Builds four package dialogs over PackageRecords. The maintenance window edits one package at a
 * time through an EditController whose hooks call save and remove and then reload the list. The
 * item window lists packages beside the items of the current one, renames packages in place, and
 * adds, removes and flags items. The add dialog only collects a name and a price, and the customer
 * window shows a package's service text beside a card's order details. Every reload reapplies the
 * column captions, and the item window reports DbErrors from its actions in a message.
 */
#include "PackageWindows.h"

#include "DbError.h"
#include "ListViews.h"
#include "EditWidgets.h"
#include "MoneyBox.h"
#include "PackageRecords.h"
#include "UiServices.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {


void caption(QAbstractItemModel &model, int column, const QString &text)
{
    model.setHeaderData(column, Qt::Horizontal, text);
}

// The package lists show name and price under these captions.
void showPackageColumns(QTableView *list, QSqlQueryModel &model, bool withPrice)
{
    // Columns 1 and 2 are Phse_Name and Phse_Price in PackageRecords' package columns; column 0,
    // the key, is never passed to setListColumns.
    caption(model, 1, QStringLiteral("套系名称"));
    caption(model, 2, QStringLiteral("套系价格"));
    setListColumns(list, withPrice ? QList<int>{1, 2} : QList<int>{1});
}

} // namespace

// ---------------------------------------------------------------------------

TFrm_txwh::TFrm_txwh(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("套系维护"));
    resize(720, 460);
    PackageRecords::loadById(m_model);
    m_list = makeReadOnlyList(this, &m_model);
    showPackageColumns(m_list, m_model, true);

    m_binder = new RecordBinder(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("套系名称："), m_binder->textEditor(QStringLiteral("Phse_Name"), this));
    form->addRow(QStringLiteral("套系价格："), m_binder->textEditor(QStringLiteral("Phse_Price"), this));
    // The price box is the binder's editor looked up by column name, so it must be created above
    // before box() can find it.
    acceptMoneyOnly(box(QStringLiteral("Phse_Price")));
    m_service = new QPlainTextEdit(this);
    m_binder->bindText(QStringLiteral("Phse_Service"), m_service);
    form->addRow(QStringLiteral("服务内容"), m_service);

    m_edit = new EditController(this);
    m_edit->setMessageParent(this);
    m_edit->setCaption(EditController::Role::Close, QStringLiteral("取消(&C)"));
    m_edit->setCloseWhileEditing(false);
    auto *bar = new EditButtonBar(m_edit, this);
    m_binding = new EditListBinding(m_edit, m_list, m_binder, this);

    auto *group = new QVBoxLayout;
    group->addWidget(new QLabel(QStringLiteral("套系列表"), this));
    group->addWidget(m_list);
    auto *top = new QHBoxLayout;
    top->addLayout(group, 1);
    top->addLayout(form, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(bar);

    EditController::Hooks h;
    h.hasCurrent = [this] { return m_binding->hasCurrent(); };
    h.started = [this](EditController::State s) {
        // A new package starts from empty boxes; editing keeps the current row's values.
        if (s == EditController::State::Insert)
            m_binder->clear();
        box(QStringLiteral("Phse_Name"))->setFocus();
    };
    // Shared by two separate hooks: save stores the key that PackageRecords::save returns, so
    // saved can reselect that package after the reload.
    auto savedKey = std::make_shared<QVariant>();
    h.save = [this, savedKey](EditController::State s) {
        // In insert mode an empty record tells save to insert; otherwise the record as listed is
        // passed so an update can detect another desk's change.
        const QSqlRecord asRead = s == EditController::State::Insert ? QSqlRecord() : m_binding->currentRecord();
        const QVariantMap v = m_binder->values();
        *savedKey = PackageRecords::save(asRead, v.value(QStringLiteral("Phse_Name")).toString(),
                                         v.value(QStringLiteral("Phse_Price")).toString(), v.value(QStringLiteral("Phse_Service")).toString());
    };
    h.saved = [this, savedKey](EditController::State) {
        PackageRecords::loadById(m_model);
        showPackageColumns(m_list, m_model, true);
        // The package is reselected by key rather than by row, so it stays current even when the
        // reload moves it.
        m_binding->selectWhere(QStringLiteral("Phse_ID"), *savedKey);
    };
    h.confirmDelete = [this] {
        return UiServices::instance().question(this, QStringLiteral("确定删除此类别吗?"), UiServices::captionQuestion());
    };
    // Removes the record as listed; a RowConflict from another desk's change is thrown out of this
    // hook.
    h.remove = [this] { PackageRecords::remove(m_binding->currentRecord()); };
    h.removed = [this] {
        PackageRecords::loadById(m_model);
        showPackageColumns(m_list, m_model, true);
        m_binding->showCurrent();
    };
    h.cancelled = [this] { m_binding->showCurrent(); };
    m_edit->setHooks(h);
    connect(m_edit, &EditController::closeRequested, this, &QDialog::reject);
    // With no packages, no row is made current before showCurrent.
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 1));
    m_binding->showCurrent();
}

QLineEdit *TFrm_txwh::box(const QString &column) const
{
    return qobject_cast<QLineEdit *>(m_binder->editor(column));
}

// ---------------------------------------------------------------------------

// The package list of the item window: names are edited in place and written at once.
class TFrm_txmx::PackageModel : public QSqlQueryModel
{
public:
    std::function<void(int, const QString &)> onRename;

    // Only the name column is editable. An edit is not stored in the model but handed to onRename,
    // and setData returns true whether or not onRename is set.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QSqlQueryModel::flags(index);
        return index.column() == 1 ? f | Qt::ItemIsEditable : f;
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || index.column() != 1)
            return QSqlQueryModel::setData(index, value, role);
        if (onRename)
            onRename(index.row(), value.toString());
        return true;
    }
};

TFrm_txmx::TFrm_txmx(QWidget *parent)
    : QDialog(parent), m_packageModel(new PackageModel)
{
    setWindowTitle(QStringLiteral("套系明细"));
    resize(720, 460);
    // The model is created without a parent in the initializer and parented here, so the dialog
    // deletes it.
    m_packageModel->setParent(this);
    m_packageModel->onRename = [this](int row, const QString &name) { renamed(row, name); };
    PackageRecords::loadById(*m_packageModel);
    m_packages = makeReadOnlyList(this, m_packageModel);
    // Editing is switched on for this list alone, so package names can be renamed by double-click
    // or the edit key.
    m_packages->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    showPackageColumns(m_packages, *m_packageModel, false);

    m_itemList = makeReadOnlyList(this, &m_items);
    m_name = new QLineEdit(this);
    m_count = new QLineEdit(this);
    // Allows an optional sign and digits, including empty or sign-only text; addItem refuses
    // those.
    m_count->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), m_count));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("商品名称："), m_name);
    form->addRow(QStringLiteral("数  量："), m_count);

    auto *buttons = new QHBoxLayout;
    for (const auto &[text, slot] : {std::pair{"添加", &TFrm_txmx::addItem}, std::pair{"删除", &TFrm_txmx::removeItem}}) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    }
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(close);

    m_allowance = new QCheckBox(QStringLiteral("计入选片张数"), this);
    m_allowance->setToolTip(QStringLiteral("勾选后，这个商品的数量计入套系包含的选片张数（选片时超出的照片按加片收费）"));
    // Connected to clicked rather than toggled, so the setChecked call in showAllowance never
    // writes the flag back.
    connect(m_allowance, &QCheckBox::clicked, this, &TFrm_txmx::setAllowance);

    auto *right = new QVBoxLayout;
    right->addWidget(m_itemList, 1);
    right->addWidget(m_allowance);
    right->addLayout(form);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_packages, 1);
    layout->addLayout(right, 2);

    // Connected before selectPackage(0) so the first selection loads items; selectPackage also
    // calls loadItems itself for when no row change is signalled.
    connect(m_packages->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { loadItems(); });
    selectPackage(0);
}

void TFrm_txmx::selectPackage(int row)
{
    // An out-of-range row leaves the current index as it was but still reloads the items.
    if (row >= 0 && row < m_packageModel->rowCount())
        m_packages->setCurrentIndex(m_packageModel->index(row, 1));
    loadItems();
}

QVariant TFrm_txmx::currentPackage() const
{
    const QModelIndex i = m_packages->currentIndex();
    // Column 0 of the package record is Phse_ID; with no current row the key is invalid.
    return i.isValid() ? m_packageModel->record(i.row()).value(0) : QVariant();
}

void TFrm_txmx::loadItems()
{
    // With no packages, the item list keeps what it last showed and the allowance box is not
    // updated.
    if (m_packageModel->rowCount() == 0)
        return;
    try {
        PackageRecords::loadItems(m_items, currentPackage());
        caption(m_items, 2, QStringLiteral("商品名称"));
        caption(m_items, 3, QStringLiteral("数量"));
        setListColumns(m_itemList, {2, 3});
        // Tried on each load because the selection model may be absent at first; UniqueConnection
        // keeps repeated loads from connecting showAllowance more than once.
        if (m_itemList->selectionModel())
            connect(m_itemList->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFrm_txmx::showAllowance,
                    Qt::UniqueConnection);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    showAllowance();
}

void TFrm_txmx::showAllowance()
{
    const QModelIndex i = m_itemList->currentIndex();
    std::optional<bool> counts;
    if (i.isValid() && i.row() < m_items.rowCount()) {
        const QSqlRecord r = m_items.record(i.row());
        try {
            counts = PackageRecords::countsTowardsAllowance(r.value(1), r.value(2).toString());
        } catch (const DbError &e) {
            UiServices::instance().databaseError(this, e);
        }
    }
    // No current item, an item that names no product, or a failed lookup disables the box and
    // unchecks it.
    m_allowance->setEnabled(counts.has_value());
    m_allowance->setChecked(counts.value_or(false));
}

void TFrm_txmx::setAllowance(bool counts)
{
    const QModelIndex i = m_itemList->currentIndex();
    if (!i.isValid())
        return;
    const QSqlRecord r = m_items.record(i.row());
    try {
        // Columns 1 and 2 of the item record are Phdt_ID and Phdt_Name; false means no product
        // matched, and showAllowance then resets the box from the database.
        if (!PackageRecords::setCountsTowardsAllowance(r.value(1), r.value(2).toString(), counts))
            UiServices::instance().information(this, QStringLiteral("没有名为“%1”的产品，不能计入选片张数。").arg(r.value(2).toString()));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    showAllowance();
}

void TFrm_txmx::renamed(int row, const QString &name)
{
    // The key is read before the reload replaces the model's rows; the loop then finds the renamed
    // package's new row by that key.
    const QVariant key = m_packageModel->record(row).value(0);
    try {
        PackageRecords::rename(key, name);
        PackageRecords::loadById(*m_packageModel);
        showPackageColumns(m_packages, *m_packageModel, false);
        for (int r = 0; r < m_packageModel->rowCount(); ++r)
            if (m_packageModel->record(r).value(0) == key)
                m_packages->setCurrentIndex(m_packageModel->index(r, 1));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
}

void TFrm_txmx::addItem()
{
    const QVariant key = currentPackage();
    if (!key.isValid() && !m_name->text().isEmpty() && !m_count->text().isEmpty())
        return; // no package to add to
    try {
        if (!PackageRecords::addItem(this, key, m_name->text(), m_count->text()))
            return;
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    loadItems();
    m_name->setFocus();
}

void TFrm_txmx::removeItem()
{
    const QModelIndex i = m_itemList->currentIndex();
    if (m_items.rowCount() == 0 || !i.isValid())
        return;
    const QSqlRecord r = m_items.record(i.row());
    if (!UiServices::instance().question(this, QStringLiteral("确定要删除该套系项目吗?"), QStringLiteral("删除提示")))
        return;
    try {
        // All four columns are passed because item rows have no key of their own; a conflict is
        // reported, and the list is reloaded either way to show what is left.
        PackageRecords::removeItem(r.value(0), r.value(1), r.value(2).toString(), r.value(3));
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    loadItems();
}

// ---------------------------------------------------------------------------

TFrm_txtj::TFrm_txtj(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("套系添加"));
    m_name = new QLineEdit(this);
    m_price = new QLineEdit(this);
    m_price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_price));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("套系名称："), m_name);
    form->addRow(QStringLiteral("套系价格："), m_price);
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    connect(ok, &QPushButton::clicked, this, &TFrm_txtj::confirm);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString TFrm_txtj::packageName() const
{
    // Both getters return empty text unless the dialog was accepted, so a caller can read them
    // after a cancelled exec.
    return result() == QDialog::Accepted ? m_name->text() : QString();
}

QString TFrm_txtj::price() const
{
    return result() == QDialog::Accepted ? m_price->text() : QString();
}

void TFrm_txtj::confirm()
{
    // Only emptiness is checked here; the price text is not parsed.
    if (m_name->text().trimmed().isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("请输入套系名称。"));
        m_name->setFocus();
        return;
    }
    if (m_price->text().trimmed().isEmpty()) {
        UiServices::instance().information(this, QStringLiteral("请输入套系价格。"));
        m_price->setFocus();
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------

TFrm_khtxmx::TFrm_khtxmx(const QString &cardId, const QString &packageName, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("套系明细"));
    resize(640, 420);
    m_service = new QTextEdit(this);
    m_service->setReadOnly(true);
    // Both reads run in the constructor, so a DbError here means the dialog is never shown, and
    // showPackageDetails catches it.
    m_service->setPlainText(PackageRecords::serviceOf(packageName));
    PackageRecords::loadCustomerDetails(m_details, cardId);
    m_list = makeReadOnlyList(this, &m_details);
    // Columns follow the SELECT in loadCustomerDetails: 1 is Oder_ID, 7 is Elmt_Name and 9 is
    // Elmt_Count.
    caption(m_details, 1, QStringLiteral("订单号"));
    caption(m_details, 7, QStringLiteral("商品名称"));
    caption(m_details, 9, QStringLiteral("数量"));
    setListColumns(m_list, {1, 7, 9});
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("服务内容"), this));
    left->addWidget(m_service);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("消费明细"), this));
    right->addWidget(m_list);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}
