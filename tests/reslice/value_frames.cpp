/*
 * Builds a recording of flat frames with unrotated poses, then writes the matching data-set
 * resources and makes the pending writes happen once, after the last of them.
 */
#include "tests/reslice/value_frames.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <cstring>
#include <memory>

void load_value_frames(const std::vector<test_frame>& frames, int side, double pixel_cm)
{
    frame_buffer->erase_frames(0, 0);
    for (const test_frame& f : frames) {
        auto image = std::make_unique<std::uint8_t[]>(side * side);
        std::memset(image.get(), f.value, side * side);
        // The 16 RF samples are zero because make_unique value-initialises the array; the grey
        // image is the same as for a plain frame.
        if (f.rf)
            frame_buffer->push_image(
                make_rf_image_handle(std::make_unique<std::int16_t[]>(16), 16, std::move(image), side * side));
        else
            frame_buffer->push_image(make_image_handle(std::move(image), side * side));
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{float(f.x), 0, float(f.z), 0, 0, 0})));
        frame_buffer->push_timestamp(0);
    }
    // The probe calibration is not written here, so the record keeps its own.
    res->buf_width->write_no_changeprocs(side);
    res->buf_height->write_no_changeprocs(side);
    res->xscale->write_no_changeprocs(pixel_cm);
    res->yscale->write_no_changeprocs(pixel_cm);
    res->pos_rec->write_no_changeprocs(true);
    res->buf_frames->write_no_changeprocs(static_cast<long>(frames.size()));
    base_res_t::make_pending_writes_happen();
}
