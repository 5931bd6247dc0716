#include "files/line_writer.h"

void line_writer::line(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.length() > 0)
        stream_.Write(utf8.data(), utf8.length());
    stream_.PutC('\n');
}
