#pragma once
// Copies of the Terason scanner's frames into the program's frame layout: the cropped
// B-mode image (the scanner stores rows bottom-up) and the RF frame stitched from the
// bands of its focal zones. Reads stay inside the blocks the receiver handed out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "acquisition/terason_remap.h"

// Fills out (frame_width x frame_height) from the scanner image source_width x
// source_height at (xpos, ypos), through `table` (null: bytes copied); zeros elsewhere.
// False, with nothing written, when `out` is smaller than the frame or a size is negative.
bool copy_terason_image(std::span<const std::byte> source, std::int32_t source_width, std::int32_t source_height,
                        std::int32_t xpos, std::int32_t ypos, std::int32_t frame_width, std::int32_t frame_height,
                        const terason_remap_table* table, std::span<std::uint8_t> out);

// One focal zone as the receiver reports it.
struct terason_zone {
    std::int16_t samples = 0;
    double sample_spacing = 0.0;
    double focal_depth = 0.0;
};

// The output samples [start, end) that a zone fills.
struct terason_band {
    std::int16_t start = 0;
    std::int16_t end = 0;
};

// The focal position of a zone in samples (0 when the spacing is not positive).
std::int16_t terason_focal_position(const terason_zone& zone);

// Bands of the zones, by the scanner's zone numbers: ordered by focal position, split
// half-way between neighbouring focal positions, the last ending at `scanner_samples`,
// then fitted to `rf_samples` output samples and to the scanner samples after `sample_offset`.
std::vector<terason_band> terason_zone_bands(const std::vector<terason_zone>& zones, std::int32_t scanner_samples,
                                             std::int32_t rf_samples, std::int32_t sample_offset);

struct terason_rf_layout {
    std::int32_t zones_reported = 0;   // Z as the receiver gave it
    std::int32_t vectors = 0;          // V per zone, after halving a doubled count
    std::int32_t step = 1;             // 2 when the scanner sends twice the defined vectors
    std::int32_t vector_offset = 0;    // RES_RF_VECTOR_OFFSET
    std::int32_t sample_offset = 0;    // RES_RF_SAMPLE_OFFSET
    std::int32_t rf_vectors = 0;       // RES_RF_VECTORS
    std::int32_t rf_samples = 0;       // RES_RF_SAMPLES
    std::int32_t scanner_samples = 0;  // n
};

// The samples of scanner vector (a, b), bounded by what the receiver reported; empty when
// it gave no address.
using terason_vector_source = std::function<std::span<const std::int16_t>(std::int16_t a, std::int16_t b)>;

// Fills out (rf_vectors x rf_samples) vector after vector from the zones' bands.
void stitch_terason_rf(const terason_rf_layout& layout, const std::vector<terason_band>& bands,
                       const terason_vector_source& vector_at, std::int16_t* out);
