#pragma once
// Grey 8-bit and 16-bit TIFF pages read through libtiff, so that the resolution gives the
// pixel size and 16-bit samples arrive unchanged.
#include <wx/string.h>

#include <cstdint>

struct grey_tiff_facts {
    int width = 0;
    int height = 0;
    int pages = 0;
    int bits = 8;
    double x_cm = 0.01;  // pixel sizes from the resolution tags
    double y_cm = 0.01;
};

enum class grey_tiff_result {
    not_grey_tiff,  // not a TIFF, or one the toolkit reads instead (colour, tiled, other depths)
    failed,         // a grey TIFF whose page could not be read
    read,
};

// The facts of page `page` and the file's page count; with buffers, which must hold the
// page, also reads its samples into `image8` (8 bits) or `samples16`.
grey_tiff_result read_grey_tiff(const wxString& path, int page, std::uint16_t* samples16, std::uint8_t* image8,
                                grey_tiff_facts& facts);
