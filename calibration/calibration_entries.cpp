/*
 * Parses numbers typed by the user, writes accepted ones to their resources and puts the value in
 * force back into the field after a refusal. Null entries in the temperature field list are
 * skipped.
 */
#include "calibration/calibration_entries.h"

#include "calibration/calibration_page_builder.h"
#include "resources/resource_record.h"
#include "resources/resource_text.h"

#include <wx/log.h>
#include <wx/textctrl.h>

void enter_bath_temperature(wxTextCtrl* typed, std::initializer_list<wxTextCtrl*> temperature_fields)
{
    const std::optional<double> t = parse_leading_double(typed->GetValue());
    if (!t || *t > 90.0 || *t < 1.0) {
        wxLogWarning("The temperature must be in the range 1-90 celcius");
        for (wxTextCtrl* field : temperature_fields)
            if (field)
                show_in_field(field, wxString::Format("%f", res->cal_temperature->read()));
        return;
    }
    res->cal_temperature->write(*t);
}

bool enter_calibration_depth(wxTextCtrl* field)
{
    const std::optional<double> depth = parse_leading_double(field->GetValue());
    if (!depth) {
        wxLogWarning("The depth must be a number of centimetres");
        show_in_field(field, wxString::Format("%.2lf", res->cal_depth->read()));
        return false;
    }
    res->cal_depth->write(*depth);
    // Only the display is rounded: 7.126 shows as 7.13 while cal_depth keeps 7.126.
    show_in_field(field, wxString::Format("%.2lf", *depth));
    return true;
}
