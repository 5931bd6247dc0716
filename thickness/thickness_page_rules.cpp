/*
 * Maps technique numbers to presets, writes a preset to the resources, and converts parameters and
 * results names between stored values and text. The value 1e10 marks a parameter as unset
 * throughout, so text input has to stay below it in magnitude.
 */
#include "thickness/thickness_page_rules.h"

#include "resources/resource_record.h"

#include <wx/filename.h>

#include <cmath>

namespace {

constexpr double unset = 1e10;

} // namespace

thickness_technique thickness_technique_of(long type)
{
    using b = thickness_technique::boxes;
    // The initialisers are positional and follow the struct's field order, with manual first;
    // adding or moving a field there means changing these rows too.
    switch (type) {
    case 1:  // Auto threshold
        return {false, true, false, false, false, false, true, true, true, true, b::none, false, false};
    case 2:  // FWHM
        return {false, false, true, false, false, false, true, true, true, true, b::none, false, false};
    case 3:  // CBM v1
        return {false, false, false, false, false, false, true, false, true, true, b::cortical_only, true, false};
    case 4:  // CBM v2
        return {false, false, false, false, true, false, true, false, true, false, b::cortical_only, true, false};
    case 5:  // Endo CBM v2
        return {false, false, false, false, true, true, true, false, true, false, b::cortical_only, true, false};
    case 6:  // SSC-CBM
        // Keeps the cortical density although no text box is left enabled; the outer and inner
        // densities are unset.
        return {false, false, false, true, false, true, true, false, true, false, b::none, true, false};
    case 7:  // HRTC
        return {false, true, false, false, false, true, true, true, true, true, b::none, false, true};
    default:
        return {};
    }
}

void write_technique_resources(long type)
{
    const thickness_technique t = thickness_technique_of(type);
    // Manual leaves the resources untouched, including the layer switches written at the end.
    if (t.manual)
        return;
    res->thickness_threshold->write(t.threshold);
    res->thickness_fwhm->write(t.local_peak);
    res->thickness_local_density->write(t.smoothed_density);
    res->thickness_post_blur->write(t.post_blur);
    res->thickness_endo_model->write(t.endo);
    if (t.unset_outer)
        res->thickness_a->write(unset);
    if (t.unset_cortical)
        res->thickness_b->write(unset);
    if (t.unset_inner)
        res->thickness_c->write(unset);
    // Parameters whose flag is false keep their present value: technique 4 unsets the outer and
    // inner densities but keeps the cortical density and both blurs.
    if (t.unset_blurs) {
        res->thickness_gauss->write(unset);
        res->thickness_rect->write(unset);
    }
    // A width chosen earlier is respected; only 0, a single line, is widened.
    if (t.widens_lines && res->thickness_width->read() == 0)
        res->thickness_width->write(4L);
    res->thickness_inner_layer->write(false);
    res->thickness_outer_layer->write(true);
    res->thickness_metal->write(false);
    res->thickness_in_frame->write(false);
}

std::optional<double> parse_parameter_text(const wxString& text)
{
    double value = 0;
    // ToDouble reads the current locale's notation and fails on anything after the number.
    if (text.empty() || !text.ToDouble(&value) || !std::isfinite(value) || value >= unset || value <= -unset)
        return std::nullopt;
    return value;
}

double fwhm_mm_from_sigma_cm(double sigma)
{
    // The factor 10 turns cm into mm and 2.3548 is the ratio of FWHM to sigma for a Gaussian: 0.05
    // cm becomes 1.1774 mm.
    return sigma * 10 * 2.3548;
}

double sigma_cm_from_fwhm_mm(double fwhm)
{
    return fwhm / 23.548;
}

wxString parameter_text(double value, bool blur)
{
    // The text is rounded, so reading it back is not exact: sigma 0.05 shows as "1.18", which
    // converts back to about 0.0501.
    return blur ? wxString::Format("%.2lf", fwhm_mm_from_sigma_cm(value)) : wxString::Format("%.0lf", value);
}

wxString script_results_path(const wxString& folder, const wxString& name, const wxString& object_text,
                             const wxString& suffix, const wxString& extension, bool& object_missing)
{
    object_missing = object_text.empty();
    wxString stem = name;
    if (!object_missing) {
        wxString object = object_text;
        object.Replace(" ", "_");
        // Name "run", object "left femur" and suffix "_map" give "run_left_femur_map". Spaces
        // within the name itself are kept.
        stem = (name.empty() ? object : name + "_" + object) + suffix;
    }
    return wxFileName(folder, stem, extension).GetFullPath();
}
