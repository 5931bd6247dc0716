#pragma once
// The segmentation objects (RES_OBJECT): an array of 201 records owned by the resource
// record. Records 0 to 199 are the Draw page's objects, record 200 the fitted shape
// model's. Each holds its contours filed by frame.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr int object_record_count = 201;
inline constexpr int shape_model_object = 200;

// One outline in a frame, in image pixels.
struct contour {
    std::vector<std::array<double, 2>> vertices;
    bool closed = false;
};

// The contours of one object in one frame.
struct frame_contours {
    std::int32_t frame = -1;  // -1: a free entry
    std::vector<contour> contours;
};

struct object_colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

struct contour_object {
    std::vector<frame_contours> frames;  // increasing frame order, at most one entry per frame
    wxString name;                       // "Object %i", given at start-up
    std::optional<object_colour> colour; // unset until start-up gives the default colour
    double opacity = 1.0;
    bool visible = true;

    // Back to an empty object: every contour of every frame released, the frame list
    // emptied, opacity 1.0 and visible; name and colour stay.
    void reset_to_empty();
};
