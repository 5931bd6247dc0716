#pragma once
// Tokens of one line of a data or template file, and the number fields they carry.
// Separators are blank, tab, carriage return and line feed; runs count as one.
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

// Splits a value text into tokens and reads fields from them in order.
class line_tokens {
public:
    explicit line_tokens(const wxString& text);

    bool at_end() const { return position_ == tokens_.size(); }
    std::size_t count() const { return tokens_.size(); }
    std::size_t position() const { return position_; }
    void rewind_to(std::size_t position) { position_ = position < tokens_.size() ? position : tokens_.size(); }

    // The next token, or an empty text when none is left (a missing field reads empty).
    wxString next();
    // Integer field: the whole token a decimal integer within the 32-bit signed range.
    bool next_int(long& value);
    // Real field: the whole token a finite number as the C library reads it in the "C" locale.
    bool next_real(double& value);
    // Name field: every token left, joined with single blanks (empty when none is left).
    wxString rest_as_name();

private:
    std::vector<wxString> tokens_;
    std::size_t position_ = 0;
};

bool is_line_separator(wxUniChar c);

// Whole-token conversions shared by the codecs; false for anything but the whole value.
bool parse_int32_token(const wxString& token, long& value);
bool parse_real_token(const wxString& token, double& value);

// The time stamp of a frame line: the first run of decimal digits in the token, as an
// unsigned 64-bit number. None when the token holds no digit or the digits overflow 64 bits.
std::optional<std::uint64_t> parse_timestamp_token(const wxString& token);

// A text kept on one line: carriage returns and line feeds become blanks, so that a value
// or comment never splits its line.
wxString sanitised_line_text(const wxString& text);

// Text forms used by the line writers, independent of the process locale.
wxString format_fixed(double value, int decimals);
