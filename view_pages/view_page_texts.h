#pragma once
// The texts the Isocentre, Panorama, Pressure and Thickness pages show.
#include "resources/mtx.h"

#include <wx/string.h>

#include <array>

// Isocentre page.
wxString isocentre_calibration_text(const wxString& calibration_date);
// `isocentre` maps the plane's centre (cm) to the isocentre's frame; shown in mm.
wxString isocentre_centre_text(const mtx& isocentre, const std::array<double, 3>& centre);
// Both sides use the x scale (cm per pixel).
wxString isocentre_size_text(int width, int height, double xscale);

// Panorama page: what the panorama engine judged the data to be.
wxString panorama_data_kind_text(bool panoramic);

// Pressure page.
enum class correction_kind { none, positions, pressure };
wxString pressure_status_text(correction_kind kind, bool applied);
wxString pressure_toggle_label(bool pressed);

// Thickness page: the six lines describing the last measurement.
struct thickness_result {
    bool performed = false;
    bool succeeded = false;
    double outer_edge = 0, inner_edge = 0, endo_edge = 0, joint_edge = 0;  // cm
    double blur_sigma = 0;                                                 // cm
    double residual_error = 0;                                             // HU
    double thickness_error = 0, joint_error = 0, blur_error = 0, endo_error = 0;  // cm; 1e10 not detected
    bool joint_mode = false;
};
std::array<wxString, 6> thickness_result_texts(const thickness_result& result);
