#pragma once
// Writes whole lines of a data or template file: UTF-8 without a byte-order mark,
// each line ended by a single line feed, straight onto the file's byte stream.
#include <wx/stream.h>
#include <wx/string.h>

class line_writer {
public:
    explicit line_writer(wxOutputStream& stream) : stream_(stream) {}

    // Writes the text and a line feed; nothing when the text has no UTF-8 form.
    void line(const wxString& text);
    // True while every line converted and the underlying stream reports no error.
    bool ok() const { return !conversion_failed_ && stream_.IsOk(); }

private:
    wxOutputStream& stream_;
    bool conversion_failed_ = false;
};
