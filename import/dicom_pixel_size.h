#pragma once
// Where a DICOM image's pixel size comes from: Pixel Spacing (or the Pixel Measures of an
// enhanced file's functional groups), else Imager Pixel Spacing, else the Sequence of
// Ultrasound Regions, else 0.1 mm is assumed.
#include "import/dicom_header.h"

#include <cstddef>
#include <string>

enum class pixel_size_source { pixel_spacing, pixel_measures, imager_pixel_spacing, ultrasound_region, assumed };

struct dicom_pixel_size {
    double across_mm = 0.1;  // column to column
    double down_mm = 0.1;    // row to row
    pixel_size_source source = pixel_size_source::assumed;
    std::size_t region = 0;          // the region taken (counted from 0) among the file's regions
    std::size_t regions = 0;         // regions in the file
    bool regions_disagree = false;   // another region in centimetres gives another size
    std::size_t other_region = 0;    // the first such region
    bool region_disagrees = false;   // Pixel Spacing is taken, and the first region in centimetres
                                     // (`region`) gives another size
};

// The first region whose both axes are in centimetres gives the size, as GDCM reads the
// size of the first region; regions in other units (seconds, hertz, cm/s) measure no length.
dicom_pixel_size pixel_size_of(const dicom_header& header);

// One line for the data set's header text: the size and where it came from.
std::string pixel_size_note(const dicom_pixel_size& size);

// Why the size cannot be trusted for lengths in every part of the image; empty when it can.
std::string pixel_size_warning(const dicom_pixel_size& size, const dicom_header& header);
