/*
 * Builds three dialogs of the order desk: an order search, an introducer search and the shoot-type
 * chooser that starts a new order. Both searches follow one pattern. A slot hands the typed
 * criteria to OrderRecords, which fills the dialog's PagedQueryModel; a DbError is shown through
 * UiServices; and the first row is made current so a result can be taken at once. Results leave
 * each dialog through member fields that are read after it closes, while the chooser passes its
 * type on through the replaceable openRegistration callback.
 */
#include "OrderListWindows.h"

#include "DbError.h"
#include "EnterKey.h"
#include "ListViews.h"
#include "TfrmRegister.h"
#include "UiServices.h"
#include "WindowRegistry.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {


// Auto-default is off so that QDialog does not turn Enter pressed in a line edit into a click on
// one of these buttons.
QPushButton *button(QWidget *parent, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------

TFrm_ddlb::TFrm_ddlb(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("订单列表"));
    resize(620, 440);
    m_byCard = new QCheckBox(QStringLiteral("客户卡号："), this);
    m_byName = new QCheckBox(QStringLiteral("客户名称："), this);
    m_byOrder = new QCheckBox(QStringLiteral("订 单 号："), this);
    m_card = new QLineEdit(this);
    m_name = new QLineEdit(this);
    m_order = new QLineEdit(this);
    auto *filters = new QGridLayout;
    filters->addWidget(m_byCard, 0, 0);
    filters->addWidget(m_card, 0, 1);
    filters->addWidget(m_byName, 0, 2);
    filters->addWidget(m_name, 0, 3);
    filters->addWidget(m_byOrder, 1, 0);
    filters->addWidget(m_order, 1, 1);
    auto *find = button(this, QStringLiteral("查找"));
    filters->addWidget(find, 1, 3, Qt::AlignRight);
    m_list = makeReadOnlyList(this, &m_model);
    auto *ok = button(this, QStringLiteral("确定"));
    auto *cancel = button(this, QStringLiteral("取消"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    // Typing into a filter box ticks its box; emptying it unticks it.
    for (const auto &[box, tick] : {std::pair{m_card, m_byCard}, std::pair{m_name, m_byName}, std::pair{m_order, m_byOrder}})
        connect(box, &QLineEdit::textEdited, tick, [tick](const QString &text) { tick->setChecked(!text.isEmpty()); });
    connect(find, &QPushButton::clicked, this, &TFrm_ddlb::search);
    // Only the card box runs the search on Enter; Enter in the name or order-number box does not.
    connect(m_card, &QLineEdit::returnPressed, this, &TFrm_ddlb::search);
    EnterKey::doesJob(m_card);
    connect(ok, &QPushButton::clicked, this, &TFrm_ddlb::choose);
    connect(m_list, &QTableView::doubleClicked, this, &TFrm_ddlb::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_ddlb::search()
{
    // An unticked filter leaves its optional empty, and searchOrders then adds no condition for
    // it. A ticked but empty box searches for empty text. With nothing ticked, every order is
    // listed.
    OrderRecords::OrderFilter f;
    if (m_byCard->isChecked())
        f.cardId = m_card->text();
    if (m_byName->isChecked())
        f.customerName = m_name->text();
    if (m_byOrder->isChecked())
        f.orderId = m_order->text();
    try {
        OrderRecords::searchOrders(m_model, f);
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    // Making the first row current lets 确定 take a result without a click.
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 0));
}

void TFrm_ddlb::choose()
{
    // Without a current row nothing is chosen and the dialog stays open.
    const QModelIndex i = m_list->currentIndex();
    if (!i.isValid())
        return;
    // Column 0 is the order number, the first column that searchOrders selects.
    m_chosen = m_model.record(i.row()).value(0).toString();
    accept();
}

// ---------------------------------------------------------------------------

TFrm_czjsr::TFrm_czjsr(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("查找介绍人"));
    resize(560, 420);
    m_text = new QLineEdit(this);
    m_text->setPlaceholderText(QStringLiteral("请输入要查询的客户编号或客户姓名或工作单位"));
    auto *find = button(this, QStringLiteral("查找"));
    auto *top = new QHBoxLayout;
    top->addWidget(m_text, 1);
    top->addWidget(find);
    m_list = makeReadOnlyList(this, &m_model);
    auto *ok = button(this, QStringLiteral("确定(&O)"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(find, &QPushButton::clicked, this, &TFrm_czjsr::search);
    connect(m_text, &QLineEdit::returnPressed, this, &TFrm_czjsr::search);
    EnterKey::doesJob(m_text);
    // Accepting goes through done(), which copies the current row out.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QTableView::doubleClicked, this, &QDialog::accept);
}

void TFrm_czjsr::search()
{
    try {
        // The text is matched anywhere in the name, employer or card number. An empty text matches
        // every customer who has any of these filled in.
        OrderRecords::searchIntroducers(m_model, m_text->text());
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        return;
    }
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0, 0));
}

void TFrm_czjsr::done(int result)
{
    // However the window closes, the current customer goes back to registration.
    if (m_model.rowCount() > 0) {
        // With rows but no current index, row 0 is taken. Column 0 is the card and column 1 the
        // name, as searchIntroducers selects them. An empty list leaves the previous values.
        const int row = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : 0;
        m_card = m_model.record(row).value(0).toString();
        m_name = m_model.record(row).value(1).toString();
    }
    QDialog::done(result);
}

// ---------------------------------------------------------------------------

TFrm_xzpslx::TFrm_xzpslx(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择拍摄类型"));
    // Wide enough for its caption in the title bar.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 2 + 120);
    auto *group = new QGroupBox(QStringLiteral("拍摄类型"), this);
    auto *gl = new QVBoxLayout(group);
    // The literals are UTF-8 bytes, so fromUtf8 turns them into the button texts that shootType
    // returns and setShootType compares against.
    for (const char *type : {"婚纱照", "艺术写真", "其他"}) {
        auto *r = new QRadioButton(QString::fromUtf8(type), group);
        gl->addWidget(r);
        m_choices << r;
    }
    // Checking the first type means shootType has an answer before the user clicks anything.
    m_choices.first()->setChecked(true);
    auto *start = new QPushButton(QStringLiteral("开始订单"), this);
    connect(start, &QPushButton::clicked, this, &TFrm_xzpslx::start);
    // The chooser's one purpose: Enter (on a type or anywhere) starts the order.
    EnterKey::presses(start);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(start);
    // The default opener runs registration modally on the stack. The customer list's couple is
    // used only while its dock is open and, when a tab test is set, only while its tab is current.
    openRegistration = [](QWidget *parent, const QString &type) {
        TfrmRegister w(parent);
        w.setShootType(type);
        // A couple selected in the customer list is the order's couple.
        const WindowRegistry::WorkspaceState &ws = WindowRegistry::workspace();
        if (ws.customerDockOpen && ws.currentCustomer && (!ws.customerTabCurrent || ws.customerTabCurrent()))
            if (const QString card = ws.currentCustomer().value(QStringLiteral("客户卡号")).toString(); !card.trimmed().isEmpty())
                w.fillFromCustomer(card);
        w.exec();
    };
}

QString TFrm_xzpslx::shootType() const
{
    // Returns the text of the first checked button, or an empty string when none is checked.
    for (QRadioButton *r : m_choices)
        if (r->isChecked())
            return r->text();
    return {};
}

void TFrm_xzpslx::setShootType(const QString &type)
{
    // Texts are compared exactly; only a button whose text equals type is set checked.
    for (QRadioButton *r : m_choices)
        r->setChecked(r->text() == type);
}

void TFrm_xzpslx::start()
{
    // The type is read before accept() closes the chooser, and registration then opens on the
    // chooser's parent.
    const QString type = shootType();
    accept();
    // When the callback has been cleared, start only closes the chooser.
    if (openRegistration)
        openRegistration(parentWidget(), type);
}
