/*
 * Lets staff filter a list by typed conditions and remembers those conditions per list for the
 * life of the process. Each condition is a text line "link;field;op;value;": the dialog edits
 * these lines, a process-wide map stores them under a key built from the list's owner and name,
 * and the proxy tests every source row against the stored lines. TKingFilterDialog::execute ties
 * the parts together: it picks the fields to offer, runs the dialog (through a replaceable
 * runner), and on acceptance apply stores the lines and re-filters. The condition lines are
 * evaluated strictly left to right, with no precedence between "and" and "or".
 */
#include "KingFilter.h"

#include "DateText.h"
#include "UiServices.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>

#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

// Maps each list key to its condition lines until forgetAll; the dialog and the proxy share it, so
// a reopened dialog shows the lines last applied to that list.
QHash<QString, QStringList> &memory()
{
    static QHash<QString, QStringList> m;
    return m;
}

// Empty unless setClock set it; the suggestion walk then measures its budget with a QElapsedTimer
// instead.
std::function<qint64()> &walkClock()
{
    static std::function<qint64()> c;
    return c;
}

// When set, execute hands the dialog to it instead of calling exec; it holds for every dialog in
// the process.
TKingFilterDialog::Runner &runner()
{
    static TKingFilterDialog::Runner r;
    return r;
}

// These types pass valueFits only when the value parses as a double.
bool isNumber(KingFilter::FieldType t)
{
    using T = KingFilter::FieldType;
    return t == T::Integer || t == T::AutoNumber || t == T::Float || t == T::Money || t == T::FixedPoint || t == T::Byte;
}

} // namespace

using namespace KingFilter;

// Any type not listed, QString for example, becomes Text; this overload never yields Money,
// FixedPoint, Memo or AutoNumber.
FieldType KingFilter::typeOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return FieldType::Integer;
    case QMetaType::UChar:
    case QMetaType::Char:
        return FieldType::Byte;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate: return FieldType::Date;
    case QMetaType::QTime: return FieldType::Time;
    case QMetaType::QDateTime: return FieldType::DateTime;
    case QMetaType::Bool: return FieldType::Boolean;
    case QMetaType::QByteArray: return FieldType::Binary;
    default: return FieldType::Text;
    }
}

// Date becomes DateTime so that compare measures in milliseconds and keeps the time of day.
FieldType KingFilter::typeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::AutoNumber: return FieldType::AutoNumber;
    case ColumnType::Integer: return FieldType::Integer;
    case ColumnType::Number: return FieldType::Float;
    case ColumnType::Date: return FieldType::DateTime; // a date with its time
    case ColumnType::YesNo: return FieldType::Boolean;
    case ColumnType::Picture: return FieldType::Binary;
    case ColumnType::Memo: return FieldType::Memo;
    case ColumnType::Text: return FieldType::Text;
    }
    // Reached only by a value outside the enum.
    return FieldType::Text;
}

// Gives one Field per column. The name is the SQL field name when the model is a query model with
// that column, and the header caption otherwise. The type comes from the header's schema role
// first, then the SQL record, then the first row's value; when none applies, f.type keeps the
// default that Field gives it.
QList<Field> KingFilter::fieldsOf(const QAbstractItemModel &model)
{
    QList<Field> out;
    const auto *sql = qobject_cast<const QSqlQueryModel *>(&model);
    const QSqlRecord rec = sql ? sql->record() : QSqlRecord();
    for (int c = 0; c < model.columnCount(); ++c) {
        Field f;
        f.column = c;
        f.caption = model.headerData(c, Qt::Horizontal).toString();
        f.name = sql && c < rec.count() ? rec.fieldName(c) : f.caption;
        // The schema's type, which the model's header gives; the value's type
        // only for a computed column the schema does not know.
        if (const auto type = ColumnTypes::fromHeader(model.headerData(c, Qt::Horizontal, ColumnTypes::Role)))
            f.type = typeOf(*type);
        else if (sql && c < rec.count())
            f.type = typeOf(rec.field(c).metaType());
        else if (model.rowCount() > 0)
            f.type = typeOf(model.index(0, c).data(Qt::EditRole).metaType());
        out << f;
    }
    return out;
}

