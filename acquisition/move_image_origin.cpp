/*
 * Scales the pixel's distance from the current crop position, carries it through the calibration
 * pose and stores the result as the new translation.
 */
#include "acquisition/move_image_origin.h"

#include "resources/mtx.h"
#include "resources/resource_record.h"

void move_image_origin(std::int32_t x, std::int32_t y)
{
    // Needs the old crop position, so it comes before the writes below: x 120, crop 100 and scale
    // 0.05 give 1.0.
    const double dx = x < 0 ? 0.0 : (x - res->vid_xpos->read()) * res->xscale->read();
    const double dy = y < 0 ? 0.0 : (y - res->vid_ypos->read()) * res->yscale->read();
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    const point3 origin = mtx_transform_point(calibration, point3{dx, dy, 0.0});
    res->xtrans->write_no_changeprocs(origin.x);
    res->ytrans->write_no_changeprocs(origin.y);
    res->ztrans->write_no_changeprocs(origin.z);
    if (x >= 0)
        res->vid_xpos->write_no_changeprocs(x);
    if (y >= 0)
        res->vid_ypos->write_no_changeprocs(y);
    base_res_t::make_pending_writes_happen();
}
