#pragma once
// Masking recorded data: after a Yes, every pixel of every recorded frame's display image
// that lies outside the region outlined in the review view becomes 0. The region is the
// review view's mask contours, or the contour being drawn when those are empty.
#include "views/review_gestures.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

// The question and the progress the masking shows; the review view answers with dialogs.
class mask_dialogs {
public:
    virtual ~mask_dialogs() = default;
    // The modal question, caption "Mask data": true for Yes.
    virtual bool confirm(const wxString& text) = 0;
    virtual void begin_progress(const wxString& message, int range) = 0;
    virtual void update_progress(int value, const wxString& message) = 0;
    virtual void end_progress() = 0;
};

// A rasterised region: the grid over its bounds (width x height cells), inside at least 1.
struct mask_region {
    const std::vector<std::int16_t>& grid;
    int x0, y0, width, height;

    bool contains(int i, int j) const;
};

// Blanks the pixels of one display image outside the region; inside zeros become 1 when
// `fill_inside_zeros`, so that they still count as data.
void mask_image(std::uint8_t* image, int width, int height, const mask_region& region, bool fill_inside_zeros);

// The whole routine: the region, its raster shown through `refresh` while the question is
// open, the question, and on Yes every frame masked under progress. Without a region it ends
// at once, asking nothing. The region is used up either way.
void mask_recorded_data(review_gestures& gestures, mask_dialogs& dialogs, const std::function<void()>& refresh);
