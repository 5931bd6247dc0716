/*
 * Turns one 8-bit frame at a time into packed RGB bytes, reusing buffers that the renderer's
 * constructor allocates. The installed services are shared by all renderers and looked up at each
 * rendering: an empty one means grey pixels, a single image, or two images stacked. A caller must
 * see ok() return true before calling render(), which writes to the buffers without checking them,
 * and must use up rgb() before the next render() overwrites it.
 */
#include "files/frame_pictures.h"

#include <algorithm>
#include <new>

#include "resources/image_handle.h"

namespace {

// The order is that of the picture filters in export_wildcard, because the filter index picks the
// entry: filter 3 less first_picture_filter gives entry 2, JPEG.
constexpr std::array<picture_format, 4> picture_formats{{
    {"Windows bitmap", "*.bmp", "bmp", picture_type::bmp},
    {"PNG file", "*.png", "png", picture_type::png},
    {"JPEG file", "*.jpeg", "jpeg", picture_type::jpeg},
    {"TIFF file", "*.tiff", "tiff", picture_type::tiff},
}};

frame_picture_services& services()
{
    static frame_picture_services installed;
    return installed;
}

void map_grey(const std::uint8_t* image, std::size_t pixels, std::uint8_t* rgb)
{
    for (std::size_t i = 0; i < pixels; ++i)
        std::fill_n(rgb + 3 * i, 3, image[i]);
}

void map_through_colour_map(const std::uint8_t* image, std::size_t pixels, std::uint8_t* rgb)
{
    if (services().map_to_rgb)
        services().map_to_rgb(image, pixels, rgb);
    else
        map_grey(image, pixels, rgb);
}

std::unique_ptr<std::uint8_t[]> try_allocate(std::size_t bytes)
{
    // Gives null instead of throwing when memory is short, which is what ok() relies on; the bytes
    // start uninitialised.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// Copies rows of two RGB images of width x height into one picture of 2 width x height.
void place_side_by_side(const std::uint8_t* left, const std::uint8_t* right, long width, long height,
                        std::uint8_t* picture)
{
    const auto row = static_cast<std::size_t>(3 * width);
    for (long y = 0; y < height; ++y) {
        // A picture row is two input rows long. With width 2, `row` is 6 bytes, so for y = 1 the
        // left row lands at byte 12 and the right one at 18.
        std::copy_n(left + y * row, row, picture + 2 * y * row);
        std::copy_n(right + y * row, row, picture + (2 * y + 1) * row);
    }
}

} // namespace

const picture_format& picture_format_of_filter(int filter_index)
{
    // Index 0, the data-set filter, wraps to a huge position here, and at() throws
    // std::out_of_range.
    return picture_formats.at(static_cast<std::size_t>(filter_index - first_picture_filter));
}

void install_frame_picture_services(frame_picture_services installed)
{
    services() = std::move(installed);
}

frame_picture_renderer::frame_picture_renderer(long width, long height, bool dual)
    : width_(width), height_(height), dual_(dual)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (dual) {
        second_ = try_allocate(pixels);
        first_rgb_ = try_allocate(3 * pixels);
        second_rgb_ = try_allocate(3 * pixels);
        // Returning before rgb_ is allocated leaves it null, so ok() answers for all four buffers.
        if (!second_ || !first_rgb_ || !second_rgb_)
            return;
    }
    rgb_ = try_allocate((dual ? 6 : 3) * pixels);
}

picture_size frame_picture_renderer::render(const image_handle& frame)
{
    const std::uint8_t* image = frame.image();
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // An image shorter than width x height counts as none, which keeps the mapping from reading
    // past its end.
    if (!image || frame.image_size() < static_cast<std::int64_t>(pixels))
        return {};
    if (dual_ && services().second_rf_rendering)
        return render_dual(frame, image);
    map_through_colour_map(image, pixels, rgb_.get());
    return {width_, height_};
}

picture_size frame_picture_renderer::render_dual(const image_handle& frame, const std::uint8_t* first)
{
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // Without a second rendering, its half of the picture turns black and the picture size stays
    // the same.
    if (!services().second_rf_rendering(frame, second_.get()))
        std::fill_n(second_.get(), pixels, std::uint8_t{0});
    if (services().dual_side_by_side && services().dual_side_by_side()) {
        map_through_colour_map(first, pixels, first_rgb_.get());
        map_grey(second_.get(), pixels, second_rgb_.get());
        place_side_by_side(first_rgb_.get(), second_rgb_.get(), width_, height_, rgb_.get());
        return {2 * width_, height_};
    }
    map_through_colour_map(first, pixels, rgb_.get());
    // Rows run top down, so the lower image simply starts after the 3 * pixels bytes of the upper
    // one.
    map_grey(second_.get(), pixels, rgb_.get() + 3 * pixels);
    return {width_, 2 * height_};
}
