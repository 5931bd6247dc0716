/*
 * Blanks the pixels outside a drawn region in the recorded frames, once the user agrees.
 * mask_recorded_data turns the gesture's contours into a grid, asks, and has mask_every_frame run
 * mask_image over the frame buffer. The grid holds one cell per pixel, offset by the region's
 * origin, and a cell of 1 or more counts as inside. The contours and raster are cleared at the end
 * whatever the answer.
 */
#include "views/recorded_data_mask.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cstring>

namespace {

wxString question_text()
{
    if (res->buf_dicom->read())
        return "Mask all recorded data using displayed region?\n\nThis will temporarily delete all data outside "
               "this mask.\nHowever the saved data will not be affected.";
    return "Mask all recorded data using displayed region?\n\nThis will permanently delete all data outside this "
           "mask.";
}

void mask_every_frame(const mask_region& region, mask_dialogs& dialogs)
{
    const long count = static_cast<long>(res->buf_frames->read());
    const long frames = std::min<long>(count, static_cast<long>(frame_buffer->images.size()));
    const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
    // Filling turns zeros inside the region into 1, so that zero is left to mean masked out. With
    // a nonzero masked_data count outside DICOM, zeros stay as they are, and pixels blanked by an
    // earlier mask are not revived.
    const bool fill = res->buf_dicom->read() || res->masked_data->read() == 0;
    dialogs.begin_progress(wxString::Format("Currently masking frame 0 of %li.", count), static_cast<int>(count));
    for (long i = 0; i < frames; ++i) {
        const image_handle frame = frame_buffer->images[static_cast<std::size_t>(i)];
        // image() brings an RF or 16-bit frame's display image up to date first.
        std::uint8_t* image = frame.image();
        // Frames without an image, or with one smaller than the buffer's dimensions, are left
        // untouched but still advance the progress.
        if (image && width > 0 && height > 0 && frame.image_size() >= width * height)
            mask_image(image, width, height, region, fill);
        dialogs.update_progress(static_cast<int>(i),
                                wxString::Format("Currently masking frame %i of %li.", static_cast<int>(i), count));
    }
}

} // namespace

bool mask_region::contains(int i, int j) const
{
    const int gx = i - x0, gy = j - y0;
    if (gx < 0 || gy < 0 || gx >= width || gy >= height)
        return false;
    // Cells run row by row. With x0 = 10, y0 = 20 and width 8, pixel (13, 22) has gx = 3 and gy =
    // 2, hence cell 19.
    const auto cell = static_cast<std::size_t>(gx) + static_cast<std::size_t>(gy) * width;
    return cell < grid.size() && grid[cell] >= 1;
}

void mask_image(std::uint8_t* image, int width, int height, const mask_region& region, bool fill_inside_zeros)
{
    // Whole rows and the columns either side of the region are cleared in one go; only the
    // span the grid covers is looked at pixel by pixel.
    const int left = std::clamp(region.x0, 0, width);
    // Clamping from left upwards keeps the span from turning negative. In a 100-pixel row, x0 =
    // -10 and width 30 give 0 to 20, while x0 = 120 gives 100 to 100, and the whole row is
    // cleared.
    const int right = std::clamp(region.x0 + region.width, left, width);
    for (int j = 0; j < height; ++j) {
        std::uint8_t* row = image + static_cast<std::size_t>(j) * width;
        const int gy = j - region.y0;
        if (gy < 0 || gy >= region.height) {
            std::memset(row, 0, static_cast<std::size_t>(width));
            continue;
        }
        std::memset(row, 0, static_cast<std::size_t>(left));
        std::memset(row + right, 0, static_cast<std::size_t>(width - right));
        // Shifted by x0 so that the image column indexes the grid directly: with x0 = 5, cells[5]
        // is the first cell of the row. The grid must hold width times height cells, as nothing
        // here checks it.
        const std::int16_t* cells = region.grid.data() + static_cast<std::size_t>(gy) * region.width - region.x0;
        for (int i = left; i < right; ++i) {
            if (cells[i] < 1)
                row[i] = 0;
            else if (row[i] == 0 && fill_inside_zeros)
                row[i] = 1;
        }
    }
}

void mask_recorded_data(review_gestures& gestures, mask_dialogs& dialogs, const std::function<void()>& refresh)
{
    frame_contours& region = gestures.mask_contours;
    // Contours already collected take precedence; the working contour is a fallback for when there
    // are none.
    if (region.contours.empty()) {
        region.clear();
        region.frame = static_cast<std::int32_t>(res->buf_current_frame->read());
        if (gestures.working_contour)
            region.contours.push_back(*gestures.working_contour);
    }
    gestures.mask_raster = region.rasterise(1, false);
    const bool whole = !gestures.mask_raster.empty() &&
                       gestures.mask_raster.size() == static_cast<std::size_t>(region.grid_width) * region.grid_height;
    // Without a closed region a Yes would blank every frame: end without asking.
    if (whole && frame_buffer) {
        if (refresh)
            refresh();
        if (dialogs.confirm(question_text())) {
            mask_every_frame({gestures.mask_raster, region.grid_x0, region.grid_y0, region.grid_width,
                              region.grid_height},
                             dialogs);
            if (!res->buf_dicom->read())
                res->bin_im_filename->write(res->bin_im_filename->read());
            // Raised after the masking, because mask_every_frame reads the old count to decide
            // about filling.
            res->masked_data->write(res->masked_data->read() + 1);
            base_res_t::make_pending_writes_happen();
            dialogs.end_progress();
        }
    }
    gestures.mask_raster.clear();
    region.clear();
}