// With no header every field is offered in model order; otherwise hidden sections are dropped and
// the rest follow the on-screen column order.
QList<Field> KingFilter::offeredFields(const QList<Field> &fields, const QHeaderView *header)
{
    if (!header)
        return fields;
    QList<Field> out;
    for (const Field &f : fields)
        if (!header->isSectionHidden(f.column))
            out << f;
    std::stable_sort(out.begin(), out.end(), [header](const Field &a, const Field &b) {
        return header->visualIndex(a.column) < header->visualIndex(b.column);
    });
    return out;
}

// The codes index operatorCaption: 0–5 are comparisons answered by compare, and 6–11 are text
// tests. Binary gets none, so the dialog disables its operator box.
QList<int> KingFilter::operatorsFor(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoNumber:
    case FieldType::Float:
    case FieldType::Money:
    case FieldType::FixedPoint:
    case FieldType::Byte:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return {0, 1, 2, 3, 4, 5};
    case FieldType::Boolean: return {0, 1};
    case FieldType::Binary: return {};
    case FieldType::Text:
    case FieldType::Memo:
        return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    }
    return {};
}

QString KingFilter::operatorCaption(int code)
{
    static const QStringList captions = {"等于", "不等于", "大于", "大于或等于", "小于", "小于或等于",
                                         "始于", "并非起始于", "止于", "并非结束于", "包含", "不包含"};
    // A code outside 0–11 gives an empty caption.
    return code >= 0 && code < captions.size() ? captions.at(code) : QString();
}

QString KingFilter::linkCaption(int link)
{
    // Every link other than 1 reads as "and".
    return link == 1 ? QStringLiteral("或者") : QStringLiteral("并且");
}

// For example, link 1, field "Name", op 10 and value "王" give "1;Name;10;王;".
QString Condition::line() const
{
    return QStringLiteral("%1;%2;%3;%4;").arg(link).arg(field).arg(op).arg(value);
}

// For example, "0;Name;0;;" loses its final ";" and splits into four parts, so the value is empty.
// "0;Name;10;a;b;" splits into five parts and rejoins them as the value "a;b". Fewer than four
// parts, or a link or operator that is not a number, gives nullopt.
std::optional<Condition> Condition::parse(const QString &line)
{
    // The value is the last field and may itself hold ";": it runs to the final ";".
    const QString body = line.endsWith(QLatin1Char(';')) ? line.left(line.size() - 1) : line;
    const QStringList parts = body.split(QLatin1Char(';'));
    if (parts.size() < 4)
        return std::nullopt;
    Condition c;
    bool ok1 = false, ok2 = false;
    c.link = parts.at(0).toInt(&ok1);
    c.field = parts.at(1);
    c.op = parts.at(2).toInt(&ok2);
    c.value = parts.mid(3).join(QLatin1Char(';'));
    if (!ok1 || !ok2)
        return std::nullopt;
    return c;
}

QStringList KingFilter::remembered(const QString &key)
{
    // An unknown key gives an empty list.
    return memory().value(key);
}

void KingFilter::remember(const QString &key, const QStringList &lines)
{
    memory().insert(key, lines);
}

void KingFilter::forgetAll()
{
    memory().clear();
}

std::optional<bool> KingFilter::readBool(const QString &text)
{
    // Matching ignores case and surrounding spaces; an empty or unlisted word gives nullopt.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("1") || t == QStringLiteral("是"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("0") || t == QStringLiteral("否"))
        return false;
    return std::nullopt;
}

