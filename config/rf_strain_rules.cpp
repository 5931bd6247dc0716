/*
 * Holds the decisions behind the RF strain dialog as functions of plain values, with no access to
 * resources or controls. The dialog code passes in what it has read and stores or shows the
 * results itself. One function words the window summary; the others settle which settings may
 * stand together.
 */
#include "config/rf_strain_rules.h"

#include <cmath>

namespace {

// The speed of sound there and back: 1540 m/s per direction, as cm·MHz per two half cycles.
constexpr double sound_per_half_cycle = 308000;

} // namespace

wxString window_summary_text(std::int64_t image_rows, std::int64_t skip_pixels, std::int64_t half_cycles, double rf_scale,
                             double centre_freq_mhz)
{
    const wxString not_available = "Window size not available";
    if (skip_pixels <= 0 || half_cycles <= 0 || !(centre_freq_mhz > 0) || !std::isfinite(centre_freq_mhz) ||
        !std::isfinite(rf_scale))
        return not_available;
    const double window_cm =
        static_cast<double>(half_cycles) * sound_per_half_cycle / (centre_freq_mhz * 2 * 1000000);
    // With 400 rows, 2 pixels skipped, 5 half cycles, scale 0.01 and 5 MHz, window_cm is 0.154 and
    // the text reads "200 windows of 1.54 mm, 87% overlap".
    const double overlap = 100 * (1 - static_cast<double>(skip_pixels) * rf_scale / window_cm);
    if (!std::isfinite(window_cm) || !std::isfinite(overlap) || window_cm <= 0)
        return not_available;
    return wxString::Format("%lld windows of %.2f mm, %.0f%% overlap", static_cast<long long>(image_rows / skip_pixels),
                            10 * window_cm, overlap);
}

std::optional<regularisation_set> regularisation_for(std::int64_t postfilter, std::int64_t filter_range)
{
    if (postfilter != regularise_filter)
        return std::nullopt;
    regularisation_set set;
    // Limits are tested before doubling because signed overflow is undefined; 7 gives 14.
    set.continuity = filter_range > INT64_MAX / 2 ? INT64_MAX : filter_range < INT64_MIN / 2 ? INT64_MIN : 2 * filter_range;
    return set;
}

switch_pair exclusive_pair_after(bool checked, bool partner)
{
    return {checked, checked ? false : partner};
}

bool strain_display_allowed(std::int64_t component, bool lateral_tracked, bool elevational_tracked)
{
    if (component == lateral_strain)
        return lateral_tracked;
    if (component == elevational_strain)
        return elevational_tracked;
    return true;
}

std::int64_t strain_display_after_untracking(std::int64_t shown, std::int64_t untracked)
{
    return shown == untracked ? axial_strain : shown;
}
