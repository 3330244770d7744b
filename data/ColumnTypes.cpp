/*
 * Works out column types from Schema, either for one table column or for each item of a select
 * statement, and checks entered values against a type. ofStatement() cuts out the select list and
 * the FROM clause with the top-level splitter and keyword finder, maps aliases to tables, then
 * resolves each list item through of(). storable() turns an input into a value to store, a null to
 * store, or nullopt for a refusal, and refusal() gives the message for that refusal.
 */
#include "ColumnTypes.h"

#include "DateText.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Splits at the commas outside parentheses and quotes.
QStringList splitTopLevel(const QString &text)
{
    QStringList parts;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside a quote every character, commas included, is skipped until the same quote
        // character returns, so "a, f(b,c), 'x,y'" splits into a, f(b,c) and 'x,y'.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    // The last part is always added, so empty text gives one empty part.
    parts << text.mid(start).trimmed();
    return parts;
}

// Position of a keyword outside parentheses and quotes, from `from`; -1 when none.
qsizetype findTopLevel(const QString &text, const QStringList &keywords, qsizetype from = 0)
{
    int depth = 0;
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        // A keyword counts only at depth 0 and at the start of a word; the end check below stops
        // "fromdate" from matching "from".
        if (depth != 0 || (i > 0 && (text.at(i - 1).isLetterOrNumber() || text.at(i - 1) == QLatin1Char('_'))))
            continue;
        for (const QString &k : keywords) {
            const qsizetype end = i + k.size();
            if (text.mid(i, k.size()).compare(k, Qt::CaseInsensitive) == 0
                && (end >= text.size() || !(text.at(end).isLetterOrNumber() || text.at(end) == QLatin1Char('_'))))
                return i;
        }
    }
    return -1;
}

QString bare(QString name)
{
    name = name.trimmed();
    // Only one enclosing pair is stripped: "[Order]" gives Order.
    if (name.size() >= 2 && name.front() == QLatin1Char('[') && name.back() == QLatin1Char(']'))
        name = name.mid(1, name.size() - 2);
    return name;
}

struct Source
{
    const TableDef *table;
    QString alias;
};

} // namespace

// Table and column names match case-insensitively; an unknown table or column gives nullopt.
std::optional<ColumnType> ColumnTypes::of(const QString &table, const QString &column)
{
    const TableDef *t = Schema::table(table);
    if (!t)
        return std::nullopt;
    for (const ColumnDef &c : t->columns)
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.type;
    return std::nullopt;
}