// Tries the typed forms of DateText first, then full date-times, then a date alone (taken at the
// start of that day), then a time alone placed on 1899-12-30. Text that none of these read gives
// an invalid QDateTime.
QDateTime KingFilter::readDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (const QDateTime typed = DateText::fromTyped(t); typed.isValid())
        return typed;
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-M-d H:mm:ss", "yyyy-MM-dd HH:mm", "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    for (const char *f : {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d"}) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d.startOfDay();
    }
    for (const char *f : {"H:mm:ss", "H:mm"}) {
        const QTime tm = QTime::fromString(t, QString::fromLatin1(f));
        if (tm.isValid())
            return QDateTime(QDate(1899, 12, 30), tm);
    }
    return {};
}

bool KingFilter::valueFits(FieldType type, const QString &value)
{
    // An empty value fits every type. Apart from booleans, dates and numbers, any text fits.
    if (value.isEmpty())
        return true;
    switch (type) {
    case FieldType::Boolean: return readBool(value).has_value();
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
        return readDateTime(value).isValid();
    default:
        if (isNumber(type)) {
            bool ok = false;
            value.trimmed().toDouble(&ok);
            return ok;
        }
        return true;
    }
}

// Returns the signed difference of the cell minus the value, and holds reads only its sign. For
// example, an Integer cell of 7 against "5" gives 2, so "大于" holds. A value that does not parse
// gives nullopt. A Date measures in days and a Time in milliseconds.
std::optional<qint64> KingFilter::compare(FieldType type, const QVariant &cell, const QString &displayText, const QString &value)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoNumber: {
        bool ok = false;
        const qint64 v = value.trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return cell.toLongLong() - v;
    }
    case FieldType::Boolean: {
        // An unreadable value counts as true. The result is only 0 or 1, so "equal" and "not
        // equal" are the only meaningful tests.
        const bool v = readBool(value).value_or(true);
        return cell.toBool() == v ? 0 : 1;
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        const QDateTime v = readDateTime(value);
        QDateTime c = cell.toDateTime();
        if (!c.isValid())
            c = readDateTime(cell.toString());
        if (!v.isValid())
            return std::nullopt;
        // A cell with no readable date sorts before every value.
        if (!c.isValid())
            return -1;
        if (type == FieldType::Date)
            return v.date().daysTo(c.date());
        if (type == FieldType::Time)
            return v.time().msecsTo(c.time());
        return v.msecsTo(c);
    }
    default:
        // Amounts and everything else compare as the text the grid shows.
        return QString::localeAwareCompare(displayText.trimmed(), value);
    }
}

// Operators 6–11 test the cell's own string, case-sensitively, with a null cell treated as empty;
// the displayed text plays no part in them.
bool KingFilter::holds(const Condition &c, FieldType type, const QVariant &cell, const QString &displayText)
{
    if (c.op >= 6) {
        const QString text = cell.isNull() ? QString() : cell.toString();
        switch (c.op) {
        case 6: return text.startsWith(c.value, Qt::CaseSensitive);
        case 7: return !text.startsWith(c.value, Qt::CaseSensitive);
        case 8: return text.endsWith(c.value, Qt::CaseSensitive);
        case 9: return !text.endsWith(c.value, Qt::CaseSensitive);
        case 10: return text.contains(c.value, Qt::CaseSensitive);
        case 11: return !text.contains(c.value, Qt::CaseSensitive);
        default: return false;
        }
    }
    const auto cmp = compare(type, cell, displayText, c.value);
    if (!cmp) // a value of another type (a line left from another column) matches nothing
        return false;
    switch (c.op) {
    case 0: return *cmp == 0;
    case 1: return *cmp != 0;
    case 2: return *cmp > 0;
    case 3: return *cmp >= 0;
    case 4: return *cmp < 0;
    case 5: return *cmp <= 0;
    default: return false;
    }
}

