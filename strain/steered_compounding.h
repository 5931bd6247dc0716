// Spatial compounding of a steered linear probe's frame: each steering angle in use is
// converted on its own, laid down along its slanted beams and the contributions averaged per
// pixel; in strain display, opposite angles are paired into axial or lateral strain.
#pragma once

#include <cstdint>

namespace rf_utility {

// Whether steering angle `index` (0..14) takes part; all do at start. Indices outside 0..15
// are never included.
bool angle_included(int index);
void set_angle_included(int index, bool included);

// Converts the frame (RES_RF_VECTORS vectors of RES_RF_SAMPLES samples, the angles interleaved
// RES_RF_FOCII vectors to a lateral position) into the RES_BUF_WIDTH x RES_BUF_HEIGHT image;
// `bscan_only` false follows RES_RF_DISPLAY (3: strain). The caller has checked the sizes and
// the sampling-rate block.
void filter_sweep_rf(const std::int16_t* rf, std::uint8_t* image, bool bscan_only);

}  // namespace rf_utility
