/*
 * Decides whether RF lines can be shown and derives slider ranges from counts held as long. Each
 * range lifts its maximum to at least its minimum, so a zero or negative count still gives a
 * usable slider.
 */
#include "view_pages/rf_scope_rules.h"

#include <algorithm>
#include <array>

namespace {

// GAGE_RF, TERASON_RF, ULTRASONIX_RF, ULTRASONIXP_RF, ULTRASONIXT_RF.
constexpr std::array<int, 5> rf_source_types{3, 5, 7, 9, 10};

// Where long is wider than int, a plain cast could change the value; huge counts stop at the limit
// instead.
int as_int(long value)
{
    return static_cast<int>(std::clamp<long>(value, -2147483647L, 2147483647L));
}

} // namespace

bool scope_reads_source_type(int type)
{
    return std::find(rf_source_types.begin(), rf_source_types.end(), type) != rf_source_types.end();
}

bool rf_scope_viable(const rf_scope_facts& f)
{
    if (f.frequency_index < 0 || f.frequency_index >= f.frequency_entries || !f.frequency_entry_defined)
        return false;
    // Live display depends on the source type and needs no stored frames; otherwise the type is
    // ignored and at least one frame is required.
    if (f.live)
        return scope_reads_source_type(f.source_type) && f.rf_frames;
    return f.rf_frames && f.frames > 0;
}

long rf_vectors_per_angle(long vectors, long angles, bool steered)
{
    // A steered probe with 128 vectors and 4 angles gives 32.
    const long n = steered && angles > 0 ? vectors / angles : vectors;
    return std::max(n, 1L);
}

slider_range rf_angle_range(long angles)
{
    return {1, std::max(as_int(angles), 1)};
}

int rf_angle_start(long angles)
{
    // The middle angle, or the lower of two: 5 gives 3, 4 gives 2.
    return std::max(as_int((angles + 1) / 2), 1);
}

slider_range rf_vector_count_range(long per_angle)
{
    return {1, std::max(as_int(per_angle), 1)};
}

slider_range rf_start_vector_range(long per_angle)
{
    return {0, std::max(as_int(per_angle) - 1, 0)};
}

slider_range rf_sample_count_range(long samples)
{
    return {2, std::max(as_int(samples), 2)};
}

slider_range rf_start_sample_range(long samples)
{
    return {0, std::max(as_int(samples) - 1, 0)};
}

long clamped_rf_window_value(long value, long other, long total, slider_range range)
{
    // The moved value gives way, not the other one: with a total of 128 and 100 held, 40 becomes
    // 28.
    if (value + other > total)
        value = total - other;
    return std::clamp<long>(value, range.min, range.max);
}
