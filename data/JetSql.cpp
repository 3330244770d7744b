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
            qsizetype j = i + 1;
            while (j < n) {
                if (jet.at(j) == c) {
                    if (j + 1 < n && jet.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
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
            qsizetype j = i + 1;
            while (j < n && isWordChar(jet.at(j)))
                ++j;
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

QSet<QString> JetSql::dateParameters(const QString &jet)
{
    QSet<QString> out;
    static const QRegularExpression before(QStringLiteral(R"((\w+)\]?\s*(?:=|<>|<=|>=|<|>)\s*:(\w+))"));
    static const QRegularExpression after(QStringLiteral(R"(:(\w+)\s*(?:=|<>|<=|>=|<|>)\s*(?:\w+\.)?\[?(\w+))"));
    static const QRegularExpression between(
        QStringLiteral(R"((\w+)\]?\s+between\s+:(\w+)\s+and\s+:(\w+))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression in(QStringLiteral(R"((\w+)\]?\s+in\s*\(([^)]*)\))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression insert(QStringLiteral(R"(insert\s+into\s+\[?\w+\]?\s*\(([^)]*)\)\s*values\s*\(([^)]*)\))"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression param(QStringLiteral(R"(^\s*:(\w+)\s*$)"));

    for (auto it = before.globalMatch(jet); it.hasNext();) {
        const auto m = it.next();
        if (isDateColumn(m.captured(1)))
            out.insert(m.captured(2));
    }
    for (auto it = after.globalMatch(jet); it.hasNext();) {
        const auto m = it.next();
        if (isDateColumn(m.captured(2)))
            out.insert(m.captured(1));
    }
    for (auto it = between.globalMatch(jet); it.hasNext();) {
        const auto m = it.next();
        if (isDateColumn(m.captured(1)))
            out << m.captured(2) << m.captured(3);
    }
    for (auto it = in.globalMatch(jet); it.hasNext();) {
        const auto m = it.next();
        if (!isDateColumn(m.captured(1)))
            continue;
        for (const QString &v : m.captured(2).split(QLatin1Char(','))) {
            const auto p = param.match(v);
            if (p.hasMatch())
                out.insert(p.captured(1));
        }
    }
    for (auto it = insert.globalMatch(jet); it.hasNext();) {
        const auto m = it.next();
        const QStringList columns = m.captured(1).split(QLatin1Char(','));
        const QStringList values = m.captured(2).split(QLatin1Char(','));
        for (int i = 0; i < columns.size() && i < values.size(); ++i) {
            const QString column = columns.at(i).trimmed().remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            const auto p = param.match(values.at(i));
            if (p.hasMatch() && isDateColumn(column))
                out.insert(p.captured(1));
        }
    }
    return out;
}
