#pragma once
// The recording the reslice benchmarks share: 500 frames of 640 x 480 pixels with poses, and
// an engine on an oblique plane through the middle of the sweep.
#include "reslice/reslice_internals.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/reslice/analytic_sweep.h"
#include "views/globcmap.h"

#include <wx/filename.h>

#include <cstdlib>
#include <memory>

namespace reslice_bench {

struct recording {
    recording()
    {
        char pattern[] = "/tmp/qv-bench-reslice-XXXXXX";
        folder = mkdtemp(pattern);
        open_settings_store(folder);
        res = new resource_record;
        frame_buffer = new dynabuf;
        global_cmap = new globcmap_t;
        options.frames = 500;
        options.width = 640;
        options.height = 480;
        options.distinct_images = 25;  // the same speed, a quicker set-up
        // A steady hand: frames 0.05 cm apart tilting by up to 0.1 degree. Tilt widens every
        // frame's slab (its far corners drift apart), so the speed falls as the tilt grows.
        options.jitter_degrees = 0.1;
        load_analytic_sweep(options);
    }

    // An engine on an oblique plane through the middle of the sweep.
    std::unique_ptr<reslice_internals> oblique_engine(bool accurate)
    {
        reslice_info& d = res->reslice->read()[0];
        const mtx T = mtx_multiply(mtx_from_pose_f(analytic_pose(options.frames / 2, options)), analytic_calibration());
        const point3 x{T.m[0][0], T.m[0][1], T.m[0][2]}, y{T.m[1][0], T.m[1][1], T.m[1][2]},
            z{T.m[2][0], T.m[2][1], T.m[2][2]};
        const point3 n = point3_unit(point3_add(point3_add(z, point3_scale(0.8, x)), point3_scale(0.4, y)));
        const point3 centre = mtx_transform_point(T, {6.4, 4.8, 0});
        const point3 up = point3_unit(point3_sub(y, point3_scale(point3_dot(y, n), n)));
        d.normal = to_array(n);
        d.plane_constant = -point3_dot(n, centre);
        d.centre = to_array(centre);
        d.up_point = to_array(point3_add(centre, up));
        d.interpolate = accurate;
        d.placed = true;
        return std::make_unique<reslice_internals>(0, 512, 512);
    }

    ~recording() { wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE); }

    wxString folder;
    analytic_sweep_options options;
};

inline recording& shared_recording()
{
    static recording r;
    return r;
}

} // namespace reslice_bench
