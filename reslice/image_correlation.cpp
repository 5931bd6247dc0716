/*
 * Sets up a correction job and answers questions about its results. The constructor copies the
 * calibration and scales, so the whole job uses one set of values even if the resources change
 * meanwhile. The queries look a frame up among the finished records and fall back to the frame
 * buffer when it has none. Once the job is invalid no record is found any more, so poses and
 * images come out as recorded.
 */
#include "reslice/image_correlation.h"

#include "reslice/corrected_rows.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The smallest accepted height: 39 rows are refused, 40 are taken.
constexpr long lowest_correctable_height = 40;

bool any_frame_holds_16bit_samples()
{
    // Empty handles are skipped, so a frame without an image does not count.
    return std::any_of(frame_buffer->images.begin(), frame_buffer->images.end(),
                       [](const image_handle& image) { return image && image.data16() != nullptr; });
}

} // namespace

// The checks run in order and the first that fails gives the reason. Construction completes either
// way, so the caller must look at `valid` before feeding frames.
image_correlation::image_correlation(bool show_progress, bool correct_pressure_too)
    : cal_x(res->xtrans->read()), cal_y(res->ytrans->read()), cal_z(res->ztrans->read()),
      cal_azimuth(res->azimuth->read()), cal_elevation(res->elevation->read()), cal_roll(res->roll->read()),
      y_scale(res->yscale->read()), x_scale(res->xscale->read()),
      calibration(mtx_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll)),
      inverse_calibration(mtx_inverse_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll)),
      correct_pressure(correct_pressure_too), asks_user_(show_progress)
{
    const long height = res->buf_height->read();
    if (height < lowest_correctable_height)
        invalidate(wxString::Format("Images of %ld rows are too small to correct: at least %ld are needed.", height,
                                    lowest_correctable_height));
    else if (!res->pos_rec->read())
        invalidate("The data set has no positions to correct.");
    else if (!(x_scale > 0) || !(y_scale > 0) || !std::isfinite(x_scale) || !std::isfinite(y_scale))
        invalidate("The image scales are not set: the positions cannot be corrected.");
    else if (correct_pressure && any_frame_holds_16bit_samples()) {
        // Their display images are derived again from the samples, which would undo the correction.
        invalidate("Probe pressure cannot be corrected in frames holding 16-bit samples.");
        wxLogWarning("%s", failure_);
    }
    // One zero per image row; a negative height gives an empty vector instead of a huge size.
    if (correct_pressure)
        deformation.assign(static_cast<std::size_t>(std::max<long>(0, height)), 0.0f);
    if (show_progress) {
        const wxString title = correct_pressure ? "Correcting positions and probe pressure from image data"
                                                : "Correcting positions from image data";
        const long frames = res->buf_frames->read();
        progress = installed_reslice_services().open_progress(
            title, wxString::Format("Currently correcting frame 0 of %li.", frames), static_cast<int>(frames));
    }
}

void image_correlation::invalidate(const wxString& reason)
{
    // The first reason is kept, since later ones are often only its consequences; they are still
    // logged.
    if (valid)
        failure_ = reason;
    valid = false;
    wxLogVerbose("Correction dropped: %s", reason);
}

// The records own their row shifts and image references, the job its progress window: all go
// with the members.
image_correlation::~image_correlation() = default;

// A linear search, so asking for every frame in turn costs frames times records.
int image_correlation::finished_index(std::int32_t frame) const
{
    if (!valid)
        return -1;
    for (std::size_t i = 0; i < finished_records.size(); ++i)
        if (finished_records[i].frame == frame)
            return static_cast<int>(i);
    return -1;
}

pose_handle image_correlation::corrected_pose(std::int32_t frame) const
{
    const int index = finished_index(frame);
    // The pose is copied into a handle of its own, so it stays usable after the job and its
    // records are deleted.
    if (index >= 0)
        return make_pose_handle(std::make_unique<pose_t>(finished_records[index].corrected_pose));
    const pose_handle recorded = frame_buffer->positioncp(frame);
    if (!recorded)
        return {};
    return make_pose_handle(std::make_unique<pose_t>(*recorded.pose()));
}

// Fills `out` completely in each case: black when the image is missing or too small, a plain copy
// when the frame has no row shifts, otherwise the shifted rows. `out` must hold width x height
// bytes.
void image_correlation::corrected_image(std::int32_t frame, std::uint8_t* out) const
{
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    // The handle stays in scope to the end because `pixels` points into the image it holds.
    const image_handle image = frame_buffer->imagecp(frame);
    const std::uint8_t* pixels = image ? image.image() : nullptr;
    // An image smaller than the frame size (a damaged record) is not read past its end.
    if (pixels == nullptr || std::int64_t(image.image_size()) < std::int64_t(width) * height) {
        std::memset(out, 0, std::size_t(width) * height);
        return;
    }
    const int index = finished_index(frame);
    // Null for a frame without a finished record, and also for records of a positions-only job,
    // which carry no shifts.
    const float* shifts = index >= 0 ? finished_records[index].row_shifts.get() : nullptr;
    if (shifts == nullptr) {
        std::memcpy(out, pixels, std::size_t(width) * height);
        return;
    }
    shift_rows(pixels, width, height, shifts, res->buf_doppler->read(), out);
}
