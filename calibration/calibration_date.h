#pragma once
// The date written with every calibration: today, in the locale's long date form.
#include <wx/string.h>

wxString calibration_date_today();
