#pragma once
// The rules of the advanced RF strain settings that need no window: the window summary under
// the spacing slider, the regularisation written with the "Regularise" post-filter, the
// exclusive two- and three-dimensional switches, and which strain component can be shown.
#include <wx/string.h>

#include <cstdint>
#include <optional>

// "72 windows of 1.23 mm, 35% overlap": the windows down an image of `image_rows` spaced by
// `skip_pixels`, each `half_cycles` half cycles of a probe centred at `centre_freq_mhz` long
// (sound at 1540 m/s there and back), and their overlap at `rf_scale` cm per pixel.
// "Window size not available" when the values give no window (spacing, length or frequency not
// above 0, a pixel size that is not finite).
wxString window_summary_text(std::int64_t image_rows, std::int64_t skip_pixels, std::int64_t half_cycles, double rf_scale,
                             double centre_freq_mhz);

inline constexpr std::int64_t regularise_filter = 4;

// The regularisation settings that the "Regularise" post-filter implies: continuity of twice
// the filter range along all three axes, no smoothing.
struct regularisation_set {
    std::int64_t type = 2;
    std::int64_t continuity = 0;
    std::int64_t smoothing = 0;
    bool continuity_ax = true, continuity_lat = true, continuity_el = true;
    bool smoothing_ax = false, smoothing_lat = false, smoothing_el = false;
};
// The set to write for this post-filter and filter range; nothing for other filters, whose
// regularisation settings stay as they are.
std::optional<regularisation_set> regularisation_for(std::int64_t postfilter, std::int64_t filter_range);

// A two-dimensional switch and its three-dimensional partner: checking one clears the other;
// unchecking one leaves the partner as it is.
struct switch_pair {
    bool own = false;
    bool partner = false;
};
switch_pair exclusive_pair_after(bool checked, bool partner);

// Displayed strain components.
inline constexpr std::int64_t axial_strain = 0;
inline constexpr std::int64_t lateral_strain = 2;
inline constexpr std::int64_t elevational_strain = 3;
// A lateral or elevational component needs that direction tracked.
bool strain_display_allowed(std::int64_t component, bool lateral_tracked, bool elevational_tracked);
// The component shown once `untracked` (lateral_strain or elevational_strain) stops being
// tracked: axial strain in place of that component, otherwise unchanged.
std::int64_t strain_display_after_untracking(std::int64_t shown, std::int64_t untracked);
