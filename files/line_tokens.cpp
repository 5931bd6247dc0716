/*
 * Splits the text of a line into tokens and turns tokens into numbers, names and time stamps. A
 * line_tokens object cuts up the whole text when it is built, then hands the tokens out from a
 * moving position. The number readers are thin steps over the free parse functions, which set
 * their output only on success.
 */
#include "files/line_tokens.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "resources/resource_text.h"

namespace {

bool is_digit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool is_line_separator(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

line_tokens::line_tokens(const wxString& text)
{
    wxString current;
    for (wxUniChar c : text) {
        if (is_line_separator(c)) {
            if (!current.empty()) {
                // Only a token with characters in it is stored, so runs of separators add nothing:
                // " 12  7 " gives "12" and "7".
                tokens_.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty())
        tokens_.push_back(current);
}

wxString line_tokens::next()
{
    // The position stays put at the end, and the empty text fails both number parsers, so a
    // missing number is reported like a malformed one.
    if (at_end())
        return wxString();
    return tokens_[position_++];
}

bool line_tokens::next_int(long& value)
{
    // The token is used up even when it does not parse; a caller that wants to try it as something
    // else must go back with rewind_to.
    return parse_int32_token(next(), value);
}

bool line_tokens::next_real(double& value)
{
    return parse_real_token(next(), value);
}

wxString line_tokens::rest_as_name()
{
    wxString name;
    while (!at_end()) {
        if (!name.empty())
            name += ' ';
        name += tokens_[position_++];
    }
    return name;
}

bool parse_int32_token(const wxString& token, long& value)
{
    // Read from the characters themselves: only ASCII ones can make a number.
    const std::wstring_view text(token.wx_str(), token.length());
    if (text.empty())
        return false;
    const wchar_t* first = text.data();
    const wchar_t* last = first + text.size();
    const bool negative = *first == '-';
    if (*first == '+' || *first == '-')
        ++first;
    if (first == last)
        return false;
    std::int64_t magnitude = 0;
    for (const wchar_t* p = first; p != last; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        magnitude = magnitude * 10 + (*p - '0');
        // Tested after every digit, so the 64-bit sum cannot overflow however long the token is.
        // The bound is 2147483648, one above the largest positive value, because -2147483648 is
        // valid; the same magnitude without a minus is refused below.
        if (magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return false;
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<long>(signed_value);
    return true;
}

bool parse_real_token(const wxString& token, double& value)
{
    // The C conversion skips leading white space, so a token that starts with a separator is
    // turned away first.
    if (token.empty() || is_line_separator(token[0]))
        return false;
    double parsed = 0.0;
    // Locale-independent: a point is the decimal separator whatever the process locale.
    if (!token.ToCDouble(&parsed) || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::optional<std::uint64_t> parse_timestamp_token(const wxString& token)
{
    std::size_t i = 0;
    while (i < token.length() && !is_digit(token[i]))
        ++i;
    if (i == token.length())
        return std::nullopt;
    std::uint64_t stamp = 0;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    for (; i < token.length() && is_digit(token[i]); ++i) {
        const unsigned digit = static_cast<unsigned>(token[i].GetValue() - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. With stamp
        // 1844674407370955161, digit 5 still fits and gives the largest value, while digit 6
        // lowers the bound to 1844674407370955160 and is refused.
        if (stamp > (largest - digit) / 10)
            return std::nullopt;
        stamp = stamp * 10 + digit;
    }
    return stamp;
}

wxString format_fixed(double value, int decimals)
{
    // A finite double has at most 309 digits before the point, so with sign and point there is
    // room for 89 decimals. to_chars adds no terminating null; the length comes from the end
    // pointer.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ascii_text({buffer, static_cast<std::size_t>(result.ptr - buffer)});
}

wxString sanitised_line_text(const wxString& text)
{
    wxString line = text;
    line.Replace("\r", " ");
    line.Replace("\n", " ");
    return line;
}
