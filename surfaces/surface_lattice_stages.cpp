/*
 * Runs the default interpolation of a surface, one sweep at a time, behind a replaceable set of
 * stages. The stages keep no state of their own: planes, counters and the lattice live in the
 * surface passed in. Starting a sweep creates the lattice, layers are then added to it, and
 * closing it hands the finished mesh to the surface.
 */
#include "surfaces/surface_lattice_stages.h"

#include "segmentation/contour_object.h"
#include "surfaces/distance_field.h"
#include "surfaces/distance_peaks.h"
#include "surfaces/lattice_sweep.h"
#include "surfaces/surface_interp.h"

#include <wx/log.h>

namespace {

lattice_scale scale_of(const surface_interp& s)
{
    return {s.resolution, s.x_scale, s.y_scale};
}

// The interpolation over the body-centred cubic lattice, sweep by sweep.
class lattice_interpolation final : public surface_lattice_stages {
public:
    void initialise_interp_sequence(surface_interp& s, int sweep) override
    {
        s.current_sweep = sweep;
        s.lattice.reset(new lattice_sweep(scale_of(s), s.connect_flags));
        if (!s.lattice->start(s.planes, sweep)) {
            wxLogWarning("The surface of %s is not interpolated over sweep %i: its contours reach beyond the "
                         "interpolation lattice.",
                         s.name(), sweep + 1);
            // Without a lattice the later layer and closing stages return at once, so this sweep's
            // mesh keeps the triangles it had.
            s.lattice.reset();
        }
        s.point_count = s.triangle_count = 0;
        if (sweep >= 0 && sweep < static_cast<int>(s.meshes.size()))
            s.meshes[static_cast<std::size_t>(sweep)].orientation = 0;
    }
    void chamfer_code(surface_interp& s, int plane) override
    {
        surface_plane& p = s.planes[static_cast<std::size_t>(plane)];
        if (!p.contours)
            return;  // a cover plane's field is whole already
        const raster_box box = raster_box_of(p);
        chamfer_transform(p.distance_grid, box.width, box.height);
    }
    // The leading :: reaches the free function; unqualified, the name would find this member and
    // not compile.
    void extract_peaks(surface_interp& s, int plane) override { ::extract_peaks(s.planes[static_cast<std::size_t>(plane)]); }
    void peak_overlap(surface_interp& s, int previous, int plane) override
    {
        ::peak_overlap(s.planes[static_cast<std::size_t>(previous)], s.planes[static_cast<std::size_t>(plane)], scale_of(s));
    }
    void generate_layers(surface_interp& s, int plane) override
    {
        if (!s.lattice)
            return;
        s.lattice->generate_layers(s.planes, plane, s.pair_normal, s.plane_normal);
        s.point_count = static_cast<long>(s.lattice->point_count());
        s.triangle_count = static_cast<long>(s.lattice->triangle_count());
    }
    void process_last_plane(surface_interp& s) override
    {
        if (!s.lattice)
            return;
        // The mesh slot must exist beforehand; for a sweep without one the lattice is dropped
        // unclosed.
        if (s.current_sweep >= 0 && s.current_sweep < static_cast<int>(s.meshes.size()))
            s.meshes[static_cast<std::size_t>(s.current_sweep)] = s.lattice->close();
        s.lattice.reset();
        s.point_count = s.triangle_count = 0;
    }
};

// Created on the first call, so use during another file's static initialisation works too.
std::unique_ptr<surface_lattice_stages>& stages()
{
    static std::unique_ptr<surface_lattice_stages> installed = std::make_unique<lattice_interpolation>();
    return installed;
}

} // namespace

surface_lattice_stages& installed_lattice_stages()
{
    return *stages();
}

// Null brings the default back. The previous stages are destroyed here, so references obtained
// earlier from installed_lattice_stages dangle.
void install_lattice_stages(std::unique_ptr<surface_lattice_stages> replacement)
{
    stages() = replacement ? std::move(replacement) : std::make_unique<lattice_interpolation>();
}
