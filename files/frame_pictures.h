#pragma once
// Frames as RGB pictures for the picture exports: the table of picture formats and the
// rendering of one frame through the colour map (RF frames shown as two images become one
// picture holding both).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <wx/string.h>

class image_handle;

enum class picture_type { bmp, png, jpeg, tiff };

struct picture_format {
    const char* filter_text;
    const char* pattern;
    const char* extension;
    picture_type type;
};

// The exports' save-dialog wildcard: a data set, then the four picture formats.
inline constexpr const char* export_wildcard =
    "Quorvane file|*.qv|Windows bitmap|*.bmp|PNG file|*.png|JPEG file|*.jpeg|TIFF file|*.tiff";

// The picture format of save-dialog filter index 1 to 4.
const picture_format& picture_format_of_filter(int filter_index);
inline constexpr int first_picture_filter = 1;
inline constexpr int last_picture_filter = 4;

// What views and RF processing add to the rendering; they install it at start-up. Without
// it, images are shown grey and RF frames as one image.
struct frame_picture_services {
    // Maps `pixels` 8-bit values through the current colour map to RGB triples.
    std::function<void(const std::uint8_t* image, std::size_t pixels, std::uint8_t* rgb)> map_to_rgb;
    // The second RF rendering of an RF frame, into width x height bytes; false when none.
    std::function<bool(const image_handle& frame, std::uint8_t* second)> second_rf_rendering;
    // Whether the review window shows the two RF images side by side (else one above the other).
    std::function<bool()> dual_side_by_side;
};
void install_frame_picture_services(frame_picture_services services);

struct picture_size {
    long width = 0;
    long height = 0;
};

// Renders frames of width x height into RGB buffers allocated once for the whole export.
class frame_picture_renderer {
public:
    // `dual`: RF frames shown as two images (RES_BUF_RF, RES_RF_DUAL_DISPLAY, RES_RF_DISPLAY > 1).
    frame_picture_renderer(long width, long height, bool dual);

    // False when the buffers could not be had (or the size is not positive).
    bool ok() const { return rgb_ != nullptr; }
    // Renders the frame; the size of the picture, or 0 x 0 when the frame has no image.
    picture_size render(const image_handle& frame);
    // The RGB bytes of the last picture rendered (3 per pixel, rows top down).
    std::uint8_t* rgb() const { return rgb_.get(); }

private:
    picture_size render_dual(const image_handle& frame, const std::uint8_t* first);

    long width_;
    long height_;
    bool dual_;
    std::unique_ptr<std::uint8_t[]> rgb_;
    std::unique_ptr<std::uint8_t[]> second_;      // dual display: the second rendering
    std::unique_ptr<std::uint8_t[]> first_rgb_;   // dual display side by side: the halves
    std::unique_ptr<std::uint8_t[]> second_rgb_;
};
