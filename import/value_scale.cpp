/*
 * Moves a frame's samples from its own linear scale to the series' scale through a lookup table.
 * sample_map works out the new sample for each value in use and stops at the first that does not
 * fit; move rewrites the samples only after that, so a refusal changes nothing. The 16-bit
 * overload takes the padding value through the same table.
 */
#include "import/value_scale.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Where a value lands between two sample steps it counts as on one: the error of decimal
// rescale texts read as doubles, far below a step.
constexpr double on_step = 1e-6;

std::string fault_of(value_scale own, value_scale common, const char* why)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "its rescale (slope %.10g, intercept %.10g) differs from that of the series' first frame "
                  "(slope %.10g, intercept %.10g), and %s",
                  own.slope, own.intercept, common.slope, common.intercept, why);
    return text;
}

// The sample on `common` of every sample value used, or the fault.
template <typename T>
std::string sample_map(const T* samples, std::size_t count, value_scale own, value_scale common, std::vector<T>& map)
{
    constexpr std::size_t values = std::size_t(std::numeric_limits<T>::max()) + 1;
    if (!(common.slope != 0 && std::isfinite(common.slope)))
        return fault_of(own, common, "the series' slope cannot carry other values");
    // Only values that occur can cause a refusal: with a slope of 0.5 against 1 and no intercepts,
    // sample 3 would become 1.5, which matters only if some pixel holds 3.
    std::vector<bool> used(values, false);
    for (std::size_t k = 0; k < count; ++k)
        used[samples[k]] = true;
    map.assign(values, 0);
    for (std::size_t v = 0; v < values; ++v) {
        if (!used[v])
            continue;
        // With slope 2 and intercept 0 against slope 1 and intercept -1000, sample 5 means 10 and
        // becomes (10 + 1000) / 1 = 1010.
        const double moved = (double(v) * own.slope + own.intercept - common.intercept) / common.slope;
        const double whole = std::round(moved);
        // Negated so that a NaN, which an infinite result also gives here, is refused too.
        if (!(std::fabs(moved - whole) <= on_step))
            return fault_of(own, common, "some of its values fall between the samples of the series' scale");
        if (whole < 0 || whole > double(values - 1))
            return fault_of(own, common, "some of its values lie beyond the samples of the series' scale");
        map[v] = static_cast<T>(whole);
    }
    return {};
}

template <typename T>
std::string move(T* samples, std::size_t count, value_scale own, value_scale common, std::vector<T>& map)
{
    if (own == common)
        return {};
    if (std::string fault = sample_map(samples, count, own, common, map); !fault.empty())
        return fault;
    for (std::size_t k = 0; k < count; ++k)
        samples[k] = map[samples[k]];
    return {};
}

} // namespace

std::string move_to_scale(std::uint16_t* samples, std::size_t count, value_scale own, value_scale common,
                          std::uint16_t& padding)
{
    std::vector<std::uint16_t> map;
    std::string fault = move(samples, count, own, common, map);
    // Equal scales leave the table empty, so it must not be indexed then. A padding value that no
    // sample holds becomes 0, the table's filling.
    if (fault.empty() && !map.empty() && padding != 0)
        padding = map[padding];
    return fault;
}

std::string move_to_scale(std::uint8_t* samples, std::size_t count, value_scale own, value_scale common)
{
    std::vector<std::uint8_t> map;
    return move(samples, count, own, common, map);
}
