#pragma once
// Sizes of the frames of a data set, as a file header gives them, checked before anything
// is allocated from them: every size positive and bounded, every product taken in 64 bits.
#include <cstdint>
#include <optional>

#include <wx/string.h>

struct frame_geometry {
    bool rf = false;
    long width = 0;       // RES_BUF_WIDTH
    long height = 0;      // RES_BUF_HEIGHT
    long rf_vectors = 0;  // RES_RF_VECTORS
    long rf_samples = 0;  // RES_RF_SAMPLES

    // Largest sizes accepted from a file: far beyond any scanner, small enough that a frame's
    // sample count stays within 32 bits.
    static constexpr long max_image_side = 16384;
    static constexpr long max_rf_vectors = 8192;
    static constexpr long max_rf_samples = 65536;
    static constexpr std::int64_t max_frame_samples = 1 << 28;
    static constexpr long max_frames = 100000000;

    // Samples per frame (RES_FRAME_SIZE), or none after an error naming the bad size.
    std::optional<long> samples_per_frame() const;
    // Bytes of one frame in the binary image file.
    std::int64_t frame_bytes(long samples) const { return rf ? 2 * std::int64_t(samples) : samples; }
};

// One size read from a header (`name` its resource): 1 to `limit`; logs an error otherwise.
bool frame_size_acceptable(const char* name, long value, long limit);

// A frame count read from a header: 0 or more and bounded; logs an error otherwise.
bool frame_count_acceptable(long frames);

// Checks that the image file at `path` holds `frames` frames of `frame_bytes` bytes before
// they are read; logs an error naming the shortfall when it does not.
bool image_file_long_enough(const wxString& path, long frames, std::int64_t frame_bytes);
