#include "import/import_notice.h"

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

}
