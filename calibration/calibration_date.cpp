/*
 * Asks wxLocale for the long date pattern and formats now with it.
 */
#include "calibration/calibration_date.h"

#include <wx/datetime.h>
#include <wx/intl.h>

wxString calibration_date_today()
{
    return wxDateTime::Now().Format(wxLocale::GetInfo(wxLOCALE_LONG_DATE_FMT));
}
