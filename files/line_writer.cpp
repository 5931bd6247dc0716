#include "files/line_writer.h"

#include <wx/log.h>

#include "resources/resource_text.h"

void line_writer::line(const wxString& text)
{
    // The toolkit's conversion asserts on such text and gives nothing back, which would
    // replace the line by an empty one.
    if (!is_unicode_text(text)) {
        if (!conversion_failed_)
            wxLogError("A line holds characters that have no UTF-8 form, so it cannot be written.");
        conversion_failed_ = true;
        return;
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.length() > 0)
        stream_.Write(utf8.data(), utf8.length());
    stream_.PutC('\n');
}
