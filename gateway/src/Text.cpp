/*
 * Byte-level text helpers that treat only ASCII letters, digits and white space specially and pass
 * every other byte through unchanged. The private classifiers feed the exported functions:
 * LowerChar drives the case-insensitive comparison and lowering, IsSpace the integer parser, and
 * HexValue the URL decoder. ReplyField is built on EqualsNoCase and UrlDecode, and
 * NormalizeMobileList on ReplaceAll. No function keeps state between calls.
 */
#include "Text.h"

#include <climits>

namespace vantrel {

namespace {

// Only A to Z are shifted, so the bytes of multi-byte characters pass through unchanged.
char LowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of one hexadecimal digit in either case, or -1, so a caller can test each digit of a
// pair with >= 0.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The six ASCII blanks of the C locale, with no locale lookup.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Strings of different lengths can never match, so the per-byte loop only runs on equal sizes.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    }
    return true;
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerChar(c);
    return out;
}

long LeadingInteger(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long value = 0;
    // Negative numbers are built downward from zero so that LONG_MIN itself fits. Each check stops
    // just before value*10 plus or minus the digit would leave the range. Parsing ends at the
    // first non-digit: " -12ab" gives -12.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const int digit = s[i] - '0';
        if (negative) {
            if (value < (LONG_MIN + digit) / 10)
                return LONG_MIN;
            value = value * 10 - digit;
        } else {
            // Example with a 64-bit long: after 922337203685477580, digit 8 gives (LONG_MAX-8)/10
            // = 922337203685477579, which is smaller than the value, so LONG_MAX is returned.
            // Digit 7 passes the check and gives exactly LONG_MAX.
            if (value > (LONG_MAX - digit) / 10)
                return LONG_MAX;
            value = value * 10 + digit;
        }
    }
    return value;
}

int LeadingInt(std::string_view s)
{
    const long v = LeadingInteger(s);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

std::string UrlEncode(std::string_view value)
{
    static const char kHex[] = "0123456789ABCDEF";
    // Truncating first bounds the output at three times kMaxEncodedInput bytes.
    if (value.size() > kMaxEncodedInput)
        value = value.substr(0, kMaxEncodedInput);
    std::string out;
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        // The byte is made unsigned so that bytes at or above 0x80 index kHex with 8 to 15 rather
        // than a negative shift result.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string UrlDecode(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < value.size() && HexValue(value[i + 1]) >= 0 && HexValue(value[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(value[i + 1]) * 16 + HexValue(value[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> ReplyField(std::string_view reply, std::string_view name)
{
    // Only the first "?" splits the reply; a later "?" stays part of a value.
    const size_t question = reply.find('?');
    if (question != std::string_view::npos)
        reply = reply.substr(question + 1);
    size_t pos = 0;
    for (;;) {
        size_t amp = reply.find('&', pos);
        // Example: "x?A=1&b=2" with name "a" yields the piece "A=1" and returns "1". A piece
        // without "=" is skipped, and an empty reply gives nullopt.
        const std::string_view piece = reply.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos && EqualsNoCase(piece.substr(0, eq), name))
            return UrlDecode(piece.substr(eq + 1));
        if (amp == std::string_view::npos)
            return std::nullopt;
        pos = amp + 1;
    }
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // An empty from never matches, so the text is copied unchanged instead of looping without
        // advancing.
        if (!from.empty() && text.substr(pos, from.size()) == from) {
            out.append(to);
            pos += from.size();
        } else {
            out.push_back(text[pos]);
            ++pos;
        }
    }
    return out;
}

std::string NormalizeMobileList(std::string_view numbers)
{
    // "；" in the host code page (GBK).
    std::string s = ReplaceAll(numbers, "\xA3\xBB", ";");
    // Carriage returns go before line feeds and blanks, so a CR LF pair yields one separator: "a",
    // CR, LF, blank, "b" becomes "a  b", then "a;;b", then "a;b".
    s = ReplaceAll(s, "\r", "");
    s = ReplaceAll(s, "\n", " ");
    s = ReplaceAll(s, " ", ";");
    // This is a single pass, so three separators in a row (";;;") come out as ";;".
    s = ReplaceAll(s, ";;", ";");
    return s;
}

}  // namespace vantrel
