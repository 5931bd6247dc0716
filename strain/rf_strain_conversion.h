// The display image of an RF frame while the RF display shows strain: the frame's strain
// picture against its reference, scan-converted onto the frame's 8-bit display image.
#pragma once

#include "strain/elastography.h"
#include "strain/strain_scan_conversion.h"

#include <cstdint>
#include <memory>
#include <vector>

// The region of the frame that strain is computed for: the selected RF window when one is
// selected, else the whole frame; rows and vectors of the picture it is painted into.
struct strain_region {
    int samples = 0, vectors = 0, rows = 0;      // of the region
    int first_sample = 0, first_vector = 0, first_row = 0;
    int full_vectors = 0, full_rows = 0;         // of the picture
    float samples_per_row = 0;
    bool windowed = false;
};

// Nothing to compute (no region) when the probe has no sampling-rate block selected.
bool current_strain_region(const strain_scan_geometry& g, strain_region& region);

// The strain pipeline the strain display computes its pictures with: the 2-D elastogram unless
// replaced, as a test does to see what the display asks of it.
using strain_picture_pipeline = decltype(&elastography::generate_elastogram);
strain_picture_pipeline& strain_display_pipeline();

// The 2-D strain of the frame with these samples as a full_vectors x full_rows picture of
// palette indices (255 where none can be made). False when the pipeline made none.
bool frame_strain_picture(const std::int16_t* rf, const strain_region& region, std::vector<std::uint16_t>& picture);

// The frame's strain picture scan-converted into its display image of `image_size` bytes (the
// RF conversion's strain mode); an image of another size than the display's is left alone.
void convert_strain_frame(const std::int16_t* rf, std::uint8_t* image, std::int32_t image_size);
