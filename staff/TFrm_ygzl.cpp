/*
 * Builds the employee-records dialog: a list on top, a grid of bound editing boxes below, and the
 * shared edit buttons. The list shows the EmployeeRecords model through a DisplayProxy, which
 * supplies captions and turns stored values into display text. RecordBinder owns the boxes, one
 * per column. EditListBinding keeps the boxes in step with the selected row. EditController drives
 * the add, modify, delete and cancel states, and calls back into this dialog through the hooks set
 * at the end of the constructor, which load, validate, save and reload through m_data.
 */
#include "TFrm_ygzl.h"

#include "DisplayProxy.h"
#include "EditWidgets.h"
#include "LookupLists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

TFrm_ygzl::TFrm_ygzl(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("员工资料表"));
    setModal(true);

    // The model must hold its rows and columns before the proxy and the column lookups below read
    // its record.
    m_data.reload();
    // Loaded before the Job formatter and the Job choice box are made. The formatter reads
    // m_jobTypes each time a cell is drawn, so it always matches this copy.
    m_jobTypes = EmployeeRecords::jobTypes();

    // The list: number, name, sex, birthday, ethnic group, job type (by name),
    // telephone, address; the other columns are hidden.
    m_shown = new DisplayProxy(this);
    m_shown->setSourceModel(m_data.model());
    // Column positions are looked up by name in the model's record, so the list does not depend on
    // the table's column order.
    const QSqlRecord columns = m_data.model()->record();
    const QList<QPair<QString, QString>> shownColumns = {
        {"Empe_ID", "员工编号"},    {"Empe_Name", "员工姓名"}, {"Empe_Sex", "性别"},  {"Empe_Birthday", "出生日期"},
        {"Empe_Phyle", "民族"},     {"Empe_Job", "工种"},      {"Empe_Phone", "电话"}, {"Empe_Address", "住址"}};
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("dbgrd1"));
    m_list->setModel(m_shown);
    m_list->verticalHeader()->hide();
    QList<int> shown;
    for (const auto &[column, caption] : shownColumns) {
        const int c = columns.indexOf(column);
        m_shown->setCaption(c, caption);
        shown << c;
    }
    setListColumns(m_list, shown);
    m_shown->setFormatter(columns.indexOf(QStringLiteral("Empe_Birthday")), DisplayProxy::dateOnly);
    // Turns a stored job-type id into its name by comparing the two as text against m_jobTypes. A
    // null id, or one with no matching entry, shows as an empty cell.
    m_shown->setFormatter(columns.indexOf(QStringLiteral("Empe_Job")), [this](const QVariant &id) -> QVariant {
        for (const BoundChoice &c : std::as_const(m_jobTypes))
            if (!id.isNull() && c.value.toString() == id.toString())
                return c.text;
        return QString();
    });

    // The boxes.
    m_binder = new RecordBinder(this);
    auto *grid = new QGridLayout;
    int cell = 0;
    // Lays out two label/box pairs per grid row, in columns 0/1 and 2/3. For example, cell 3 goes
    // to row 1, label in column 2 and box in column 3. A wide box spans three columns and moves
    // cell on to the start of the next row: from cell 4 it fills row 2, columns 1 to 3, and cell
    // becomes 6.
    auto place = [&](const QString &caption, QWidget *w, bool wide = false) {
        const int row = cell / 2, col = (cell % 2) * 2;
        grid->addWidget(new QLabel(caption, this), row, col);
        if (wide) {
            grid->addWidget(w, row, col + 1, 1, 3);
            cell += 2 - cell % 2;
        } else {
            grid->addWidget(w, row, col + 1);
            ++cell;
        }
    };
    auto text = [&](const QString &column, const QString &caption) {
        QLineEdit *e = m_binder->textEditor(column, this);
        place(caption, e);
        return e;
    };
    auto choice = [&](const QString &column, const QString &caption, const QList<BoundChoice> &choices) {
        auto *b = new QComboBox(this);
        b->setObjectName(column);
        m_binder->bindChoice(column, b, choices);
        place(caption, b);
        return b;
    };
    auto date = [&](const QString &column, const QString &caption) {
        auto *d = new DateBox(this);
        d->setObjectName(column);
        m_binder->bindDate(column, d);
        place(caption, d);
    };
    // The number box is kept because the hooks give it focus and read it back after a save.
    m_number = text(QStringLiteral("Empe_ID"), QStringLiteral("员工编号"));
    text(QStringLiteral("Empe_Name"), QStringLiteral("员工姓名"));
    choice(QStringLiteral("Empe_Sex"), QStringLiteral("性别"), EmployeeRecords::sexes());
    date(QStringLiteral("Empe_Birthday"), QStringLiteral("出生日期"));
    text(QStringLiteral("Empe_Phyle"), QStringLiteral("民族"));
    choice(QStringLiteral("Empe_Job"), QStringLiteral("工种"), m_jobTypes);
    text(QStringLiteral("Empe_IDCard"), QStringLiteral("身份证号"));
    text(QStringLiteral("Empe_Phone"), QStringLiteral("电话"));
    text(QStringLiteral("Empe_MobiPhone"), QStringLiteral("手机"));
    text(QStringLiteral("Empe_RingPhone"), QStringLiteral("小灵通"));
    text(QStringLiteral("Empe_Address"), QStringLiteral("家庭住址"));
    text(QStringLiteral("Empe_Email"), QStringLiteral("电子信箱"));
    date(QStringLiteral("Empe_JoinDate"), QStringLiteral("入职日期"));
    choice(QStringLiteral("Empe_DeptID"), QStringLiteral("所属部门"), EmployeeRecords::departments());
    choice(QStringLiteral("Empe_IsOperator"), QStringLiteral("是否操作员"), EmployeeRecords::operatorChoices());
    auto *remark = new QPlainTextEdit(this);
    remark->setObjectName(QStringLiteral("Empe_Remark"));
    remark->setMaximumHeight(60);
    m_binder->bindText(QStringLiteral("Empe_Remark"), remark);
    place(QStringLiteral("备注"), remark, true);

    m_mode = new QLabel(this);
    m_mode->setObjectName(QStringLiteral("lblMode"));

    m_edit = new EditController(this);
    m_edit->setMessageParent(this);
    m_bar = new EditButtonBar(m_edit, this);
    m_binding = new EditListBinding(m_edit, m_list, m_binder, this);

    auto *main = new QVBoxLayout(this);
    main->addWidget(m_list, 1);
    main->addWidget(m_mode);
    main->addLayout(grid);
    main->addWidget(m_bar);

    EditController::Hooks h;
    h.hasCurrent = [this] { return m_binding->hasCurrent(); };
    h.started = [this](EditController::State s) {
        const bool adding = s == EditController::State::Insert;
        m_mode->setText(adding ? QStringLiteral("添加") : QStringLiteral("修改"));
        // Only adding empties the boxes; modifying starts from the current row's values.
        if (adding)
            m_binder->clear();
        m_number->setFocus();
    };
    // Validation gets the edit state and every bound value. When it returns false, the save does
    // not go ahead.
    h.validate = [this](EditController::State s) { return m_data.validate(s, m_binder->values(), this); };
    h.save = [this](EditController::State s) { m_data.save(s, m_binder->values(), m_binding->currentRecord()); };
    h.saved = [this](EditController::State) {
        // The number is read before the model reloads, so the row just saved can be selected again
        // by its employee number.
        const QString number = m_number->text();
        m_mode->clear();
        m_data.reload();
        m_binding->selectWhere(QStringLiteral("Empe_ID"), number);
    };
    h.confirmDelete = [this] { return m_data.confirmDelete(this); };
    h.remove = [this] { m_data.remove(m_binding->currentRecord()); };
    h.removed = [this] { m_data.reload(); };
    h.cancelled = [this] {
        m_mode->clear();
        // Puts the selected row's values back into the boxes, dropping whatever was typed.
        m_binding->showCurrent();
    };
    m_edit->setHooks(h);
    // The button bar's close request dismisses the dialog as rejected.
    connect(m_edit, &EditController::closeRequested, this, &QDialog::reject);
    resize(760, 560);
}

QWidget *TFrm_ygzl::box(const QString &column) const
{
    // Returns whatever editor the binder registered under that column name.
    return m_binder->editor(column);
}
