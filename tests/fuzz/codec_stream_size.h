// The frame size a coded image stream gives in its own header, so that a codec's fuzz target
// decodes each stream at its own size instead of refusing every stream of another size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct stream_frame_size {
    int columns = 0;
    int rows = 0;
    int components = 0;
    int precision = 0;
    bool is_signed = false;
};

// Streams larger than this are skipped: the decoders allocate the whole frame first.
inline constexpr long long largest_fuzzed_frame = 1 << 22;

inline bool fuzzable(const stream_frame_size& size)
{
    return size.columns > 0 && size.rows > 0 && static_cast<long long>(size.columns) * size.rows <= largest_fuzzed_frame;
}

inline unsigned big_endian(const std::uint8_t* at, int bytes)
{
    unsigned value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | at[i];
    return value;
}

// The first start-of-frame marker of a JPEG stream (any coding process of JPEG, or JPEG-LS's
// when asked for).
inline std::optional<stream_frame_size> jpeg_frame_size(const std::uint8_t* data, std::size_t length,
                                                        bool jpeg_ls = false)
{
    for (std::size_t at = 0; at + 10 <= length; ++at) {
        const std::uint8_t marker = data[at + 1];
        const bool start_of_frame = jpeg_ls ? marker == 0xF7
                                            : marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                                                  && marker != 0xCC;
        if (data[at] != 0xFF || !start_of_frame)
            continue;
        stream_frame_size size;
        size.precision = data[at + 4];
        size.rows = static_cast<int>(big_endian(data + at + 5, 2));
        size.columns = static_cast<int>(big_endian(data + at + 7, 2));
        size.components = data[at + 9];
        return size;
    }
    return std::nullopt;
}

// The image size (reference grid less its offset) and first component of a JPEG 2000 code
// stream's SIZ marker.
inline std::optional<stream_frame_size> jpeg2000_frame_size(const std::uint8_t* data, std::size_t length)
{
    for (std::size_t at = 0; at + 43 <= length; ++at) {
        if (data[at] != 0xFF || data[at + 1] != 0x51)
            continue;
        const unsigned width = big_endian(data + at + 6, 4) - big_endian(data + at + 14, 4);
        const unsigned height = big_endian(data + at + 10, 4) - big_endian(data + at + 18, 4);
        if (width > 1u << 30 || height > 1u << 30)
            return std::nullopt;
        stream_frame_size size;
        size.columns = static_cast<int>(width);
        size.rows = static_cast<int>(height);
        size.components = static_cast<int>(big_endian(data + at + 38, 2));
        size.precision = (data[at + 40] & 0x7F) + 1;
        size.is_signed = (data[at + 40] & 0x80) != 0;
        return size;
    }
    return std::nullopt;
}
