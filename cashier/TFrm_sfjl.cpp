/*
 * Keeps the receipt journal window: it opens with column headings only, and 过滤 loads every receipt
 * into a query model. The rows then pass through a KingFilterProxy that the smart-filter dialog
 * drives, and the grid, the footer totals and 打印 all read that proxy, so they show only the rows
 * the filter keeps. JournalModel changes only the displayed text: dates in the studio's form,
 * amounts shortened. The footer works from the raw edit-role values, and it is recalculated
 * whenever the proxy resets, reorders or gains or loses rows.
 */
#include "TFrm_sfjl.h"

#include "Database.h"
#include "DateText.h"
#include "GridReport.h"
#include "KingFilter.h"
#include "Money.h"
#include "ReceiptJournal.h"
#include "Session.h"
#include "UiServices.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The grid shows dates as the studio writes them and amounts in their shortest form.
class JournalModel : public QSqlQueryModel
{
public:
    using QSqlQueryModel::QSqlQueryModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only non-null display values are reformatted. Edit-role data stays raw, which is why
        // updateFooter can sum it as numbers.
        const QVariant v = QSqlQueryModel::data(index, role);
        if (role != Qt::DisplayRole || v.isNull())
            return v;
        const QString caption = headerData(index.column(), Qt::Horizontal).toString();
        // The 收款日期 column is matched by its caption as well as by type, so it is formatted even
        // when the driver returns it as something other than a QDateTime.
        if (caption == QStringLiteral("收款日期") || v.metaType().id() == QMetaType::QDateTime)
            return DateText::dateTime(DateText::toDateTime(v));
        if (v.metaType().id() == QMetaType::Double)
            return Money::text(v.toDouble());
        return v;
    }
};

} // namespace

TFrm_sfjl::TFrm_sfjl(QWidget *parent)
    : QDialog(parent), m_model(new JournalModel(this)), m_proxy(new KingFilterProxy(this)), m_filter(new TKingFilterDialog(this))
{
    setObjectName(QStringLiteral("TFrm_sfjl"));
    setWindowTitle(QStringLiteral("收费记录"));
    resize(1000, 600);
    m_proxy->setObjectName(QStringLiteral("qry1"));
    m_proxy->setOwnerName(objectName());
    // The proxy sits between the model and everything else, so setting it before the grid and the
    // filter dialog are attached lets both of them see the filtered rows.
    m_proxy->setSourceModel(m_model);
    m_filter->setDataSet(m_proxy);

    auto *box = new QGroupBox(QStringLiteral("收费单据记录表"), this);
    auto *boxLayout = new QVBoxLayout(box);
    m_grid = new QTableView(box);
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    boxLayout->addWidget(m_grid);
    m_footer = new QLabel(box);
    boxLayout->addWidget(m_footer);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const QString &caption : {QStringLiteral("过滤"), QStringLiteral("打印"), QStringLiteral("关闭")}) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(caption);
        buttons->addWidget(b);
    }
    connect(button(QStringLiteral("过滤")), &QPushButton::clicked, this, &TFrm_sfjl::filter);
    connect(button(QStringLiteral("打印")), &QPushButton::clicked, this, &TFrm_sfjl::print);
    connect(button(QStringLiteral("关闭")), &QPushButton::clicked, this, &QDialog::reject);
    // 打印 stays disabled until 过滤 has loaded data. Until then the grid holds only the headings
    // query.
    button(QStringLiteral("打印"))->setEnabled(false);
    // The footer follows the proxy, not the model, so the totals change as the smart filter hides
    // or shows rows.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &TFrm_sfjl::updateFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &TFrm_sfjl::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &TFrm_sfjl::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &TFrm_sfjl::updateFooter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box, 1);
    layout->addLayout(buttons);
    // The headings are there before 过滤 fills the grid.
    try {
        // Running the headings statement here gives the grid its columns and captions before any
        // receipt is loaded. A database error is reported, and the dialog still opens empty.
        Database::con1().setQuery(m_model, ReceiptJournal::headings());
        m_grid->resizeColumnsToContents();
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
    }
    updateFooter();
}

QPushButton *TFrm_sfjl::button(const QString &caption) const
{
    return findChild<QPushButton *>(caption);
}

void TFrm_sfjl::filter()
{
    try {
        Database::con1().setQuery(m_model, ReceiptJournal::statement());
        // The smart filter tests every receipt: read them all.
        while (m_model->canFetchMore()) {
            const int before = m_model->rowCount();
            m_model->fetchMore();
            if (m_model->rowCount() == before)
                break;
        }
    } catch (const DbError &e) {
        UiServices::instance().databaseError(this, e);
        // On failure the filter is not opened and 打印 stays in its previous state.
        return;
    }
    // The filter's field list is taken from the freshly loaded model, so it matches the columns
    // the statement returned.
    m_proxy->setFields(KingFilter::fieldsOf(*m_model));
    button(QStringLiteral("打印"))->setEnabled(true);
    m_filter->execute(this);
    m_grid->resizeColumnsToContents();
    updateFooter();
}

void TFrm_sfjl::updateFooter()
{
    Money::Cents due = 0, paid = 0;
    // Columns are found by caption. A caption that is missing leaves its index at -1, and that
    // total stays 0.
    int dueColumn = -1, paidColumn = -1;
    for (int c = 0; c < m_proxy->columnCount(); ++c) {
        const QString caption = m_proxy->headerData(c, Qt::Horizontal).toString();
        if (caption == QStringLiteral("应收金额"))
            dueColumn = c;
        if (caption == QStringLiteral("实收金额"))
            paidColumn = c;
    }
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        if (dueColumn >= 0)
            due += Money::cents(m_proxy->index(r, dueColumn).data(Qt::EditRole));
        if (paidColumn >= 0)
            paid += Money::cents(m_proxy->index(r, paidColumn).data(Qt::EditRole));
    }
    m_footer->setText(QStringLiteral("合计:  应收金额 %1    实收金额 %2").arg(Money::text(due), Money::text(paid)));
}

void TFrm_sfjl::print()
{
    GridReport::Options o;
    o.title = QStringLiteral("收银流水帐");
    const QString company = Session::current().companyName;
    // With no company name the page header is just 收银流水帐. Otherwise it is the company name, two
    // spaces, then the title.
    o.pageHeader = company.isEmpty() ? o.title : company + QStringLiteral("  ") + o.title;
    for (int c = 0; c < m_proxy->columnCount(); ++c) {
        const QString caption = m_proxy->headerData(c, Qt::Horizontal).toString();
        if (caption == QStringLiteral("收费流水号") || caption == QStringLiteral("折扣"))
            o.hiddenColumns << c;
    }
    // The proxy is previewed, not the model, so the report holds exactly the filtered rows. The
    // 收费流水号 and 折扣 columns are hidden by their index.
    GridReport::preview(this, *m_proxy, o);
}