// After the first line, an "or" line stops the walk once the result is true, and an "and" line
// stops it once the result is false; any other line replaces the result with its own. Lines
// A(true), then "and" B(false), then "or" C(true) give A → true, B → false, C → true. Unparseable
// lines are skipped, and a line naming no known field makes the result false. An empty list passes
// every row. When names repeat, the last matching field wins.
bool KingFilter::test(const QStringList &lines, const QList<Field> &fields,
                      const std::function<std::pair<QVariant, QString>(const Field &)> &cell)
{
    bool result = true;
    bool first = true;
    for (const QString &line : lines) {
        const auto c = Condition::parse(line);
        if (!c)
            continue;
        if (!first) {
            if ((c->link == 1 && result) || (c->link == 0 && !result))
                break;
        }
        first = false;
        const Field *f = nullptr;
        for (const Field &candidate : fields)
            if (candidate.name == c->field)
                f = &candidate;
        if (!f) {
            result = false;
            continue;
        }
        const auto [value, text] = cell(*f);
        result = holds(*c, f->type, value, text);
    }
    return result;
}

// ---- the filtered list --------------------------------------------------------

KingFilterProxy::KingFilterProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

// Each fallback applies only while the name so far is empty. For example, with no names set, a
// window of class MainWin and a source whose headers are 编号 and 姓名 give "MainWin.编号|姓名". Renaming
// the parent, window or view changes the key, so the stored lines stop applying.
QString KingFilterProxy::key() const
{
    // Owning window and list; where no name was given, the window's class and
    // the grid's or list's own, so that two lists never share their conditions.
    QString owner = m_owner;
    if (owner.isEmpty() && parent())
        owner = parent()->objectName();
    const QWidget *window = m_view ? m_view->window() : nullptr;
    if (owner.isEmpty() && window)
        owner = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : window->objectName();
    if (owner.isEmpty() && parent())
        owner = QString::fromLatin1(parent()->metaObject()->className());
    QString list = objectName();
    if (list.isEmpty() && m_view)
        list = m_view->objectName();
    if (list.isEmpty() && sourceModel())
        list = sourceModel()->objectName();
    if (list.isEmpty() && sourceModel()) {
        QStringList captions;
        for (int c = 0; c < sourceModel()->columnCount(); ++c)
            captions << sourceModel()->headerData(c, Qt::Horizontal).toString();
        list = captions.join(QLatin1Char('|'));
    }
    return owner + QLatin1Char('.') + list;
}

QList<KingFilter::Field> KingFilterProxy::fields() const
{
    // Fields set on the proxy take precedence; otherwise they are derived again from the source
    // model on every call.
    if (!m_fields.isEmpty() || !sourceModel())
        return m_fields;
    return KingFilter::fieldsOf(*sourceModel());
}

const QHeaderView *KingFilterProxy::header() const
{
    // Only a table view has a header to offer; for any other view, offeredFields keeps all fields.
    if (const auto *table = qobject_cast<const QTableView *>(m_view.data()))
        return table->horizontalHeader();
    return nullptr;
}

void KingFilterProxy::setFiltered(bool filtered)
{
    // invalidateFilter runs only on a change, which is why apply turns filtering off before
    // turning it on again.
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    invalidateFilter();
}

bool KingFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Reads the stored lines by key for each row, so new lines take effect at the next
    // invalidation.
    if (!m_filtered || !m_testInstalled)
        return true;
    const QAbstractItemModel *m = sourceModel();
    return KingFilter::test(KingFilter::remembered(key()), fields(), [&](const KingFilter::Field &f) {
        const QModelIndex i = m->index(sourceRow, f.column, sourceParent);
        return std::make_pair(i.data(Qt::EditRole), i.data(Qt::DisplayRole).toString());
    });
}

// ---- the filter object ----------------------------------------------------------

TKingFilterDialog::TKingFilterDialog(QObject *parent)
    : QObject(parent)
{
}

void TKingFilterDialog::setRunner(Runner r)
{
    runner() = std::move(r);
}

