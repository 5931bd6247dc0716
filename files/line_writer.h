#pragma once
// Writes whole lines of a data or template file: UTF-8 without a byte-order mark,
// each line ended by a single line feed, straight onto the file's byte stream.
#include <wx/stream.h>
#include <wx/string.h>

class line_writer {
public:
    explicit line_writer(wxOutputStream& stream) : stream_(stream) {}

    // Writes the text and a line feed.
    void line(const wxString& text);
    // True while the underlying stream reports no error.
    bool ok() const { return stream_.IsOk(); }

private:
    wxOutputStream& stream_;
};
