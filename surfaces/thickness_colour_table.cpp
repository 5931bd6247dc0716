/*
 * Turns a map number and a colour byte into an RGB triple. Each map is given as a few anchor
 * colours, and the full tables are interpolated from them once, on the first lookup; later calls
 * just index the result.
 */
#include "surfaces/thickness_colour_table.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct anchor {
    int index;
    thickness_rgb colour;
};

// The named entries of each map; the entries between two of them run linearly.
const std::vector<anchor> anchors[thickness_map_count] = {
    {{0, {255, 255, 255}}, {1, {127, 0, 127}}, {2, {255, 0, 252}}, {128, {164, 255, 0}}, {254, {0, 0, 255}}, {255, {0, 0, 127}}},
    {{0, {127, 127, 127}}, {1, {121, 7, 26}}, {2, {182, 11, 39}}, {64, {244, 153, 123}}, {128, {220, 221, 221}},
     {192, {139, 174, 254}}, {254, {59, 76, 192}}, {255, {40, 50, 120}}},
    {{0, {127, 127, 127}}, {1, {115, 84, 17}}, {2, {173, 127, 26}}, {128, {220, 221, 221}}, {254, {55, 134, 232}}, {255, {38, 85, 148}}},
    {{0, {255, 255, 255}}, {1, {106, 2, 44}}, {2, {159, 3, 67}}, {64, {250, 140, 81}}, {128, {255, 254, 191}},
     {192, {131, 206, 166}}, {254, {98, 76, 159}}, {255, {67, 50, 106}}},
    {{0, {255, 255, 255}}, {1, {108, 14, 32}}, {2, {163, 22, 47}}, {128, {255, 255, 153}}, {254, {20, 43, 140}}, {255, {13, 31, 94}}},
    {{0, {255, 255, 255}}, {1, {136, 156, 60}}, {2, {203, 236, 90}}, {128, {58, 188, 173}}, {254, {131, 12, 171}}, {255, {90, 8, 114}}},
    {{0, {255, 255, 255}}, {1, {166, 102, 60}}, {2, {249, 153, 91}}, {128, {73, 207, 129}}, {254, {120, 0, 133}}, {255, {80, 0, 88}}},
};

using table = std::array<std::array<thickness_rgb, 256>, thickness_map_count>;

table build_table()
{
    table t{};
    for (int m = 0; m < thickness_map_count; ++m) {
        const std::vector<anchor>& a = anchors[m];
        for (std::size_t k = 0; k + 1 < a.size(); ++k)
            for (int i = a[k].index; i <= a[k + 1].index; ++i) {
                // Anchor indices must rise strictly from 0 to 255, or this divides by zero or
                // leaves entries black. Halfway between anchors 2 and 128 of the first map, index
                // 65 has f = 63 / 126 = 0.5 and becomes {210, 128, 126}.
                const double f = static_cast<double>(i - a[k].index) / (a[k + 1].index - a[k].index);
                for (int c = 0; c < 3; ++c)
                    t[m][i][c] = static_cast<std::uint8_t>(
                        std::lround(a[k].colour[c] + f * (a[k + 1].colour[c] - a[k].colour[c])));
            }
    }
    return t;
}

} // namespace

thickness_rgb thickness_colour(long map, std::uint8_t index)
{
    // Initialised once, even when several threads make the first call together.
    static const table colours = build_table();
    // The map number is clamped, so 9 selects the last map; the index is a byte and cannot leave
    // the 256 entries.
    return colours[std::clamp<long>(map, 0, thickness_map_count - 1)][index];
}
