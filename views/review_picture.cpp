/*
 * Turns the shown image into pixel blocks with raster positions for the caller to draw, or hands
 * the picture to a live source instead. Compose checks the buffers, tries the injection, then
 * refreshes the origin and takes either the plain path or the RF path. The RF path can blend the
 * B-scan under the image, show the two as a pair split by the scroll position, or do both. Display
 * settings are read from the shared resource record on each call, so a change takes effect at the
 * next compose.
 */
#include "views/review_picture.h"

#include "acquisition/image_source_type.h"
#include "resources/resource_record.h"
#include "views/globcmap.h"
#include "views/review_state.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double raster_x = 0.1;

bool rf_picture_wanted(const review_state& state)
{
    // The B-scan buffer has a use only in the dual display or when the image is partly
    // transparent; otherwise the plain path serves.
    return res->buf_rf->read() && res->rf_display->read() > 1 && !state.bscan_buffer.empty() &&
           (res->rf_dual_display->read() || res->bscan_opacity->read() < 1.0);
}

bool is_sonix_rf_source(std::int32_t type)
{
    return type == image_source_ultrasonix_rf || type == image_source_ultrasonixp_rf ||
           type == image_source_ultrasonixt_rf;
}

bool picture_injected(const review_state& state)
{
    const live_source_link& link = installed_live_source_link();
    // Both hooks are tested before source_type is called, so a link that is not filled in simply
    // means no injection.
    return state.review_display_mode != review_recorded && res->buf_rf->read() && res->ultrasonix_inject->read() &&
           link.source_type && link.inject_image && is_sonix_rf_source(link.source_type());
}

} // namespace

live_source_link& installed_live_source_link()
{
    // The one link of the program, created at the first call and returned by reference so that its
    // hooks can be set through it.
    static live_source_link link;
    return link;
}

// The placements point into the frame's pixel buffer and this object's B-scan buffer rather than
// owning pixels, so they must be drawn before the next compose overwrites them.
std::vector<picture_placement> review_picture::compose(review_state& state, const globcmap_t& cmap)
{
    view_frame& frame = state.frame;
    const std::uint8_t* image = state.shown_image.image();
    // Widened before multiplying so that a large image cannot overflow int in the size checks.
    const long long pixels = static_cast<long long>(frame.image_width) * frame.image_height;
    if (!state.have_image || !image || frame.pixel_buffer.empty() || state.shown_image.image_size() < pixels)
        return {};
    if (picture_injected(state)) {
        inject_picture(state, cmap);
        // An empty list tells the caller there is nothing to draw, here because the picture went
        // to the live source.
        return {};
    }
    // Must come before either path, since both read origin_x and origin_y from the state.
    state.update_origin();
    const bool inverted = res->invert_bscan->read();
    // The sign carries the vertical direction to the resampler: negative for the normal display,
    // positive for the inverted one.
    const float zoom_y_signed = static_cast<float>(inverted ? frame.zoom_y : -frame.zoom_y);
    // A B-scan buffer smaller than the image falls through to the plain picture, so the RF path
    // can rely on its size without checking again.
    if (rf_picture_wanted(state) && static_cast<long long>(state.bscan_buffer.size()) >= pixels)
        return compose_rf(state, cmap, zoom_y_signed);
    cmap.zoom_image_rgba(image, frame.image_width, frame.image_height, frame.pixel_buffer.data(),
                         frame.viewport_width, frame.viewport_height, state.origin_x, state.origin_y,
                         static_cast<float>(frame.zoom_x), zoom_y_signed, review_state::holes_mode(), false, 1.0,
                         nullptr, &frame.resampler_work);
    return {{raster_x, frame.raster_y(), frame.viewport_width, frame.viewport_height, frame.pixel_buffer.data()}};
}

