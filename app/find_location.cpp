// Find location: shows a point of the recorded data. The frame whose image plane passes nearest
// to the point becomes the current frame, the views mark its pixel, and the Ortho planes (or
// the Spine plane, when the Spine view is shown) are laid through the point.
#include "app/main_frame.h"

#include "app/program_parts.h"
#include "reslice/reslice_info.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"

#include <wx/log.h>
#include <wx/notebook.h>

#include <cmath>

namespace {

// Indices into the array behind res->reslice; FindLocation picks the planes to lay with them, so
// they must agree with that array's layout.
constexpr int ortho_right = 1;
constexpr int ortho_left = 2;
constexpr int spine_plane = 4;
// Page positions in view_notebook, compared with GetSelection(): moving a page there means
// changing the number here.
constexpr int ortho_view = 1;
constexpr int spine_view = 8;

// reslice_info keeps its vectors as arrays while the geometry works on point3; this and to_array
// convert between the two.
point3 to_point(const std::array<double, 3>& a)
{
    return {a[0], a[1], a[2]};
}

std::array<double, 3> to_array(const point3& p)
{
    return {p.x, p.y, p.z};
}

// Result of the search. An index of -1 means that no frame had a pose, and the other fields then
// mean nothing.
struct nearest_frame {
    int index = -1;
    double distance = 0.0;
    int pixel_x = 0;
    int pixel_y = 0;
};

// A pixel coordinate from a position in centimetres, truncated toward zero; 0 without a scale.
int pixel_of(double position, double scale)
{
    // With a scale of 0.4, position 1.0 gives 2.5 and so pixel 2, and -1.0 gives -2. The finite
    // test matters because converting infinity or NaN to int is undefined.
    if (scale == 0.0 || !std::isfinite(position / scale))
        return 0;
    return static_cast<int>(position / scale);
}

// Takes the location into each frame's image coordinates, where the plane is z = 0 and |z| is the
// distance. The plane counts as unbounded, so the pixel found may lie outside the image, even at
// negative coordinates.
nearest_frame find_nearest_frame(const point3& location, const mtx& sensor_to_image, int frames)
{
    nearest_frame best;
    const double x_scale = res->xscale->read();
    const double y_scale = res->yscale->read();
    for (int i = 0; i < frames; ++i) {
        const pose_handle pose = frame_buffer->positioncp(i);
        if (!pose)
            continue;  // a frame without a pose has no plane to measure against
        // Read from right to left: the inverse pose takes world to sensor, then the calibration
        // takes sensor to image.
        const mtx world_to_image = mtx_multiply(sensor_to_image, mtx_inverse_from_pose_f(*pose.pose()));
        const point3 q = mtx_transform_point(world_to_image, location);
        const double distance = std::fabs(q.z);
        // The first frame with a pose is taken at whatever distance. After that only a strictly
        // smaller one wins, so distances 3, 1, 1 choose the second frame.
        if (best.index < 0 || distance < best.distance) {
            best.index = i;
            best.distance = distance;
            best.pixel_x = pixel_of(q.x, x_scale);
            best.pixel_y = pixel_of(q.y, y_scale);
        }
    }
    return best;
}

// Lays a plane through the location and centres it there. The normal must have unit length, and up
// is a point one step from the centre, not a direction.
void place_plane(reslice_info& plane, const point3& normal, const point3& location, const point3& up, int width,
                 int height)
{
    plane.normal = to_array(normal);
    // Points p of the plane satisfy normal·p + constant = 0: normal (0,0,1) through (1,2,5) gives
    // -5.
    plane.plane_constant = -point3_dot(normal, location);
    plane.centre = to_array(location);
    plane.up_point = to_array(up);
    plane.width = width;
    plane.height = height;
    plane.placed = true;
}

// Moves the plane along its own normal until it passes through the location.
void move_plane_through(reslice_info& plane, const point3& location)
{
    const point3 normal = to_point(plane.normal);
    const point3 centre = to_point(plane.centre);
    // Signed distance along the normal, right only for a unit normal. Centre (0,0,0), normal
    // (0,0,1) and location (3,4,5) give a shift of 5 and a new centre (0,0,5): the location lies
    // in the plane but is not its centre.
    const double shift = point3_dot(point3_sub(location, centre), normal);
    const point3 new_centre = point3_add(centre, point3_scale(shift, normal));
    plane.plane_constant = -point3_dot(new_centre, normal);
    // The up point moves by the same step as the centre, which keeps the plane's orientation.
    plane.up_point = to_array(point3_add(to_point(plane.up_point), point3_sub(new_centre, centre)));
    plane.centre = to_array(new_centre);
}

// Without an owner there is nothing to refresh; a null message makes that case silent.
void refresh_plane(reslice_info& plane, const char* missing_message)
{
    if (plane.owner)
        installed_program_parts().refresh_reslice(plane.owner);
    else if (missing_message)
        wxLogWarning("%s", missing_message);
}

} // namespace

