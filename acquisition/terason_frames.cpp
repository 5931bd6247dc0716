/*
 * Converts raw scanner frames into zero-padded buffers of the program's own frame size. An image
 * takes one call that crops, flips and optionally remaps bytes. RF takes two: terason_zone_bands
 * gives each focal zone a range of output samples, then stitch_terason_rf copies those ranges
 * vector by vector, fetching scanner lines through the caller's callback. Bands and layout must
 * describe the same zones, since both are indexed by the scanner's zone number.
 */
#include "acquisition/terason_frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

bool copy_terason_image(std::span<const std::byte> source, std::int32_t source_width, std::int32_t source_height,
                        std::int32_t xpos, std::int32_t ypos, std::int32_t frame_width, std::int32_t frame_height,
                        const terason_remap_table* table, std::span<std::uint8_t> out)
{
    // Everything in 64 bits: sizes and offsets may come from a file or the scanner unchecked.
    const std::int64_t width = frame_width, height = frame_height;
    // The signs are tested first because two negative sizes would give a positive product.
    if (width < 0 || height < 0 || static_cast<std::uint64_t>(width * height) > out.size())
        return false;
    if (width * height == 0)
        return true;
    // A negative origin is moved to 0 rather than shifting the picture. len and rows then count
    // what the source still covers: source width 640, x 600 and a frame 100 wide give len 40.
    const std::int64_t x = std::max(xpos, 0), y = std::max(ypos, 0);
    const std::int64_t len = std::clamp<std::int64_t>(std::int64_t{source_width} - x, 0, width);
    const std::int64_t rows = std::clamp<std::int64_t>(std::int64_t{source_height} - y, 0, height);
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(source.data());
    const auto available = static_cast<std::int64_t>(source.size());
    for (std::int64_t k = 0; k < rows; ++k) {
        // With source_height 480 and y 10, output row 0 reads stored row 469 and row 1 reads 468.
        // Since rows stops at source_height - y, the stored row cannot go negative.
        std::uint8_t* dst = out.data() + k * width;
        // The scanner stores its rows bottom-up.
        const std::int64_t first = (source_height - 1 - (y + k)) * std::int64_t{source_width} + x;
        std::int64_t copied = 0;
        // A row running past the end of the block is dropped whole and cleared below.
        if (len > 0 && first + len <= available) {
            copied = len;
            if (table)
                for (std::int64_t i = 0; i < len; ++i)
                    dst[i] = (*table)[pixels[first + i]];
            else
                std::memcpy(dst, pixels + first, static_cast<std::size_t>(len));
        }
        std::memset(dst + copied, 0, static_cast<std::size_t>(width - copied));
    }
    std::memset(out.data() + rows * width, 0, static_cast<std::size_t>((height - rows) * width));
    return true;
}

std::int16_t terason_focal_position(const terason_zone& zone)
{
    // Written as a negation so that a NaN spacing also gives 0.
    if (!(zone.sample_spacing > 0.0))
        return 0;
    // The scanner's figures are not trusted to give a 16-bit position.
    const double position = zone.focal_depth / (zone.sample_spacing * 100.0);
    if (!(position > INT16_MIN - 1.0 && position < INT16_MAX + 1.0))
        return 0;
    // Truncates towards zero: depth 120 at spacing 0.5 is 120 / 50 = 2.4, hence 2. The range test
    // must come first, as converting an out-of-range double is undefined.
    return static_cast<std::int16_t>(position);
}

