// The RF-to-image conversion: one frame of RF echo samples into its 8-bit display image as a
// B-scan (envelope, log compression), a phase image or a strain image, through the current
// probe definition and the RF display settings. Frames of a steered linear probe go through
// the steered compounding. The persistence history is kept between calls (GUI thread only).
#pragma once

#include <cstdint>
#include <memory>

namespace rf_utility {

// The frame image's own conversion: allocates the image when the slot is empty, returns at
// once when `stamp` equals the RES_RF_REDRAW count, else converts and takes that count.
// `bscan_only` converts as a B-scan whatever RES_RF_DISPLAY says.
void filter_rf(const std::int16_t* rf, std::int32_t rf_size, std::unique_ptr<std::uint8_t[]>& image,
               std::int32_t& image_size, std::int32_t& stamp, bool bscan_only);

// Converts into a buffer of the caller's, whatever was there.
void filter_rf_into(const std::int16_t* rf, std::int32_t rf_size, std::uint8_t* image, std::int32_t image_size,
                    bool bscan_only);

// The probe's complex filter pair RES_RF_FILTER (filter 1 for compounding) over a window of
// the frame as the current probe and RF settings lay it out (a steered probe's vectors are
// RES_RF_FOCII apart); see the block form in rf_complex_filter.h. False without a usable
// sampling-rate block.
bool complex_filter_rf(const std::int16_t* rf, std::int16_t* out, int step, int first_vector, int first_sample,
                       int vector_count, int sample_count);

// The history's weight out of 256 for RES_RF_PERSIST frames: it decays to 5 % over them.
int persistence_history_weight(long persist);

// Frees the persistence history (with the probe definition, and at exit).
void free_persistence_history();

}  // namespace rf_utility
