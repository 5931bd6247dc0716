/*
 * Runs a caller's batch of library calls inside one try block and turns a failed binding, or
 * another std::exception, into a logged warning and a false result. The binding error's kind
 * selects which of its fields the message names.
 */
#include "positions/motive_session.h"

#include "platform/motive_api.h"

#include <wx/log.h>

bool motive_guarded(const std::function<void()>& calls)
{
    try {
        calls();
        // Reached when the whole batch ran. A throw skips the remaining calls, but what earlier
        // ones did stays done.
        return true;
    } catch (const motive_binding_error& failure) {
        switch (failure.kind) {
        case motive_binding_error::library_missing:
            wxLogWarning("The Motive API NPTrackingToolsx64.dll was found, but %s was not.\nPlease check that this dll "
                         "is also installed.",
                         failure.library);
            break;
        case motive_binding_error::function_missing:
            wxLogWarning("The Motive API library %s was found, but function %s was not found in it.\nPlease check that "
                         "the right dll version is installed.",
                         failure.library, failure.function);
            break;
        case motive_binding_error::ordinal_missing:
            wxLogWarning("The Motive API library %s was found, but function ordinal %d was not found in it.\nPlease "
                         "check that the right dll version is installed.",
                         failure.library, failure.ordinal);
            break;
        }
    } catch (const std::exception&) {
        wxLogWarning("The Motive API NPTrackingToolsx64.dll was found, but could not be loaded.\nPlease check that all "
                     "associated dlls are also installed.");
    }
    // Both handlers end here, after their warning.
    return false;
}