bool TKingFilterDialog::execute(QWidget *parent)
{
    if (!m_dataSet) {
        UiServices::instance().error(parent, QStringLiteral("未设置数据集!"));
        return false;
    }
    // Read before the dialog runs, because fieldChanged turns filtering off while it walks the
    // list.
    const bool wasFiltered = m_dataSet->isFiltered();
    m_dataSet->installRecordTest();
    // Visible columns in the grid's order (or the fields named for the filter).
    QList<Field> fields = KingFilter::offeredFields(m_dataSet->fields(), m_dataSet->header());
    // Named fields replace the offered set in the order named, hidden columns included; a name
    // matching no field is dropped.
    if (!m_filterFields.isEmpty()) {
        fields = m_dataSet->fields();
        QList<Field> offered;
        for (const QString &name : m_filterFields)
            for (const Field &f : fields)
                if (f.name == name)
                    offered << f;
        fields = offered;
    }
    TKingFilter dialog(*m_dataSet, fields, m_title, parent);
    const int result = runner() ? runner()(dialog) : dialog.exec();
    // A rejected dialog leaves the stored lines untouched and returns false.
    if (result != QDialog::Accepted)
        return false;
    apply(dialog.lines(), wasFiltered);
    return true;
}

// Stores the lines under the proxy's key, so both the next dialog and the proxy see them. Turning
// filtering off and then on forces a re-filter even when it was already on. Empty lines on a list
// that was not filtered leave it unfiltered.
void TKingFilterDialog::apply(const QStringList &lines, bool wasFiltered)
{
    KingFilter::remember(m_dataSet->key(), lines);
    m_conditions = lines;
    m_dataSet->installRecordTest();
    m_dataSet->setFiltered(false);
    if (!lines.isEmpty() || wasFiltered)
        m_dataSet->setFiltered(true);
}

// ---- the dialog ---------------------------------------------------------------------

TKingFilter::TKingFilter(KingFilterProxy &dataSet, const QList<Field> &fields, const QString &title, QWidget *parent)
    : QDialog(parent), m_dataSet(dataSet), m_fields(fields)
{
    setWindowTitle(title);
    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout(group);
    m_field = new QComboBox(group);
    for (const Field &f : m_fields)
        m_field->addItem(f.caption);
    m_operator = new QComboBox(group);
    m_value = new QComboBox(group);
    m_value->setEditable(true);
    m_value->setInsertPolicy(QComboBox::NoInsert);
    // Leaving the value box checks the typed value against the field's type.
    m_value->lineEdit()->installEventFilter(this);
    m_link = new QComboBox(group);
    // The item data 0 and 1 are the link codes that Condition stores.
    m_link->addItem(linkCaption(0), 0);
    m_link->addItem(linkCaption(1), 1);
    auto label = [&](const QString &text, QWidget *buddy) {
        auto *l = new QLabel(text, group);
        l->setBuddy(buddy);
        form->addRow(l, buddy);
    };
    label(QStringLiteral("项目(&I):"), m_field);
    label(QStringLiteral("条件(&C):"), m_operator);
    label(QStringLiteral("值(&V):"), m_value);
    form->addRow(QString(), m_link);

    m_list = new QListWidget(this);
    auto *listLabel = new QLabel(QStringLiteral("筛选条件(&T)"), this);
    listLabel->setBuddy(m_list);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TKingFilter::loadCondition);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *caption, void (TKingFilter::*slot)()) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        connect(b, &QPushButton::clicked, this, slot);
        m_buttons << b;
        buttons->addWidget(b);
    };
    button("添加条件", &TKingFilter::addCondition);
    button("删除条件", &TKingFilter::deleteCondition);
    button("替换条件", &TKingFilter::replaceCondition);
    button("清除条件", &TKingFilter::clearConditions);
    button("筛    选", &TKingFilter::filter);
    auto *quit = new QPushButton(QStringLiteral("退    出"), this);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    m_buttons << quit;
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(listLabel);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    // The remembered lines of this list.
    for (const QString &line : KingFilter::remembered(m_dataSet.key()))
        appendLine(line);
    redisplay();
    connect(m_field, &QComboBox::currentIndexChanged, this, &TKingFilter::fieldChanged);
    // Adding the first caption already selected index 0, so this may emit nothing; the explicit
    // fieldChanged call below fills the operators and suggestions either way. With no fields the
    // index is -1.
    m_field->setCurrentIndex(m_fields.isEmpty() ? -1 : 0);
    fieldChanged();
}

