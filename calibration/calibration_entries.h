#pragma once
// Numbers typed on the calibration pages. The bath temperature: 1 to 90 degrees Celsius is
// written to RES_CAL_TEMPERATURE; anything else is refused with a warning and both pages'
// temperature fields show the temperature in force again. The calibrated depth: a number of
// centimetres written to RES_CAL_DEPTH and shown back as "%.2lf".
#include <initializer_list>

class wxTextCtrl;

void enter_bath_temperature(wxTextCtrl* typed, std::initializer_list<wxTextCtrl*> temperature_fields);
// False, with a warning and the depth in force shown again, when the text is no number.
bool enter_calibration_depth(wxTextCtrl* field);
