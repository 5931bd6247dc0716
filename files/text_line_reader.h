#pragma once
// Reads the lines of a data or template file. A line ends at a line feed, a carriage return
// followed by a line feed, or a lone carriage return; a last line without an end is read
// too. Text is UTF-8 unless a byte-order mark names another Unicode form; a line that is not
// valid UTF-8 is read as ISO 8859-1. A read error, a line longer than max_line_bytes or text
// that its byte-order mark does not describe ends the reading with a logged error.
#include <string>
#include <vector>

#include <wx/stream.h>
#include <wx/string.h>

class text_line_reader {
public:
    // Far beyond any real line (a curve of fifty thousand vertices), small enough that one
    // line never costs more than a few hundred megabytes once split into tokens.
    static constexpr std::size_t max_line_bytes = 4 << 20;

    explicit text_line_reader(wxInputStream& in);

    // The next line without its end; false at the end of the stream or after an error.
    bool next_line(wxString& line);
    // True once reading stopped at an error (already logged) rather than at the end.
    bool failed() const { return failed_; }

private:
    bool fill();
    void fail(const wxString& message);
    void detect_byte_order_mark();
    bool next_decoded_line(wxString& line);
    // Strict UTF-8, or ISO 8859-1 when the bytes are not that, decoded into `line` through
    // decoded_: the toolkit's conversions allocate buffers of their own for every line, and
    // assigning keeps the storage of the caller's line from one line to the next.
    void decode_line(const char* bytes, std::size_t length, wxString& line);

    wxInputStream& in_;
    std::vector<char> buffer_;
    std::size_t chunk_size_;  // bytes the next fill asks for
    std::size_t begin_ = 0;  // first unread byte of buffer_
    bool end_of_stream_ = false;
    bool failed_ = false;
    bool skip_line_feed_ = false;  // the previous line ended with a carriage return
    std::vector<wchar_t> decoded_;  // the characters of the line being decoded

    // Files in UTF-16 or UTF-32 are decoded whole, then split.
    bool wide_ = false;
    wxString wide_text_;
    std::size_t wide_position_ = 0;
};
