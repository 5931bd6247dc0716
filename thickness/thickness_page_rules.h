#pragma once
// The Thickness page's rules that need no window: the technique presets, the parameter boxes'
// text in and out, and the names of a script's results files.
#include <wx/string.h>

#include <optional>

// What choosing a technique does: the switches it writes (none for "Manual"), the parameters it
// makes unset, which text boxes it leaves enabled and whether density can be estimated.
struct thickness_technique {
    bool manual = true;
    bool threshold = false, local_peak = false, smoothed_density = false, post_blur = false, endo = false;
    bool unset_outer = false, unset_cortical = false, unset_inner = false, unset_blurs = false;
    enum class boxes { all, cortical_only, none } text_boxes = boxes::all;
    bool estimate_allowed = true;  // with more than one item in the current-surface choice
    bool widens_lines = false;     // a line width of 0 becomes 4
};

// The preset of technique `type`; values outside 1 to 7 mean "Manual".
thickness_technique thickness_technique_of(long type);

// Writes the technique's switches and unset parameters (an ordinary write each, committed by
// the caller); for every technique but "Manual" also the layer switches.
void write_technique_resources(long type);

// A whole text read as one number in the current locale; none when empty, not a number or
// followed by anything else.
std::optional<double> parse_parameter_text(const wxString& text);

// Blurs are shown and entered as FWHM in mm and kept as Gaussian sigma in cm.
double fwhm_mm_from_sigma_cm(double sigma);
double sigma_cm_from_fwhm_mm(double fwhm);
// "%.0lf" for a density, "%.2lf" of the FWHM for a blur.
wxString parameter_text(double value, bool blur);

// A script's results file: folder/name_object + suffix + "." + extension, the object's spaces
// made underscores; only the object when the name is empty. An empty object text gives
// folder/name + "." + extension and `object_missing` is set.
wxString script_results_path(const wxString& folder, const wxString& name, const wxString& object_text,
                             const wxString& suffix, const wxString& extension, bool& object_missing);