QList<std::optional<ColumnType>> ColumnTypes::ofStatement(const QString &jet)
{
    QList<std::optional<ColumnType>> out;
    const QString sql = jet.trimmed();
    static const QRegularExpression head(QStringLiteral(R"(^select\s+(?:distinct\s+)?(?:top\s+\d+\s+)?)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto h = head.match(sql);
    // Any statement that is not a select gives an empty list.
    if (!h.hasMatch())
        return out;
    const qsizetype from = findTopLevel(sql, {QStringLiteral("from")}, h.capturedEnd());
    // Without a FROM, the whole rest of the statement is the select list.
    const QString list = sql.mid(h.capturedEnd(), from < 0 ? -1 : from - h.capturedEnd());

    // The tables of the FROM clause with their aliases.
    QList<Source> sources;
    if (from >= 0) {
        // The search starts after the four letters of FROM, and the clause ends at the first
        // top-level where, group, order, having, union or limit.
        const qsizetype end = findTopLevel(sql, {"where", "group", "order", "having", "union", "limit"}, from + 4);
        const QString clause = sql.mid(from + 4, end < 0 ? -1 : end - from - 4);
        static const QRegularExpression ref(
            QStringLiteral(R"((?:^|,|\bjoin\b|\()\s*(\[?\w+\]?)(?:\s+(?:as\s+)?(\w+))?)"),
            QRegularExpression::CaseInsensitiveOption);
        // The alias group also catches the keyword after a table: in "T_Order inner join
        // T_Customer c", inner is dropped and c stays the alias of T_Customer.
        static const QStringList notAlias = {"inner", "left", "right", "outer", "join", "on", "cross", "full", "where"};
        for (auto it = ref.globalMatch(clause); it.hasNext();) {
            const auto m = it.next();
            const TableDef *t = Schema::table(bare(m.captured(1)));
            // Names that are not tables in Schema, such as a subquery's select, are skipped.
            if (!t)
                continue;
            QString alias = m.captured(2);
            if (notAlias.contains(alias, Qt::CaseInsensitive))
                alias.clear();
            sources << Source{t, alias};
        }
    }
    // A qualifier matches an alias or the table's own name; the first source in FROM order wins.
    auto sourceFor = [&](const QString &qualifier) -> const TableDef * {
        for (const Source &s : sources)
            if (s.alias.compare(qualifier, Qt::CaseInsensitive) == 0 || s.table->name.compare(qualifier, Qt::CaseInsensitive) == 0)
                return s.table;
        return nullptr;
    };

    static const QRegularExpression aliasTail(QStringLiteral(R"(\s+as\s+("[^"]*"|\[[^\]]*\]|\S+)\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral(R"(^(?:(\[?\w+\]?)\.)?(\[?\w+\]?|\*)$)"));
    for (QString item : splitTopLevel(list)) {
        // Only a trailing alias written with as is removed; an item such as "Cstm_Name n" then
        // fails the plain form and gives nullopt.
        item.remove(aliasTail);
        const auto m = plain.match(item.trimmed());
        // Expressions, functions and literals keep their place in the list as nullopt.
        if (!m.hasMatch()) {
            out << std::nullopt;
            continue;
        }
        const QString qualifier = bare(m.captured(1));
        const QString column = bare(m.captured(2));
        if (column == QLatin1String("*")) {
            // A bare * adds every column of every source in FROM order, and a qualified * adds
            // only its own table's columns. An unknown qualifier adds nothing, so the result can
            // be shorter than the select list.
            for (const Source &s : sources)
                if (qualifier.isEmpty() || sourceFor(qualifier) == s.table)
                    for (const ColumnDef &c : s.table->columns)
                        out << c.type;
            continue;
        }
        std::optional<ColumnType> type;
        if (!qualifier.isEmpty()) {
            if (const TableDef *t = sourceFor(qualifier))
                type = of(t->name, column);
        } else {
            // An unqualified column takes its type from the first source that has it.
            for (const Source &s : sources)
                if ((type = of(s.table->name, column)))
                    break;
        }
        out << type;
    }
    return out;
}

std::optional<ColumnType> ColumnTypes::fromHeader(const QVariant &headerValue)
{
    if (!headerValue.isValid() || headerValue.isNull())
        return std::nullopt;
    bool ok = false;
    const int t = headerValue.toInt(&ok);
    // Only numbers inside the AutoNumber..Picture range of the enum are accepted.
    if (!ok || t < int(ColumnType::AutoNumber) || t > int(ColumnType::Picture))
        return std::nullopt;
    return ColumnType(t);
}

// There are three outcomes: a value to store, a null QVariant to store as empty, or nullopt
// meaning the input is refused.
std::optional<QVariant> ColumnTypes::storable(ColumnType type, const QVariant &value)
{
    const bool isText = value.metaType().id() == QMetaType::QString;
    const QString text = isText ? value.toString().trimmed() : QString();
    // Empty means invalid, null, or text that is blank after trimming.
    const bool empty = !value.isValid() || value.isNull() || (isText && text.isEmpty());
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        // Text keeps its spaces and is never refused; only a null stays null.
        return value.isNull() ? QVariant() : QVariant(value.toString());
    case ColumnType::AutoNumber:
    case ColumnType::Integer: {
        if (empty)
            return QVariant();
        bool ok = false;
        // Text is parsed after trimming, so " 42 " gives 42 while "12.0" is refused; the double
        // fallback is tried only for non-text values.
        const qlonglong n = isText ? text.toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok && !isText) {
            const double d = value.toDouble(&ok);
            ok = ok && d == std::floor(d);
        }
        return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    case ColumnType::Number: {
        if (empty)
            return QVariant();
        bool ok = false;
        const double d = isText ? text.toDouble(&ok) : value.toDouble(&ok);
        // Non-finite results are refused; " 3.5" gives 3.5.
        return ok && std::isfinite(d) ? std::optional<QVariant>(QVariant(d)) : std::nullopt;
    }
    case ColumnType::Date: {
        if (empty)
            return QVariant();
        const QDateTime dt = isText ? DateText::fromTyped(text) : DateText::toDateTime(value);
        return dt.isValid() ? std::optional<QVariant>(QVariant(dt)) : std::nullopt;
    }
    case ColumnType::YesNo: {
        // An empty yes/no stores false, never null.
        if (empty)
            return QVariant(false);
        if (!isText)
            return value.canConvert<bool>() ? std::optional<QVariant>(QVariant(value.toBool())) : std::nullopt;
        const QString t = text.toLower();
        // Text is compared in lower case: TRUE, 1 and 是 give true, FALSE, 0 and 否 give false, and
        // anything else, such as yes, is refused.
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("是"))
            return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0") || t == QStringLiteral("否"))
            return QVariant(false);
        return std::nullopt;
    }
    case ColumnType::Picture:
        if (empty)
            return QVariant();
        // A picture is stored only from QByteArray data.
        return value.metaType().id() == QMetaType::QByteArray ? std::optional<QVariant>(value) : std::nullopt;
    }
    return std::nullopt;
}

// Text and Memo fall to the default message, since storable() never refuses them.
QString ColumnTypes::refusal(ColumnType type)
{
    switch (type) {
    case ColumnType::AutoNumber:
    case ColumnType::Integer: return QStringLiteral("此处只能输入整数，请重新输入!");
    case ColumnType::Number: return QStringLiteral("此处只能输入数字，请重新输入!");
    case ColumnType::Date: return QStringLiteral("日期格式不正确，请按 2012-05-23 或 2012-05-23 10:00 的格式输入!");
    case ColumnType::YesNo: return QStringLiteral("此处只能输入“是”或“否”!");
    case ColumnType::Picture: return QStringLiteral("此处只能保存图片!");
    default: return QStringLiteral("输入的值无法保存，请重新输入!");
    }
}
