/*
 * Keeps the set of remarks already made, so that each text is logged once until the set is
 * emptied.
 */
#include "import/import_notice.h"

#include "resources/resource_record.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <set>

namespace import_notice {

namespace {
std::set<wxString> said;
}

void clear()
{
    said.clear();
}

void say(const wxString& file, const wxString& what)
{
    if (said.insert(what).second)
        wxLogWarning("%s: %s", wxFileName(file).GetFullName(), what);
}

void say_on_status_line(const wxString& file, const wxString& what)
{
    // Asked before say() adds the text, or nothing would ever be shown.
    if (!said.count(what))
        res->alert_string->write(wxFileName(file).GetFullName() + ": " + what);
    say(file, what);
}

}