// A test hook: the suggestion walk reads this clock instead of the timer, and an empty function
// restores the timer.
void TKingFilter::setClock(std::function<qint64()> c)
{
    walkClock() = std::move(c);
}

QPushButton *TKingFilter::button(const QString &caption) const
{
    // Matches the caption exactly, inner spaces included, e.g. "筛    选".
    for (QPushButton *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

// The raw condition lines, not the captions shown in the list.
QStringList TKingFilter::lines() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->data(Qt::UserRole).toString();
    return out;
}

QStringList TKingFilter::suggestions() const
{
    QStringList out;
    for (int i = 0; i < m_value->count(); ++i)
        out << m_value->itemText(i);
    return out;
}

const Field *TKingFilter::currentField() const
{
    const int i = m_field->currentIndex();
    // Returns nullptr while no field is selected.
    return i >= 0 && i < m_fields.size() ? &m_fields.at(i) : nullptr;
}

void TKingFilter::fieldChanged()
{
    const Field *f = currentField();
    m_operator->clear();
    const QList<int> ops = f ? operatorsFor(f->type) : QList<int>();
    for (int op : ops)
        m_operator->addItem(operatorCaption(op), op);
    m_operator->setEnabled(!ops.isEmpty());
    m_operator->setCurrentIndex(ops.isEmpty() ? -1 : 0);

    // Suggestions: the column's values met while walking the list, for at most
    // WalkBudgetMs; the list's filtering is switched off for the walk.
    const QString typed = m_value->currentText();
    m_value->clear();
    if (!f)
        return;
    QStringList seen;
    // Booleans always offer True and False first.
    if (f->type == FieldType::Boolean)
        seen << QStringLiteral("True") << QStringLiteral("False");
    m_dataSet.setFiltered(false);
    QAbstractItemModel *source = m_dataSet.sourceModel();
    QElapsedTimer timer;
    timer.start();
    const auto now = [&]() -> qint64 { return walkClock() ? walkClock()() : timer.elapsed(); };
    const qint64 start = now();
    // Walks the source rows rather than the proxy's, fetching more rows while the model can. The
    // budget is checked before each row, so a clock that never advances lets the walk cover every
    // row. Empty and repeated texts are skipped, and the suggestions keep the order first met.
    if (source && f->column >= 0) {
        for (int row = 0;; ++row) {
            if (row >= source->rowCount()) {
                if (!source->canFetchMore({}))
                    break;
                source->fetchMore({});
                if (row >= source->rowCount())
                    break;
            }
            if (now() - start >= WalkBudgetMs)
                break;
            const QVariant v = source->index(row, f->column).data(Qt::EditRole);
            QString text = source->index(row, f->column).data(Qt::DisplayRole).toString();
            if (f->type == FieldType::Boolean)
                text = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            if (!text.isEmpty() && !seen.contains(text))
                seen << text;
        }
    }
    m_value->addItems(seen);
    // No suggestion starts selected.
    m_value->setCurrentIndex(-1);
    m_value->setEditText(typed);
}

// Returns true when no field is selected. On a mismatch it reports the error, selects the text and
// puts focus back.
bool TKingFilter::checkValue()
{
    const Field *f = currentField();
    const QString value = m_value->currentText();
    if (!f || valueFits(f->type, value))
        return true;
    UiServices::instance().error(this, QStringLiteral("输入的值类型不正确!"));
    m_value->lineEdit()->selectAll();
    m_value->setFocus();
    return false;
}

bool TKingFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The check's result is ignored here, so focus still moves on.
    if (watched == m_value->lineEdit() && event->type() == QEvent::FocusOut)
        checkValue();
    return QDialog::eventFilter(watched, event);
}

