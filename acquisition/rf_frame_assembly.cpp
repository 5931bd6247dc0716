/*
 * Builds each vector by zero-filling it and then copying from every firing only the depths of its
 * own zone, clipped to the kept range. Firing positions are taken relative to starts[0], where the
 * captured data begins.
 */
#include "acquisition/rf_frame_assembly.h"

#include <algorithm>
#include <cstddef>

namespace {

// Start of zone j within the receive window.
int zone_boundary(const rf_frame_layout& layout, int zone)
{
    if (zone == 0)
        return 0;
    if (zone >= layout.segments)
        return layout.last_length;
    // With 3 segments, focus 1, offsets {0, 400, 800, 1200} and last_length 2000, the boundaries
    // are 0, 800, 1200 and 2000. An index past the table falls back to last_length, which leaves
    // the zones beyond it empty.
    const auto index = static_cast<std::size_t>(layout.focus + zone);
    if (index >= layout.segment_offsets.size())
        return layout.last_length;
    return layout.segment_offsets[index];
}

}  // namespace

void assemble_rf_frame(const std::int16_t* captured, const std::vector<int>& starts, const rf_frame_layout& layout,
                       std::int16_t* frame)
{
    const int first_kept = layout.sample_offset;
    const int end_kept = layout.sample_offset + layout.samples;
    for (int i = 0; i < layout.vectors; ++i) {
        std::int16_t* vector = frame + static_cast<std::ptrdiff_t>(i) * layout.samples;
        std::fill(vector, vector + layout.samples, std::int16_t{0});
        for (int j = 0; j < layout.segments; ++j) {
            const std::ptrdiff_t window = starts[static_cast<std::size_t>(j + i * layout.segments)] - starts[0];
            // The clipping keeps d - first_kept within 0 to samples - 1. Keeping 1000 samples from
            // 500, a zone from 800 to 1200 fills entries 300 to 699.
            const int from = std::max({zone_boundary(layout, j), first_kept, 0});
            const int to = std::min({zone_boundary(layout, j + 1), end_kept, layout.last_length});
            for (int d = from; d < to; ++d)
                vector[d - first_kept] = captured[window + d];
        }
    }
}

std::int64_t rf_frame_span(const std::vector<int>& starts, const rf_frame_layout& layout)
{
    // Needs at least one vector and one segment, or the subscript falls outside starts.
    const auto last = static_cast<std::size_t>(layout.vectors * layout.segments - 1);
    return static_cast<std::int64_t>(starts[last]) - starts[0] + layout.last_length;
}
