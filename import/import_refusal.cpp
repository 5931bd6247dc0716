#include "import/import_refusal.h"

#include <wx/filename.h>
#include <wx/log.h>

namespace import_refusal {

namespace {
bool reported = false;
long reports = 0;
wxString last;
}

void clear()
{
    reported = false;
    reports = 0;
    last.clear();
}

void report(const wxString& file, const wxString& reason)
{
    // Every frame of a refused series says the same: one message is enough.
    const wxString message = wxFileName(file).GetFullName() + ": " + reason;
    if (message != last)
        wxLogWarning("%s", message);
    last = message;
    reported = true;
    ++reports;
}

bool any()
{
    return reported;
}

long count()
{
    return reports;
}

}
