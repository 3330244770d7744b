#pragma once

#include "ColumnTypes.h"

#include <QAbstractItemView> // held in a QPointer, which needs the whole class
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QComboBox;
class QHeaderView;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The smart filter: condition lines on the columns of a record list,
// evaluated row by row in memory, remembered per list for the whole run.
namespace KingFilter {

enum class FieldType { Integer, AutoNumber, Float, Money, FixedPoint, Byte, Date, Time, DateTime, Boolean, Text, Memo, Binary };

struct Field
{
    QString name;    // column name, as the condition lines store it
    QString caption; // what staff see
    FieldType type = FieldType::Text;
    int column = -1; // column of the source model
};

// The columns of a model: names and captions from the header, types from the
// schema as the model's header gives them (ColumnTypes::Role); only a column
// the schema does not know (a computed one) takes its type from an SQL
// model's record or, for other models, from the first row's value.
QList<Field> fieldsOf(const QAbstractItemModel &model);
FieldType typeOf(QMetaType type);
FieldType typeOf(ColumnType type);
// The fields a grid shows, in its column order (hidden columns left out).
QList<Field> offeredFields(const QList<Field> &fields, const QHeaderView *header);

QList<int> operatorsFor(FieldType type); // codes 0-11 that suit the type
QString operatorCaption(int code);
QString linkCaption(int link); // 0 "并且", 1 "或者"

// One condition line: link code; column name; operator code; value; (each followed by ";").
struct Condition
{
    int link = 0;
    QString field;
    int op = 0;
    QString value;

    QString line() const;
    static std::optional<Condition> parse(const QString &line);
};

// The conditions remembered for a list (key: owning window name + "." + list name).
QStringList remembered(const QString &key);
void remember(const QString &key, const QStringList &lines);
void forgetAll(); // for tests

// The value check: an empty value passes; yes/no, date/time and number
// columns need a value of their kind.
bool valueFits(FieldType type, const QString &value);
// The comparison of operators 0-5: negative, zero or positive; nullopt when the
// value cannot be read as the column's type.
std::optional<qint64> compare(FieldType type, const QVariant &cell, const QString &displayText, const QString &value);
// One condition on one cell.
bool holds(const Condition &c, FieldType type, const QVariant &cell, const QString &displayText);
// The record test over the lines, combined from the right: c1 link2 (c2 link3 (c3 ...)).
// `cell` gives a field's stored value and display text for the record.
bool test(const QStringList &lines, const QList<Field> &fields,
          const std::function<std::pair<QVariant, QString>(const Field &)> &cell);

// Reads a yes/no text ("True", "False", "是", "否", "1", "0", ...).
std::optional<bool> readBool(const QString &text);
QDateTime readDateTime(const QString &text);

} // namespace KingFilter

// A record list that the smart filter can filter: a proxy over the list's
// model with the filter's record test. The remembered conditions are keyed by
// the owning window and the list: the names given (setOwnerName or the
// parent's name, setObjectName), or else the grid's window and the grid's own.
// Give it the grid that shows it (setView): the dialog offers the grid's
// visible columns in the grid's order.
class KingFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit KingFilterProxy(QObject *parent = nullptr);

    // The key of the remembered conditions: owning window name + "." + list name.
    QString key() const;
    void setOwnerName(const QString &owner) { m_owner = owner; }
    void setView(QAbstractItemView *view) { m_view = view; }
    QAbstractItemView *view() const { return m_view; }
    // The grid's column header; nullptr when the list has no table grid.
    const QHeaderView *header() const;

    QList<KingFilter::Field> fields() const;
    void setFields(const QList<KingFilter::Field> &fields) { m_fields = fields; }

    bool isFiltered() const { return m_filtered; }
    void setFiltered(bool filtered);
    // Whether the record test is installed (it stays after the dialog is gone).
    bool hasRecordTest() const { return m_testInstalled; }
    void installRecordTest() { m_testInstalled = true; }
    // Tests every record afresh.
    void refilter() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_owner;
    QPointer<QAbstractItemView> m_view;
    QList<KingFilter::Field> m_fields;
    bool m_filtered = false;
    bool m_testInstalled = false;
};

class TKingFilter;

// The non-visual filter object: attached to a list, it runs the dialog and
// applies the chosen conditions.
class TKingFilterDialog : public QObject
{
    Q_OBJECT

public:
    explicit TKingFilterDialog(QObject *parent = nullptr);

    void setDataSet(KingFilterProxy *dataSet) { m_dataSet = dataSet; }
    KingFilterProxy *dataSet() const { return m_dataSet; }
    // Column names offered; every column when empty.
    void setFilterFields(const QStringList &names) { m_filterFields = names; }
    QStringList filterFields() const { return m_filterFields; }
    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    QStringList conditions() const { return m_conditions; }

    // How the dialog runs; tests replace it to drive the dialog.
    using Runner = std::function<int(TKingFilter &)>;
    static void setRunner(Runner runner);

    // Runs the dialog on the list; true when the user chose 筛选. Without a
    // list, shows "未设置数据集!" and returns false.
    bool execute(QWidget *parent = nullptr);
    // What 筛选 does with the chosen lines.
    void apply(const QStringList &lines, bool wasFiltered);

private:
    KingFilterProxy *m_dataSet = nullptr;
    QStringList m_filterFields;
    QString m_title = QStringLiteral("智能筛选");
    QStringList m_conditions;
};

// The dialog ("智能筛选").
class TKingFilter : public QDialog
{
    Q_OBJECT

public:
    TKingFilter(KingFilterProxy &dataSet, const QList<KingFilter::Field> &fields, const QString &title,
                QWidget *parent = nullptr);

    // The clock of the value walk (milliseconds); tests give their own.
    static void setClock(std::function<qint64()> clock);
    static constexpr qint64 WalkBudgetMs = 500;

    QComboBox *fieldBox() const { return m_field; }
    QComboBox *operatorBox() const { return m_operator; }
    QComboBox *valueBox() const { return m_value; }
    QComboBox *linkBox() const { return m_link; }
    QListWidget *conditionList() const { return m_list; }
    QPushButton *button(const QString &caption) const;
    QStringList lines() const;
    QStringList suggestions() const;

    // The line as the list shows it.
    QString displayOf(const KingFilter::Condition &c, bool first) const;
    // The value check; shows "输入的值类型不正确!" and keeps the focus when it fails.
    bool checkValue();

public slots:
    void addCondition();
    void deleteCondition();
    void replaceCondition();
    void clearConditions();
    void loadCondition(QListWidgetItem *item);
    void filter();
    void fieldChanged();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    const KingFilter::Field *currentField() const;
    KingFilter::Condition currentCondition() const;
    void appendLine(const QString &line);
    void redisplay();

    KingFilterProxy &m_dataSet;
    QList<KingFilter::Field> m_fields;
    QComboBox *m_field, *m_operator, *m_value, *m_link;
    QListWidget *m_list;
    QList<QPushButton *> m_buttons;
};