std::vector<terason_band> terason_zone_bands(const std::vector<terason_zone>& zones, std::int32_t n,
                                             std::int32_t limit, std::int32_t offset)
{
    const std::size_t count = zones.size();
    std::vector<terason_band> bands(count);
    if (count == 0)
        return bands;
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::vector<std::int16_t> position(count);
    for (std::size_t i = 0; i < count; ++i)
        position[i] = terason_focal_position(zones[i]);
    for (std::size_t a = 0; a + 1 < count; ++a)
        for (std::size_t c = a + 1; c < count; ++c)
            if (position[order[c]] < position[order[a]])
                std::swap(order[a], order[c]);

    bands[order[0]].start = 0;
    // Positions 100, 300, 200 give the order 0, 2, 1 and boundaries 150 and 250: zone 0 gets [0,
    // 150), zone 2 [150, 250) and zone 1 [250, n).
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const auto boundary = static_cast<std::int16_t>((position[order[k]] + position[order[k + 1]]) / 2);
        bands[order[k]].end = boundary;
        bands[order[k + 1]].start = boundary;
    }
    bands[order[count - 1]].end = static_cast<std::int16_t>(n);

    // In 64 bits, held to 16: the offset comes from the resources and may be anything.
    const auto to_int16 = [](std::int64_t v) {
        return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, INT16_MIN, INT16_MAX));
    };
    const std::int64_t last = std::int64_t{n} - offset;
    for (terason_band& b : bands) {
        // A band starting beyond the output shrinks to its final sample: with limit 400, [450,
        // 600) becomes [399, 400).
        if (b.start >= limit)
            b.start = to_int16(std::int64_t{limit} - 1);
        if (b.start >= last)
            b.start = to_int16(last - 1);
        if (b.end > limit)
            b.end = to_int16(limit);
        if (b.end > last)
            b.end = to_int16(last);
    }
    return bands;
}

namespace {

// The samples of zone k's line of scanner vector i. The line number is taken in 64 bits, so a
// long frame never wraps onto another vector; a line the receiver's 16-bit address cannot
// name has no samples.
std::span<const std::int16_t> scanner_line(const terason_rf_layout& g, std::int32_t k, std::int32_t i,
                                           const terason_vector_source& vector_at)
{
    const std::int64_t line = std::int64_t{g.step} * (std::int64_t{k} * g.vectors + i);
    const std::int64_t a = line / g.zones_reported;
    const std::int64_t b = line % g.zones_reported;
    const auto fits = [](std::int64_t n) { return n >= INT16_MIN && n <= INT16_MAX; };
    if (!fits(a) || !fits(b))
        return {};
    return vector_at(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b));
}

}  // namespace

void stitch_terason_rf(const terason_rf_layout& g, const std::vector<terason_band>& bands,
                       const terason_vector_source& vector_at, std::int16_t* out)
{
    const std::int32_t samples = std::max(g.rf_samples, 0);
    std::fill(out, out + static_cast<std::size_t>(std::max(g.rf_vectors, 0)) * samples, std::int16_t{0});
    const auto rows = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{g.vectors} - g.vector_offset, 0, std::max(g.rf_vectors, 0)));
    const std::int32_t zones = std::min<std::int32_t>(static_cast<std::int32_t>(bands.size()), g.zones_reported);
    // scanner_line divides by this count, so without zones the frame stays zero.
    if (g.zones_reported <= 0)
        return;
    for (std::int32_t j = 0; j < rows; ++j) {
        std::int16_t* vector = out + static_cast<std::size_t>(j) * samples;
        const std::int32_t i = g.vector_offset + j;
        for (std::int32_t k = 0; k < zones; ++k) {
            const std::span<const std::int16_t> source = scanner_line(g, k, i, vector_at);
            // Band edges can be negative, for instance after negative focal positions, so they are
            // held to the output before indexing.
            const std::int32_t start = std::clamp<std::int32_t>(bands[k].start, 0, samples);
            const std::int32_t end = std::clamp<std::int32_t>(bands[k].end, 0, samples);
            for (std::int32_t s = start; s < end; ++s) {
                const std::int64_t from = static_cast<std::int64_t>(g.sample_offset) + s;
                vector[s] = from >= 0 && from < static_cast<std::int64_t>(source.size()) ? source[from] : 0;
            }
        }
        // With 1000 scanner samples, offset 100 and 1024 output samples, tail is 900 and samples
        // 900 to 1023 are cleared.
        const auto tail = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{g.scanner_samples} - g.sample_offset, 0, samples));
        std::fill(vector + tail, vector + samples, std::int16_t{0});
    }
}