Condition TKingFilter::currentCondition() const
{
    Condition c;
    c.link = m_link->currentData().toInt();
    c.field = currentField() ? currentField()->name : QString();
    // With the operator box empty, the invalid current data reads as 0.
    c.op = m_operator->currentData().toInt();
    c.value = m_value->currentText();
    return c;
}

// Shows the field's caption, or the raw name when no field matches. Only lines after the first get
// the link word, e.g. "并且 姓名 包含 王 ;".
QString TKingFilter::displayOf(const Condition &c, bool first) const
{
    QString caption = c.field;
    for (const Field &f : m_fields)
        if (f.name == c.field)
            caption = f.caption;
    QString text = caption + QLatin1Char(' ') + operatorCaption(c.op) + QLatin1Char(' ') + c.value + QStringLiteral(" ;");
    if (!first)
        text = linkCaption(c.link) + QLatin1Char(' ') + text;
    return text;
}

void TKingFilter::appendLine(const QString &line)
{
    auto *item = new QListWidgetItem(m_list);
    item->setData(Qt::UserRole, line);
    // The whole list is redisplayed so that only the first item lacks its link word.
    redisplay();
    m_list->setCurrentItem(item);
}

// Needed after a deletion, because the next item may become first and must lose its link word. An
// item that does not parse shows its raw line.
void TKingFilter::redisplay()
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const auto c = Condition::parse(item->data(Qt::UserRole).toString());
        item->setText(c ? displayOf(*c, i == 0) : item->data(Qt::UserRole).toString());
    }
}

void TKingFilter::addCondition()
{
    if (!currentField() || !checkValue())
        return;
    appendLine(currentCondition().line());
}

void TKingFilter::deleteCondition()
{
    // Deleting with no current item does nothing; afterwards the last item becomes current.
    delete m_list->currentItem();
    redisplay();
    if (m_list->count() > 0)
        m_list->setCurrentRow(m_list->count() - 1);
}

// The new line goes to the end of the list, so a replaced condition also moves to the end, which
// changes the order of evaluation.
void TKingFilter::replaceCondition()
{
    if (!currentField() || !checkValue())
        return;
    delete m_list->currentItem();
    appendLine(currentCondition().line());
}

void TKingFilter::clearConditions()
{
    // Nothing is stored until the dialog is accepted; accepting with an empty list clears the
    // list's conditions.
    m_list->clear();
}

// Fills the editors from a double-clicked line. Setting the field first rebuilds the operators, so
// the lookup that follows finds the stored operator. A field or operator that is not found leaves
// its box as it was.
void TKingFilter::loadCondition(QListWidgetItem *item)
{
    if (!item)
        return;
    const auto c = Condition::parse(item->data(Qt::UserRole).toString());
    if (!c)
        return;
    m_link->setCurrentIndex(c->link == 1 ? 1 : 0);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name == c->field)
            m_field->setCurrentIndex(i);
    const int op = m_operator->findData(c->op);
    if (op >= 0)
        m_operator->setCurrentIndex(op);
    m_value->setEditText(c->value);
}

// With an empty list, the answer decides the outcome: "yes" adds the condition in the editors (an
// unfitting value keeps the dialog open), and "no" accepts with no lines.
void TKingFilter::filter()
{
    if (m_list->count() == 0
        && UiServices::instance().confirm(this, QStringLiteral("是否将定义的条件添加至列表？"), QStringLiteral("确认"))) {
        if (!currentField() || !checkValue())
            return;
        appendLine(currentCondition().line());
    }
    accept();
}
