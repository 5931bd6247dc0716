#pragma once
// Text forms shared by the resource kinds and the line codecs. All use the C locale:
// a full stop is always the decimal separator.
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string_view>

// ASCII characters (digits, signs, points) as a text. The toolkit's own conversions of narrow
// text allocate buffers of their own besides the text's, for each of the numbers a file or
// the settings store writes.
wxString ascii_text(std::string_view ascii);
// Decimal digits of the value, most significant first: "0" for zero, no sign or separators.
wxString format_ullong(std::uint64_t value);
// The same with a leading "-" when negative, as "%i" writes it.
wxString format_long(std::int32_t value);

// The whole text as one base-10 integer within 32 bits (leading white space and a sign
// allowed, nothing after the last digit); none otherwise.
std::optional<std::int32_t> parse_long_text(const wxString& text);
// The whole text as a double consumed by the C library's conversion without range error.
std::optional<double> parse_double_text(const wxString& text);
// The number at the start of a typed text (characters after it are ignored, as in "25 C"):
// a finite double, or a whole number within 32 bits; none when the text starts otherwise.
std::optional<double> parse_leading_double(const wxString& text);
std::optional<std::int32_t> parse_leading_long(const wxString& text);
// "%f": fixed notation, six decimals.
wxString format_double_text(double value);

// White space of value texts: blank, tab, line feed, vertical tab, form feed, carriage return.
bool is_value_space(wxUniChar c);
wxString trim_value_space(const wxString& text);
// The text with every control character but the tab turned into a blank, so that a value
// written on its line can neither split it nor hide in it (a tab does neither).
wxString single_line_text(const wxString& text);
// The same appended to a line.
void append_single_line_text(wxString& line, const wxString& text);
// The line as a message shows it: its start only when it is long, so that a refused line of
// megabytes never floods the log.
wxString line_for_log(const wxString& line);

// True when every character is a Unicode scalar value (no surrogate, nothing above
// U+10FFFF), so that the text has a UTF-8 form.
bool is_unicode_text(const wxString& text);
bool is_unicode_scalar(std::uint32_t code);