void review_picture::inject_picture(const review_state& state, const globcmap_t& cmap)
{
    const int width = state.frame.image_width, height = state.frame.image_height;
    injected_pixels.resize(static_cast<std::size_t>(width) * height * 3);
    const double opacity = res->bscan_opacity->read();
    // The picture is injected at image size, without zoom or scroll. At full opacity, or with too
    // small a B-scan buffer, the image is mapped alone.
    const bool underlay = opacity != 1.0 && state.bscan_buffer.size() >= static_cast<std::size_t>(width) * height;
    if (underlay)
        cmap.blend_with_underlay(state.shown_image.image(), width, height, injected_pixels.data(), width, height, 0, 0,
                                 opacity, state.bscan_buffer.data());
    else
        cmap.map_image_rgb(state.shown_image.image(), width, height, injected_pixels.data(), width, height, 0, 0,
                           false);
    installed_live_source_link().inject_image(injected_pixels.data(), width, height);
}

std::vector<picture_placement> review_picture::compose_rf(review_state& state, const globcmap_t& cmap,
                                                          float zoom_y_signed)
{
    view_frame& frame = state.frame;
    const double opacity = res->bscan_opacity->read();
    // A null underlay leaves the first picture unblended; the B-scan can then appear only as the
    // second picture of the dual display.
    const std::uint8_t* underlay = opacity != 1.0 ? state.bscan_buffer.data() : nullptr;
    const bool dual = res->rf_dual_display->read();
    const bool inverted = res->invert_bscan->read();
    const float zoom_x = static_cast<float>(frame.zoom_x);
    const float first_x = std::trunc(state.origin_x);
    const float first_y = std::trunc(state.origin_y);

    picture_placement first{raster_x, frame.raster_y(), frame.viewport_width, frame.viewport_height,
                            frame.pixel_buffer.data()};
    picture_placement second = first;
    float second_origin_x = state.origin_x, second_origin_y = state.origin_y;
    if (dual && frame.side_by_side) {
        // The zoomed width spans both pictures, so each has half. With a zoomed width of 1000,
        // scroll 200 and a client and viewport width of 800, the first shows (1000 - 400) / 2 =
        // 300 columns and the second gets the remaining 500, starting 300 further right. From
        // scroll 500 on, the first has no width.
        first.width = 2 * frame.scroll_x >= frame.zoomed_width
                          ? 0
                          : std::min((frame.zoomed_width - 2 * frame.scroll_x) / 2, frame.viewport_width);
        second.width = std::min(frame.client_width - first.width, frame.viewport_width);
        second.x = raster_x + first.width;
        // While the first picture is still visible the second starts at its own column 0; beyond
        // that, the origin counts on from the end of the first image.
        second_origin_x = std::max(state.origin_x - frame.image_width, 0.0f);
    } else if (dual) {
        // The same split by rows. Raster positions count upwards, so the picture shown on top is
        // the one raised by the other's height.
        first.height = 2 * frame.scroll_y >= frame.zoomed_height
                           ? 0
                           : std::min((frame.zoomed_height - 2 * frame.scroll_y) / 2, frame.viewport_height);
        second.height = std::min(frame.client_height - first.height, frame.viewport_height);
        second_origin_y = std::max(state.origin_y - frame.image_height, 0.0f);
        // The B-scan goes below the RF picture, or above it when the image is inverted.
        (inverted ? second : first).y = frame.raster_y() + (inverted ? first.height : second.height);
    }

    std::vector<picture_placement> placements;
    if (first.width > 0 && first.height > 0) {
        cmap.zoom_image_rgba(state.shown_image.image(), frame.image_width, frame.image_height, frame.pixel_buffer.data(),
                             first.width, first.height, first_x, first_y, zoom_x, zoom_y_signed,
                             review_state::holes_mode(), false, opacity, underlay, &frame.resampler_work);
        placements.push_back(first);
    } else if (dual) {
        second.x = raster_x;
        second.y = frame.raster_y();
    }
    if (dual && second.width > 0 && second.height > 0) {
        // The second picture has its own pixels and work buffer because the first placement still
        // refers to the frame's. The pointer is taken after the resize, which may move the
        // storage.
        bscan_pixels.resize(static_cast<std::size_t>(second.width) * second.height * 3);
        second.pixels = bscan_pixels.data();
        cmap.zoom_image_rgba(state.bscan_buffer.data(), frame.image_width, frame.image_height, bscan_pixels.data(),
                             second.width, second.height, second_origin_x, second_origin_y, zoom_x, zoom_y_signed,
                             false, true, 1.0, nullptr, &bscan_work);
        placements.push_back(second);
    }
    return placements;
}
