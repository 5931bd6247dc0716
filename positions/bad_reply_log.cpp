#include "positions/bad_reply_log.h"

#include <wx/log.h>

void bad_reply_log::wrong_length(int got, int expected)
{
    if (in_run) {
        wxLogDebug("Wrong data length - %i instead of %i", got, expected);
        return;
    }
    in_run = true;
    wxLogWarning("Wrong data length - %i instead of %i", got, expected);
}
