// Byte-string helpers shared by the gateway: case-insensitive comparison,
// integer prefixes, URL encoding and decoding, reply interpretation and the
// mobile-number list normalisation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Longest value the URL encoder takes; the rest of a longer value is dropped.
inline constexpr size_t kMaxEncodedInput = 32767;

// Null counts as empty.
inline std::string_view TextArg(const char* s)
{
    return s != nullptr ? std::string_view(s) : std::string_view();
}

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view s);

// The integer at the start of s: leading white space skipped, optional sign,
// decimal digits; 0 when there are none. Values beyond the range of long are
// clamped instead of overflowing.
long LeadingInteger(std::string_view s);

// As LeadingInteger, clamped to the range of int.
int LeadingInt(std::string_view s);

// Letters and digits stay, every other byte becomes "%" and two upper-case
// hexadecimal digits. Only the first kMaxEncodedInput bytes are encoded.
std::string UrlEncode(std::string_view value);

// "+" becomes a blank and "%" followed by two hexadecimal digits becomes that
// byte; everything else stays.
std::string UrlDecode(std::string_view value);

// Field lookup in an account-query reply: the text after the first "?" (or
// the whole text when there is none) is cut at each "&"; a piece of the form
// name=value is a field. Names compare without regard to case, the first
// match counts, the value comes back URL-decoded.
std::optional<std::string> ReplyField(std::string_view reply, std::string_view name);

// Separators of a mobile-number list become ";": full-width semicolons,
// line breaks and blanks; doubled semicolons are merged once.
std::string NormalizeMobileList(std::string_view numbers);

// Replaces every occurrence of from by to in one left-to-right pass.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace vantrel
