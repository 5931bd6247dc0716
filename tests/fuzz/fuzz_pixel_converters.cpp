// Fuzz target of the pixel converters: the frame grabber's queue with its five converters,
// the Telemed conversion, and the Terason image copy and RF stitching. The first bytes
// choose the converter, the sizes and the crop (small, or anything a file or a device may
// give); the rest are the pixels.
#include "acquisition/dsi_ring_buffer.h"
#include "acquisition/telemed_conversion.h"
#include "acquisition/terason_frames.h"
#include "acquisition/terason_remap.h"
#include "fuzz_input.h"
#include "platform/capture_device.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// A small size, or (one time in four) any 32-bit value.
std::int32_t size_or_any(fuzz_input& in, int small_limit)
{
    return in.below(4) == 0 ? in.int32() : in.below(small_limit + 1);
}

// `count` bytes made of the input's rest, repeated; zeros when nothing is left.
std::vector<std::uint8_t> pixels_from(const fuzz_input& in, std::size_t count)
{
    std::vector<std::uint8_t> pixels(count, 0);
    if (in.rest_size() > 0)
        for (std::size_t i = 0; i < count; ++i)
            pixels[i] = in.rest()[i % in.rest_size()];
    return pixels;
}

// Reads every byte of a delivered frame, so that a frame made of unwritten bytes shows.
unsigned checksum(const std::uint8_t* bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

volatile unsigned sink;

void grabber(fuzz_input& in)
{
    DSIRingBuffer ring([] { return std::uint64_t{10'000'000}; }, 0);
    const int format = in.below(6) - 1;
    const int width = 1 + in.below(40), height = 1 + in.below(40);
    ring.set_format(format);
    ring.set_source_size(width, height);
    ring.set_crop(size_or_any(in, width), size_or_any(in, height), size_or_any(in, width), size_or_any(in, height));
    ring.set_flow_settings({in.below(2) == 1, static_cast<std::int8_t>(in.byte()), static_cast<std::int8_t>(in.byte())});
    // Mostly a sample of the negotiated size; sometimes whatever is left, short or long.
    const bool exact = in.below(4) != 0;
    const std::size_t length = exact ? capture_frame_bytes(format, width, height) : in.rest_size();
    const std::vector<std::uint8_t> sample = pixels_from(in, length);
    if (!ring.insert_frame(5'000'000, sample.data(), sample.size()))
        return;
    std::optional<dsi_frame> frame = ring.extract_frame();
    if (frame)
        sink = checksum(frame->pixels.get(), static_cast<std::size_t>(frame->size));
}

void telemed(fuzz_input& in)
{
    const int bit_choices[] = {8, 16, 24, 32};
    telemed_image_layout layout;
    layout.width = size_or_any(in, 40);
    layout.height = size_or_any(in, 40);
    layout.bits = in.below(8) == 0 ? in.byte() : bit_choices[in.below(4)];
    layout.rgb555 = in.below(2) == 1;
    const std::int32_t x0 = size_or_any(in, 40), y0 = size_or_any(in, 40);
    const std::int32_t frame_width = in.below(41), frame_height = in.below(41);
    const telemed_pixel_coding coding{in.below(2) == 1, static_cast<std::int8_t>(in.byte()),
                                      static_cast<std::int8_t>(in.byte())};
    const std::vector<std::uint8_t> image(in.rest(), in.rest() + in.rest_size());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frame_width) * frame_height + 1);
    if (convert_telemed_image(image.data(), image.size(), layout, x0, y0, frame_width, frame_height, coding, out.data()))
        sink = checksum(out.data(), out.size() - 1);
}

void terason_image(fuzz_input& in)
{
    const std::int32_t source_width = size_or_any(in, 40), source_height = size_or_any(in, 40);
    const std::int32_t xpos = size_or_any(in, 40), ypos = size_or_any(in, 40);
    const std::int32_t frame_width = in.below(41), frame_height = in.below(41);
    const std::int16_t mode = static_cast<std::int16_t>(in.below(9) - 1);
    // Sometimes a buffer one byte short of the frame, which must be refused.
    const std::size_t short_by = frame_width * frame_height > 0 && in.below(4) == 0 ? 1 : 0;
    const std::vector<std::byte> source(reinterpret_cast<const std::byte*>(in.rest()),
                                        reinterpret_cast<const std::byte*>(in.rest() + in.rest_size()));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(frame_width) * frame_height - short_by);
    if (copy_terason_image(source, source_width, source_height, xpos, ypos, frame_width, frame_height,
                           terason_remap_for_mode(mode), out))
        sink = checksum(out.data(), out.size());
}

void terason_rf(fuzz_input& in)
{
    std::vector<terason_zone> zones(static_cast<std::size_t>(in.below(11)));
    for (terason_zone& zone : zones) {
        zone.samples = static_cast<std::int16_t>(in.int32());
        const bool plain = in.below(4) != 0;
        zone.sample_spacing = plain ? 0.01 : in.real();
        zone.focal_depth = plain ? 10.0 * in.byte() : in.real();
    }
    terason_rf_layout g;
    g.zones_reported = in.below(4) == 0 ? in.int32() : 1 + in.below(4);
    g.vectors = size_or_any(in, 32);
    g.step = 1 + in.below(2);
    g.vector_offset = size_or_any(in, 8);
    g.sample_offset = size_or_any(in, 16);
    g.rf_vectors = 1 + in.below(16);
    g.rf_samples = 1 + in.below(64);
    g.scanner_samples = size_or_any(in, 64);
    const std::vector<terason_band> bands = terason_zone_bands(zones, g.scanner_samples, g.rf_samples, g.sample_offset);

    // Scanner lines of equal length, addressed by the receiver's two numbers.
    const std::size_t line_samples = 1 + in.below(64);
    std::vector<std::int16_t> lines(in.rest_size() / 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = static_cast<std::int16_t>(in.rest()[2 * i] | in.rest()[2 * i + 1] << 8);
    const std::int64_t zones_per_vector = g.zones_reported > 0 ? g.zones_reported : 1;
    const terason_vector_source vector_at = [&](std::int16_t a, std::int16_t b) -> std::span<const std::int16_t> {
        const std::int64_t line = std::int64_t{a} * zones_per_vector + b;
        const std::int64_t first = line * static_cast<std::int64_t>(line_samples);
        if (a < 0 || b < 0 || first + static_cast<std::int64_t>(line_samples) > static_cast<std::int64_t>(lines.size()))
            return {};
        return {lines.data() + first, line_samples};
    };
    std::vector<std::int16_t> out(static_cast<std::size_t>(g.rf_vectors) * g.rf_samples);
    stitch_terason_rf(g, bands, vector_at, out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_input in(data, size);
    switch (in.below(4)) {
    case 0:
        grabber(in);
        break;
    case 1:
        telemed(in);
        break;
    case 2:
        terason_image(in);
        break;
    default:
        terason_rf(in);
        break;
    }
    return 0;
}
