/*
 * Formats the status lines of four view pages from plain values, without touching any window or
 * resource. Lengths arrive in cm and are multiplied by 10 to show mm. The thickness lines start as
 * "not available" texts and are replaced only after a successful optimisation.
 */
#include "view_pages/view_page_texts.h"

namespace {

// The errors of a feature that was not detected.
constexpr double not_detected = 1e10;
// A Gaussian's sigma to its full width at half maximum.
constexpr double sigma_to_fwhm = 2.3548;

} // namespace

wxString isocentre_calibration_text(const wxString& calibration_date)
{
    if (calibration_date.empty())
        return "No valid isocentre calibration";
    return "Isocentre calibrated on " + calibration_date;
}

wxString isocentre_centre_text(const mtx& isocentre, const std::array<double, 3>& centre)
{
    const point3 q = mtx_transform_point(isocentre, {centre[0], centre[1], centre[2]});
    return wxString::Format("Centre at (%7.2lf, %7.2lf, %7.2lf) mm", 10 * q.x, 10 * q.y, 10 * q.z);
}

wxString isocentre_size_text(int width, int height, double xscale)
{
    // At 0.05 cm per pixel, a width of 200 gives 10 * 200 * 0.05 = 100.00 mm.
    return wxString::Format("Size is %.2lf by %.2lf mm", 10 * width * xscale, 10 * height * xscale);
}

wxString panorama_data_kind_text(bool panoramic)
{
    return panoramic ? "Data does appear to be panoramic" : "Data appears to be 3D, not panoramic";
}

wxString pressure_status_text(correction_kind kind, bool applied)
{
    switch (kind) {
    case correction_kind::none:
        return "No valid correction";
    case correction_kind::positions:
        return applied ? "Position correction available and applied" : "Position correction available";
    case correction_kind::pressure:
        return applied ? "Pressure correction available and applied" : "Pressure correction available";
    }
    // Reached only by a value outside the enumerators, which reads as no correction.
    return "No valid correction";
}

wxString pressure_toggle_label(bool pressed)
{
    return pressed ? " Remove correction " : " Apply correction ";
}

std::array<wxString, 6> thickness_result_texts(const thickness_result& r)
{
    std::array<wxString, 6> lines{"No optimisation performed",         "Current thickness not available",
                                  "Current FWHM blur not available",   "Current endo thickness not available",
                                  "Current joint space not available", "Current residual error not available"};
    if (!r.performed)
        return lines;
    // Failure changes the first line alone; the other five keep their "not available" texts.
    if (!r.succeeded) {
        lines[0] = "Optimisation failed";
        return lines;
    }
    lines[0] = "Optimisation was successful";
    // When the endo edge was detected, the inner boundary is the midpoint of the inner and endo
    // edges. With outer 1.0, inner 1.2 and endo 1.4 cm the thickness is 3.00 mm; without the endo
    // edge it is 2.00 mm.
    const double inner = r.endo_error == not_detected ? r.inner_edge : 0.5 * (r.inner_edge + r.endo_edge);
    lines[1] = wxString::Format("Thickness is %.2lf +/- %.2lf mm", 10 * (inner - r.outer_edge), 10 * r.thickness_error);
    // Detection is an exact comparison, so the error must be set to precisely 1e10; another huge
    // value would be printed as a measurement. A sigma of 0.1 cm shows as 2.35 mm.
    lines[2] = r.blur_error != not_detected
                   ? wxString::Format("FWHM blur is %.2lf +/- %.2lf mm", 10 * sigma_to_fwhm * r.blur_sigma,
                                      10 * sigma_to_fwhm * r.blur_error)
                   : wxString("FWHM blur not detected");
    lines[3] = r.endo_error != not_detected
                   ? wxString::Format("Endo thickness is %.2lf +/- %.2lf mm", 10 * (r.endo_edge - r.inner_edge),
                                      10 * r.endo_error)
                   : wxString("Endo thickness not detected");
    // Chosen by joint_mode, not by the error value. The subtraction runs from joint to outer edge,
    // so a positive space needs the outer edge at the larger position.
    lines[4] = r.joint_mode ? wxString::Format("Joint space is %.2lf +/- %.2lf mm", 10 * (r.outer_edge - r.joint_edge),
                                               10 * r.joint_error)
                            : wxString("Joint space not detected");
    lines[5] = wxString::Format("Residual error is %.1lf HU", r.residual_error);
    return lines;
}
