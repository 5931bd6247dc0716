#pragma once
// The status-line read-outs of the Drag tool: the value under the pointer of an 8-bit image
// (grey level or strain) and of 16-bit data (Hounsfield units, bone density or the binary
// map's thresholds), from the current display settings.
#include "resources/image_handle.h"
#include "views/review_gestures.h"

#include <wx/string.h>

#include <optional>

// The pixel a read-out reads: the image point rounded to the nearest pixel.
struct readout_pixel {
    int x = 0, y = 0;
};
readout_pixel readout_pixel_of(const image_point& point);

// The read-out of the shown image of the given size; nothing when the pixel lies outside it
// or the image has no 8-bit picture.
std::optional<wxString> pixel_readout(const image_handle& shown, int width, int height, const image_point& point);
// The read-out of the shown frame's 16-bit samples; nothing outside the image or without them.
std::optional<wxString> hounsfield_readout(const image_handle& shown, int width, int height, const image_point& point);
// The text for a strain scale position s (0..1, or -1 off the scale) at a pixel.
wxString strain_readout(double scale_position, readout_pixel pixel);
// The text for a 16-bit sample at a pixel.
wxString hounsfield_text(unsigned sample, readout_pixel pixel);