void MainFrame::FindLocation(const double location_in[3])
{
    const int frames = res->buf_frames->read();
    if (!res->pos_rec->read() || frames < 1)
        return;
    const point3 location{location_in[0], location_in[1], location_in[2]};
    const double x = res->xtrans->read(), y = res->ytrans->read(), z = res->ztrans->read();
    const double azimuth = res->azimuth->read(), elevation = res->elevation->read(), roll = res->roll->read();
    const mtx image_to_sensor = mtx_from_pose(x, y, z, azimuth, elevation, roll);
    const mtx sensor_to_image = mtx_inverse_from_pose(x, y, z, azimuth, elevation, roll);

    const nearest_frame best = find_nearest_frame(location, sensor_to_image, frames);
    // Must come before the pose lookup below, which would otherwise be asked for frame -1.
    if (best.index < 0) {
        wxLogWarning("No recorded frame has a position: the location cannot be found.");
        return;
    }

    const pose_handle pose = frame_buffer->positioncp(best.index);
    // The opposite chain to the one in find_nearest_frame: image to sensor, then sensor to world.
    const mtx image_to_world = mtx_multiply(mtx_from_pose_f(*pose.pose()), image_to_sensor);
    // Subtracting transformed points cancels the translation and leaves the image axes as world
    // directions. The up step runs along the image's -z axis, at right angles to both normals
    // below, so it lies in both planes.
    const point3 origin = mtx_transform_point(image_to_world, {0, 0, 0});
    const point3 behind = mtx_transform_point(image_to_world, {0, 0, -1});
    const point3 below = mtx_transform_point(image_to_world, {0, -1, 0});
    const point3 across = mtx_transform_point(image_to_world, {1, 0, 0});
    const point3 up = point3_add(location, point3_sub(behind, origin));

    // The entries are changed in place through this pointer; no write to res->reslice follows.
    reslice_info* planes = res->reslice->read();
    const int width = res->buf_width->read();
    const int height = res->buf_height->read();
    // Both Ortho planes are laid whichever view is shown. The left one has the image's y axis as
    // normal and extends along x, hence the image width; the right one has x as normal and extends
    // along y, hence the height twice.
    place_plane(planes[ortho_left], point3_unit(point3_sub(origin, below)), location, up, width, height);
    place_plane(planes[ortho_right], point3_unit(point3_sub(origin, across)), location, up, height, height);

    // Frame and pixel are stored before a view is refreshed or selected below, so code run from
    // there reads the new values.
    res->buf_current_frame->write_no_changeprocs(best.index);
    res->finding_location->write_no_changeprocs();
    res->find_location_x->write_no_changeprocs(best.pixel_x);
    res->find_location_y->write_no_changeprocs(best.pixel_y);

    const int view = view_notebook->GetSelection();
    // The Spine page without its task falls through to the last branch, which switches to the
    // Ortho page, as does having no page selected.
    if (view == spine_view && res->spine_task->read()) {
        move_plane_through(planes[spine_plane], location);
        refresh_plane(planes[spine_plane], nullptr);
    } else if (view == ortho_view) {
        // The Ortho view keeps both engines while it is shown; a missing one is reported, not fatal.
        refresh_plane(planes[ortho_right], "Ortho task selected but no RESLICE_ORTHO_RIGHT active");
        refresh_plane(planes[ortho_left], "Ortho task selected but no RESLICE_ORTHO_LEFT active");
        base_res_t::make_pending_writes_happen();
    } else {
        select_view_page(ortho_view);
        base_res_t::make_pending_writes_happen();
    }
}
