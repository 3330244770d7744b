#include "JetSql.h"

#include "Schema.h"

#include "Dialect.h"

#include <QDate>
#include <QRegularExpression>

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The position of the quote that closes the quoted text or name opening at
// `open` (a doubled quote inside stands for itself); the text's end when none.
qsizetype closingQuote(const QString &jet, qsizetype open)
{
    const QChar quote = jet.at(open);
    const qsizetype n = jet.size();
    qsizetype j = open + 1;
    while (j < n) {
        if (jet.at(j) == quote) {
            if (j + 1 < n && jet.at(j + 1) == quote) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    return j;
}

// Where the named parameter whose colon is at `colon` ends.
qsizetype parameterEnd(const QString &jet, qsizetype colon)
{
    qsizetype j = colon + 1;
    while (j < jet.size() && isWordChar(jet.at(j)))
        ++j;
    return j;
}

// A Jet date literal holds a date, optionally followed by a time.
QString normaliseDateLiteral(const QString &body)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = re.match(body);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return {};
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
    return QStringLiteral("%1 %2:%3:%4")
        .arg(d.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(mi, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace

QString JetSql::translate(const QString &jet, const Dialect &dialect)
{
    QString out;
    out.reserve(jet.size() + 16);
    const qsizetype n = jet.size();
    bool expectAlias = false;

    for (qsizetype i = 0; i < n;) {
        const QChar c = jet.at(i);

        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or quoted name: copied as it stands (doubled quotes escape).
            const qsizetype j = closingQuote(jet, i);
            out += jet.mid(i, j - i + 1);
            i = j + 1;
            expectAlias = false;
            continue;
        }

        if (c == QLatin1Char('[')) {
            const qsizetype close = jet.indexOf(QLatin1Char(']'), i + 1);
            if (close > i) {
                const QString name = jet.mid(i + 1, close - i - 1);
                out += expectAlias ? dialect.alias(name) : name;
                i = close + 1;
                expectAlias = false;
                continue;
            }
        }

        if (c == QLatin1Char('#')) {
            const qsizetype close = jet.indexOf(QLatin1Char('#'), i + 1);
            if (close > i) {
                const QString iso = normaliseDateLiteral(jet.mid(i + 1, close - i - 1));
                if (!iso.isEmpty()) {
                    out += dialect.dateLiteral(iso);
                    i = close + 1;
                    expectAlias = false;
                    continue;
                }
            }
        }

        if (c == QLatin1Char(':') && i + 1 < n && isWordChar(jet.at(i + 1))) {
            // Named parameter: copied whole so its name is never read as a keyword.
            const qsizetype j = parameterEnd(jet, i);
            out += jet.mid(i, j - i);
            i = j;
            expectAlias = false;
            continue;
        }

        if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(jet.at(j)))
                ++j;
            const QString word = jet.mid(i, j - i);
            // A word glued to a preceding digit run or dot is part of a number or a
            // qualified name; keywords only count as whole words.
            if (expectAlias) {
                out += dialect.alias(word);
                expectAlias = false;
            } else if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0) {
                out += dialect.likeOperator();
            } else if (word.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0) {
                out += word;
                expectAlias = true;
            } else {
                out += word;
            }
            i = j;
            continue;
        }

        if (!c.isSpace())
            expectAlias = false;
        out += c;
        ++i;
    }
    return out;
}

namespace {

const QSet<QString> &dateColumns()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const TableDef &t : Schema::tables())
            for (const ColumnDef &c : t.columns)
                if (c.type == ColumnType::Date)
                    out.insert(c.name.toLower());
        return out;
    }();
    return names;
}

bool isDateColumn(const QString &name)
{
    return dateColumns().contains(name.toLower());
}

} // namespace

namespace {

// The statement as words, parameters, quoted text, numbers and signs, for
// finding where each parameter goes.
struct Token
{
    enum Kind { Word, Param, Text, Sign } kind;
    QString text; // a name without brackets or qualifier; a parameter without its colon
};

QList<Token> tokens(const QString &jet)
{
    QList<Token> out;
    const qsizetype n = jet.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = jet.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('#')) {
            qsizetype j = c == QLatin1Char('#') ? jet.indexOf(c, i + 1) : closingQuote(jet, i);
            if (j < 0)
                j = n;
            // A quoted name reads as a word; quoted text and #dates# as text.
            if (c == QLatin1Char('"'))
                out.append(Token{Token::Word, jet.mid(i + 1, j - i - 1)});
            else
                out.append(Token{Token::Text, {}});
            i = j + 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && isWordChar(jet.at(i + 1))) {
            const qsizetype j = parameterEnd(jet, i);
            out.append(Token{Token::Param, jet.mid(i + 1, j - i - 1)});
            i = j;
        } else if (c == QLatin1Char('[') || isWordChar(c)) {
            // A name, qualified or bracketed ("a.[Rmdt_Date]"): its last part counts.
            QString last;
            qsizetype j = i;
            while (j < n) {
                if (jet.at(j) == QLatin1Char('[')) {
                    const qsizetype close = jet.indexOf(QLatin1Char(']'), j + 1);
                    if (close < 0)
                        break;
                    last = jet.mid(j + 1, close - j - 1);
                    j = close + 1;
                } else if (isWordChar(jet.at(j))) {
                    const qsizetype start = j;
                    while (j < n && isWordChar(jet.at(j)))
                        ++j;
                    last = jet.mid(start, j - start);
                } else {
                    break;
                }
                if (j < n && jet.at(j) == QLatin1Char('.') && j + 1 < n
                    && (jet.at(j + 1) == QLatin1Char('[') || isWordChar(jet.at(j + 1))))
                    ++j;
                else
                    break;
            }
            out.append(Token{Token::Word, last});
            i = j > i ? j : i + 1;
        } else {
            // Two-sign comparisons stay one sign.
            const QString two = jet.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("!=")) {
                out.append(Token{Token::Sign, two});
                i += 2;
            } else {
                out.append(Token{Token::Sign, QString(c)});
                ++i;
            }
        }
    }
    return out;
}

