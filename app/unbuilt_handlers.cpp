/*
 * Logs each reported handler and keeps its name by pointer, so the string must outlive later
 * queries.
 */
#include "app/unbuilt_handlers.h"

#include <wx/log.h>

namespace {
const char* last_name = "";
}

void note_unbuilt_handler(const char* handler_name)
{
    last_name = handler_name;
    wxLogDebug("MainFrame::%s has nothing to do yet", handler_name);
}

std::string_view last_unbuilt_handler()
{
    return last_name;
}

void forget_unbuilt_handler()
{
    last_name = "";
}
