#include "reslice/image_correlation.h"

#include "reslice/corrected_rows.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cstring>

image_correlation::image_correlation(bool correct_pressure_too)
    : cal_x(res->xtrans->read()), cal_y(res->ytrans->read()), cal_z(res->ztrans->read()),
      cal_azimuth(res->azimuth->read()), cal_elevation(res->elevation->read()), cal_roll(res->roll->read()),
      y_scale(res->yscale->read()), x_scale(res->xscale->read()),
      calibration(mtx_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll)),
      inverse_calibration(mtx_inverse_from_pose(cal_x, cal_y, cal_z, cal_azimuth, cal_elevation, cal_roll)),
      correct_pressure(correct_pressure_too)
{
    if (correct_pressure)
        deformation.assign(static_cast<std::size_t>(std::max<long>(0, res->buf_height->read())), 0.0f);
}

// The records own their row shifts and image references, the job its progress window: all go
// with the members.
image_correlation::~image_correlation() = default;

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
    if (index >= 0)
        return make_pose_handle(std::make_unique<pose_t>(finished_records[index].corrected_pose));
    const pose_handle recorded = frame_buffer->positioncp(frame);
    if (!recorded)
        return {};
    return make_pose_handle(std::make_unique<pose_t>(*recorded.pose()));
}

void image_correlation::corrected_image(std::int32_t frame, std::uint8_t* out) const
{
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    const image_handle image = frame_buffer->imagecp(frame);
    const std::uint8_t* pixels = image ? image.image() : nullptr;
    // An image smaller than the frame size (a damaged record) is not read past its end.
    if (pixels == nullptr || std::int64_t(image.image_size()) < std::int64_t(width) * height) {
        std::memset(out, 0, std::size_t(width) * height);
        return;
    }
    const int index = finished_index(frame);
    const float* shifts = index >= 0 ? finished_records[index].row_shifts.get() : nullptr;
    if (shifts == nullptr) {
        std::memcpy(out, pixels, std::size_t(width) * height);
        return;
    }
    shift_rows(pixels, width, height, shifts, res->buf_doppler->read(), out);
}
