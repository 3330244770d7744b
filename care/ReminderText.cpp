/*
 * Checks and fills reminder texts that hold placeholders in braces. Every entry point first maps
 * full-width braces to ASCII ones. placeholders lists what a kind offers, with {时间} only for
 * non-anniversary kinds. problem scans left to right, rejecting stray, unclosed or nested braces
 * and names the kind does not offer, while fill substitutes values in one pass.
 * MobileNumber::normalized reduces a typed number to its 11 digits, or to empty.
 */
#include "ReminderText.h"

namespace ReminderText {

namespace {

const QString Name = QStringLiteral("姓名");
const QString Title = QStringLiteral("称呼");
const QString Date = QStringLiteral("日期");
const QString Time = QStringLiteral("时间");
const QString Studio = QStringLiteral("店名");

QString normalizedBraces(QString text)
{
    // U+FF5B and U+FF5D are the full-width curly brackets, so "｛姓名｝" becomes "{姓名}" before any
    // scan.
    text.replace(QChar(0xFF5B), QLatin1Char('{'));
    text.replace(QChar(0xFF5D), QLatin1Char('}'));
    return text;
}

// The match is exact, so "{ 姓名}" with a space is an unknown placeholder.
bool offers(ReminderQueries::Kind kind, const QString &name)
{
    for (const Placeholder &p : placeholders(kind))
        if (p.name == name)
            return true;
    return false;
}

} // namespace

bool usesStudioName(const QString &text)
{
    return normalizedBraces(text).contains(QLatin1Char('{') + Studio + QLatin1Char('}'));
}

QList<Placeholder> placeholders(ReminderQueries::Kind kind)
{
    QList<Placeholder> out{{Name, QStringLiteral("客户姓名")},
                           {Title, QStringLiteral("先生或女士（按性别）")},
                           {Date, ReminderQueries::isAnniversary(kind) ? QStringLiteral("纪念的日子，如3月15日")
                                                                       : QStringLiteral("预约的日子，如3月15日")}};
    // Anniversary kinds get no time entry, which is what makes problem() reject {时间} for them.
    if (!ReminderQueries::isAnniversary(kind))
        out << Placeholder{Time, QStringLiteral("预约的时间，如14:30")};
    out << Placeholder{Studio, QStringLiteral("影楼名称")};
    return out;
}

QString problem(const QString &text, ReminderQueries::Kind kind)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("短信内容为空");
    const QString t = normalizedBraces(text);
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t.at(i);
        // Each '{' jumps i past its own '}', so any '}' reached here closes nothing.
        if (c == QLatin1Char('}'))
            return QStringLiteral("多余的“}”");
        if (c != QLatin1Char('{')) {
            ++i;
            continue;
        }
        const qsizetype close = t.indexOf(QLatin1Char('}'), i + 1);
        const qsizetype reopen = t.indexOf(QLatin1Char('{'), i + 1);
        // In "{姓名{日期}" a second '{' comes before the first '}', so the first brace counts as
        // unmatched.
        if (close < 0 || (reopen >= 0 && reopen < close))
            return QStringLiteral("“{”没有对应的“}”");
        const QString name = t.mid(i + 1, close - i - 1);
        if (!offers(kind, name)) {
            // {时间} is a known name that only this kind lacks, so it gets its own message instead
            // of "unknown".
            if (name == Time)
                return QStringLiteral("%1没有{时间}").arg(ReminderQueries::caption(kind));
            return QStringLiteral("未知的占位符{%1}").arg(name);
        }
        i = close + 1;
    }
    return {};
}

QString dayText(const QDate &date)
{
    // No zero padding: month 3, day 5 gives "3月5日".
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

QString fill(const QString &text, const Values &v)
{
    QString t = normalizedBraces(text);
    // Any sex other than exactly "男" or "女", including empty, leaves {称呼} empty.
    const QString title = v.sex == QStringLiteral("男")   ? QStringLiteral("先生")
                          : v.sex == QStringLiteral("女") ? QStringLiteral("女士")
                                                          : QString();
    // One pass from left to right, so a filled value (a name holding
    // "{日期}") is never read as a placeholder itself.
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        const qsizetype open = t.indexOf(QLatin1Char('{'), i);
        if (open < 0) {
            out += t.mid(i);
            break;
        }
        out += t.mid(i, open - i);
        const qsizetype close = t.indexOf(QLatin1Char('}'), open + 1);
        // An unclosed '{' and everything after it are copied unchanged.
        if (close < 0) {
            out += t.mid(open);
            break;
        }
        const QString name = t.mid(open + 1, close - open - 1);
        // An unknown name is copied back with its braces: "{x}" stays "{x}".
        if (name == Name)
            out += v.name;
        else if (name == Title)
            out += title;
        else if (name == Date)
            out += v.date.isValid() ? dayText(v.date) : QString();
        else if (name == Time)
            out += v.time.isValid() ? v.time.toString(QStringLiteral("HH:mm")) : QString();
        else if (name == Studio)
            out += v.studio;
        else
            out += t.mid(open, close - open + 1);
        i = close + 1;
    }
    return out;
}

} // namespace ReminderText

// Digits, spaces and dashes are accepted anywhere, but a '+' only before the first digit; any
// other character makes the result empty.
QString MobileNumber::normalized(const QString &text)
{
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // isDigit alone also accepts full-width and other Unicode digits, so the < 128 test keeps
        // to ASCII 0-9.
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == QLatin1Char('+') && digits.isEmpty())
            continue;
        else if (!(c.isSpace() || c == QLatin1Char('-')))
            return {};
    }
    // "+86 138-0000-0000" collects 13 digits beginning with 86, and the 86 is dropped; a leading
    // 0086 makes 15 digits and is dropped the same way.
    if (digits.size() == 15 && digits.startsWith(QLatin1String("0086")))
        digits.remove(0, 4);
    else if (digits.size() == 13 && digits.startsWith(QLatin1String("86")))
        digits.remove(0, 2);
    // The number must then be 11 digits starting with 1 and a second digit of 3 or more, so "12…"
    // is rejected.
    if (digits.size() != 11 || digits.at(0) != QLatin1Char('1') || digits.at(1) < QLatin1Char('3'))
        return {};
    return digits;
}