bool isSign(const Token &t, const char *sign)
{
    return t.kind == Token::Sign && t.text == QLatin1String(sign);
}

bool isKeyword(const Token &t, const char *word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isComparison(const Token &t)
{
    static const QSet<QString> signs{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
                                     QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    return t.kind == Token::Sign && signs.contains(t.text);
}

// The position of the bracket that pairs with the one at `at`, walking in `step`.
qsizetype matching(const QList<Token> &t, qsizetype at, int step)
{
    int depth = 0;
    for (qsizetype i = at; i >= 0 && i < t.size(); i += step) {
        if (isSign(t.at(i), "("))
            depth += step;
        else if (isSign(t.at(i), ")"))
            depth -= step;
        if (depth == 0)
            return i;
    }
    return -1;
}

// Whether a call of this name gives a date (dateadd, now, date).
bool isDateFunction(const Token &t)
{
    return isKeyword(t, "dateadd") || isKeyword(t, "now") || isKeyword(t, "date");
}

// Whether the operand that ends at `last` is a date: a date column or a date function.
bool dateEndingAt(const QList<Token> &t, qsizetype last)
{
    if (last < 0)
        return false;
    if (isSign(t.at(last), ")")) {
        const qsizetype open = matching(t, last, -1);
        return open > 0 && isDateFunction(t.at(open - 1));
    }
    return t.at(last).kind == Token::Word && isDateColumn(t.at(last).text);
}

// Whether the operand that starts at `first` is a date.
bool dateStartingAt(const QList<Token> &t, qsizetype first)
{
    if (first >= t.size() || t.at(first).kind != Token::Word)
        return false;
    if (first + 1 < t.size() && isSign(t.at(first + 1), "("))
        return isDateFunction(t.at(first));
    return isDateColumn(t.at(first).text);
}

// The items of the bracketed list opening at `open`, split at its own commas
// (never at a comma inside quotes or inside a call): [first, last] of each.
QList<QPair<qsizetype, qsizetype>> listItems(const QList<Token> &t, qsizetype open)
{
    QList<QPair<qsizetype, qsizetype>> items;
    const qsizetype close = matching(t, open, 1);
    if (close < 0)
        return items;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i <= close; ++i) {
        if (isSign(t.at(i), "(")) {
            i = matching(t, i, 1);
            if (i < 0)
                break;
            continue;
        }
        if (i == close || isSign(t.at(i), ",")) {
            items.append({start, i - 1});
            start = i + 1;
        }
    }
    return items;
}

} // namespace

QSet<QString> JetSql::dateParameters(const QString &jet)
{
    QSet<QString> out;
    const QList<Token> t = tokens(jet);
    auto isParam = [&](qsizetype i) { return i >= 0 && i < t.size() && t.at(i).kind == Token::Param; };
    for (qsizetype i = 0; i < t.size(); ++i) {
        // "date op :p" and ":p op date", the date a column or dateadd(...).
        if (isComparison(t.at(i))) {
            if (isParam(i + 1) && dateEndingAt(t, i - 1))
                out.insert(t.at(i + 1).text);
            if (isParam(i - 1) && dateStartingAt(t, i + 1))
                out.insert(t.at(i - 1).text);
        }
        // "date between :a and :b"
        if (isKeyword(t.at(i), "between") && dateEndingAt(t, i - 1)) {
            if (isParam(i + 1))
                out.insert(t.at(i + 1).text);
            if (i + 3 < t.size() && isKeyword(t.at(i + 2), "and") && isParam(i + 3))
                out.insert(t.at(i + 3).text);
        }
        // "date in (:a, :b)"
        if (isKeyword(t.at(i), "in") && i + 1 < t.size() && isSign(t.at(i + 1), "(") && dateEndingAt(t, i - 1)) {
            for (const auto &[first, last] : listItems(t, i + 1))
                if (first == last && isParam(first))
                    out.insert(t.at(first).text);
        }
        // "insert into T (a, b) values (:a, :b)": each value meets its column.
        if (isKeyword(t.at(i), "insert") && i + 3 < t.size() && isKeyword(t.at(i + 1), "into") && isSign(t.at(i + 3), "(")) {
            const auto columns = listItems(t, i + 3);
            const qsizetype close = matching(t, i + 3, 1);
            if (close < 0 || close + 2 >= t.size() || !isKeyword(t.at(close + 1), "values") || !isSign(t.at(close + 2), "("))
                continue;
            const auto values = listItems(t, close + 2);
            for (qsizetype c = 0; c < columns.size() && c < values.size(); ++c) {
                const auto &[cf, cl] = columns.at(c);
                const auto &[vf, vl] = values.at(c);
                if (cf == cl && vf == vl && isParam(vf) && t.at(cf).kind == Token::Word && isDateColumn(t.at(cf).text))
                    out.insert(t.at(vf).text);
            }
        }
    }
    return out;
}
