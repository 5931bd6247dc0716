/*
 * Turns a run-length coded fragment into interleaved pixel bytes. The header is checked first,
 * then the segment offsets, and only then is each segment expanded into its own byte position of
 * every pixel. A segment that yields too few bytes discards the whole result.
 */
#include "import/rle_decoder.h"

namespace {

std::uint32_t read_le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Fills sample `sample` of every pixel from one segment; returns the pixels produced.
std::size_t decode_segment(const std::uint8_t* data, std::size_t length, std::uint8_t* out, std::size_t pixels,
                           int stride)
{
    std::size_t in = 0;
    std::size_t done = 0;
    // Stops as soon as the frame is full, so bytes left in the segment, such as padding, are
    // ignored.
    while (done < pixels && in < length) {
        const auto count = static_cast<std::int8_t>(data[in++]);
        if (count >= 0) {
            const std::size_t run = std::size_t(count) + 1;
            if (run > pixels - done || run > length - in)
                continue;
            for (std::size_t k = 0; k < run; ++k)
                out[(done + k) * stride] = data[in + k];
            in += run;
            done += run;
        } else {
            // A count of -2 repeats the next byte 1 - (-2) = 3 times.
            const std::size_t run = std::size_t(1 - count);
            if (in >= length)
                break;
            const std::uint8_t value = data[in++];
            if (run > pixels - done)
                continue;
            for (std::size_t k = 0; k < run; ++k)
                out[(done + k) * stride] = value;
            done += run;
        }
    }
    return done;
}

} // namespace

std::vector<std::uint8_t> rle_decode(const std::uint8_t* fragment, std::size_t length, std::size_t pixels,
                                     int samples)
{
    constexpr std::size_t header = 64;
    // Fifteen offsets are the most the header holds: 4 + 15 x 4 = 64 bytes.
    if (!fragment || length < header || samples < 1 || samples > 15 || read_le32(fragment) != std::uint32_t(samples)
        || read_le32(fragment + 4) != header)
        return {};
    std::vector<std::uint32_t> offsets(samples + 1);
    for (int j = 0; j < samples; ++j)
        offsets[j] = read_le32(fragment + 4 * (j + 1));
    // The end of the fragment closes the last segment, so each length is the difference of two
    // neighbouring offsets.
    offsets[samples] = static_cast<std::uint32_t>(length);
    for (int j = 0; j < samples; ++j)
        if (offsets[j] > length || offsets[j + 1] < offsets[j])
            return {};
    std::vector<std::uint8_t> out(pixels * samples);
    for (int j = 0; j < samples; ++j) {
        // With two samples, segment 0 fills bytes 0, 2, 4 and segment 1 bytes 1, 3, 5.
        const std::size_t produced = decode_segment(fragment + offsets[j], offsets[j + 1] - offsets[j],
                                                    out.data() + j, pixels, samples);
        if (produced != pixels)
            return {};
    }
    return out;
}
