/*
 * Makes one CSV table cell: a"b becomes "a""b", ab stays ab.
 */
#include "files/csv_field.h"

wxString csv_field(const wxString& text)
{
    if (text.find_first_of(",\"\r\n") == wxString::npos)
        return text;
    wxString quoted = text;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}
