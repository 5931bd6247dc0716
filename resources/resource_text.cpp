/*
 * Turns numbers into text and text back into numbers, and tidies texts for value lines and log
 * messages. The writers run std::to_chars into a stack buffer and widen the result through
 * ascii_text. The readers come in two kinds: the parse_*_text pair accepts a text only as a whole,
 * the parse_leading_* pair takes the number it starts with. Both kinds report failure as an empty
 * optional, so zero stays an ordinary value.
 */
#include "resources/resource_text.h"

#include <algorithm>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>

namespace {

// The C locale as an object, so that number texts never follow the user's locale.
locale_t c_locale()
{
    // Built once, on the first call, and kept for the life of the process, so parsing many numbers
    // doesn't build a locale each time.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

template <typename Integer>
wxString decimal_text(Integer value)
{
    // The longest 64-bit value has 20 digits and "-2147483648" has 11 characters, so the
    // conversion cannot run out of room and its error code is not looked at.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    // std::to_chars writes no terminating NUL: the length has to come from the end pointer.
    return ascii_text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

}  // namespace

wxString ascii_text(std::string_view ascii)
{
    // Widened through a buffer on the stack, a piece at a time.
    wxString text;
    wchar_t wide[64];
    // Only a text of several pieces reserves room first: 100 characters go in as 64 and then 36.
    if (ascii.size() > std::size(wide))
        text.reserve(ascii.size());
    while (!ascii.empty()) {
        const std::size_t count = std::min(ascii.size(), std::size(wide));
        std::copy_n(ascii.begin(), count, wide);
        text.append(wide, count);
        ascii.remove_prefix(count);
    }
    return text;
}

wxString format_ullong(std::uint64_t value)
{
    return decimal_text(value);
}

// Without printf-style formatting: every data file writes hundreds of these.
wxString format_long(std::int32_t value)
{
    return decimal_text(value);
}

bool is_value_space(wxUniChar c)
{
    switch (c.GetValue()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

wxString trim_value_space(const wxString& text)
{
    std::size_t first = 0;
    std::size_t last = text.length();
    // A text of nothing but blanks stops here with first equal to last, and the result is empty.
    while (first < last && is_value_space(text[first]))
        ++first;
    while (last > first && is_value_space(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

wxString single_line_text(const wxString& text)
{
    wxString line;
    append_single_line_text(line, text);
    return line;
}

void append_single_line_text(wxString& line, const wxString& text)
{
    // Only the appended part is scanned; what the line held before stays as it was.
    const std::size_t start = line.length();
    line.append(text);
    for (auto it = line.begin() + start; it != line.end(); ++it) {
        const wxUniChar c = *it;
        if ((c.GetValue() < 0x20 && c != '\t') || c.GetValue() == 0x7f)
            *it = ' ';
    }
}

std::optional<std::int32_t> parse_long_text(const wxString& text)
{
    std::size_t i = 0;
    const std::size_t length = text.length();
    while (i < length && is_value_space(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t first_digit = i;
    std::int64_t magnitude = 0;
    // One past the largest value, so that "-2147483648" gets through the loop. Checking after each
    // digit also keeps the 64-bit magnitude from overflowing, however many digits follow.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i].GetValue() - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    // Refuses an empty text, a lone sign, and anything after the digits, even a blank.
    if (i == first_digit || i != length)
        return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only "2147483648" without a minus sign can still be out of range here.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<double> parse_double_text(const wxString& text)
{
    // No number holds a character beyond ASCII, and an embedded NUL would end the conversion
    // early. The rest is narrowed through a buffer on the stack when short, as numbers are:
    // the toolkit's UTF-8 conversion allocates twice for each.
    const std::wstring_view wide(text.wx_str(), text.length());
    if (std::any_of(wide.begin(), wide.end(), [](wchar_t c) { return c == 0 || c > 0x7F; }))
        return std::nullopt;
    char short_text[64];
    std::string long_text;
    char* narrow = short_text;
    // 63 characters still fit on the stack with their NUL; 64 take the string.
    if (wide.size() >= sizeof short_text) {
        long_text.resize(wide.size() + 1);
        narrow = long_text.data();
    }
    std::copy(wide.begin(), wide.end(), narrow);
    narrow[wide.size()] = '\0';
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(narrow, &end, c_locale());
    // Unlike parse_leading_double, this lets "inf" and "nan" through, as strtod reads both without
    // a range error.
    if (end == narrow || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<double> parse_leading_double(const wxString& text)
{
    // Held in a named variable because end points into its bytes.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(utf8.data(), &end, c_locale());
    if (end == utf8.data() || errno == ERANGE || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> parse_leading_long(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(utf8.data(), &end, 10);
    // 3000000000 fits a long long and sets no errno, so the 32-bit range needs its own comparison.
    if (end == utf8.data() || errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

wxString format_double_text(double value)
{
    char digits[400];  // "%f" of the largest double has 309 digits before the point
    // At most a sign, 309 digits, the point and six decimals, 317 characters, so this cannot fail
    // for a finite value.
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    return ascii_text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

wxString line_for_log(const wxString& line)
{
    constexpr std::size_t shown = 200;
    if (line.length() <= shown)
        return line;
    return line.Left(shown) + wxString::Format("... (%zu characters)", line.length());
}

bool is_unicode_scalar(std::uint32_t code)
{
    return code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

bool is_unicode_text(const wxString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](wxUniChar c) { return is_unicode_scalar(static_cast<std::uint32_t>(c.GetValue())); });
}
