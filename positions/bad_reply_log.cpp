/*
 * Wrong-length and garbled replies raise the same two counters; a good reply clears the run and
 * leaves the total standing.
 */
#include "positions/bad_reply_log.h"

#include <wx/log.h>

void bad_reply_log::wrong_length(int got, int expected)
{
    ++count_;
    ++run_;
    if (in_run) {
        wxLogDebug("Wrong data length - %i instead of %i (%llu in a row, %llu in all)", got, expected,
                   static_cast<unsigned long long>(run_), static_cast<unsigned long long>(count_));
        return;
    }
    // Only a wrong length sets this, so the first one after garbled replies still gets the short
    // message without counts.
    in_run = true;
    wxLogDebug("Wrong data length - %i instead of %i", got, expected);
}

void bad_reply_log::garbled(const char* why)
{
    ++count_;
    ++run_;
    wxLogDebug("A garbled tracker reply was dropped: %s (%llu in a row, %llu in all)", why,
               static_cast<unsigned long long>(run_), static_cast<unsigned long long>(count_));
}

void bad_reply_log::good_reply()
{
    in_run = false;
    run_ = 0;
}
