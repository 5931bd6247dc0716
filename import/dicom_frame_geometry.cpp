#include "import/dicom_frame_geometry.h"

#include "import/frame_placement.h"

#include <algorithm>

namespace {

// The per-frame item's values where it has them, the shared item's otherwise.
dicom_plane_geometry merged(const dicom_plane_geometry& shared, const dicom_plane_geometry* own)
{
    dicom_plane_geometry g = shared;
    if (!own)
        return g;
    if (own->has_position) {
        std::copy_n(own->position, 3, g.position);
        g.has_position = true;
    }
    if (own->has_orientation) {
        std::copy_n(own->orientation, 6, g.orientation);
        g.has_orientation = true;
    }
    if (own->has_spacing) {
        std::copy_n(own->spacing, 2, g.spacing);
        g.has_spacing = true;
    }
    if (own->has_thickness) {
        g.slice_thickness = own->slice_thickness;
        g.has_thickness = true;
    }
    return g;
}

// Why the six values of an orientation cannot place a frame, or empty; six zeros are no
// orientation at all.
wxString fault_of(const double orientation[6])
{
    if (std::all_of(orientation, orientation + 6, [](double v) { return v == 0; }))
        return {};
    const point3 row{orientation[0], orientation[1], orientation[2]};
    const point3 column{orientation[3], orientation[4], orientation[5]};
    return axes_fault({row, column}, "row and column directions");
}

std::string refusal(const std::string& where, const wxString& fault)
{
    return where + " gives " + fault.utf8_string() + ", so its frames cannot be placed";
}

} // namespace

std::string orientation_fault(const dicom_header& header, int frame_in_file)
{
    if (header.has_shared_groups || header.has_per_frame_groups) {
        const auto& groups = header.per_frame_groups;
        const std::size_t first = frame_in_file < 0 ? 0 : std::size_t(frame_in_file);
        const std::size_t end = frame_in_file < 0 ? std::max<std::size_t>(groups.size(), 1) : first + 1;
        for (std::size_t k = first; k < end; ++k) {
            const dicom_plane_geometry g = merged(header.shared_groups, k < groups.size() ? &groups[k] : nullptr);
            if (const wxString fault = g.has_orientation ? fault_of(g.orientation) : wxString(); !fault.empty())
                return refusal("the Plane Orientation (Patient) of its frame " + std::to_string(k + 1), fault);
        }
    }
    if (const wxString fault = header.has_orientation ? fault_of(header.orientation) : wxString(); !fault.empty())
        return refusal("its Image Orientation (Patient)", fault);
    return {};
}

std::string take_functional_groups(dicom_header& header, int frame_in_file)
{
    if (!header.has_shared_groups && !header.has_per_frame_groups)
        return {};
    const std::size_t frames = std::size_t(std::max(header.frames, 1));
    if (header.has_per_frame_groups && header.per_frame_items != frames)
        return "its Per-frame Functional Groups hold " + std::to_string(header.per_frame_items) + " items for its "
               + std::to_string(frames) + " frames, so its frames cannot be placed";
    const std::size_t k = std::size_t(std::max(frame_in_file, 0));
    const auto& groups = header.per_frame_groups;
    const dicom_plane_geometry g = merged(header.shared_groups, k < groups.size() ? &groups[k] : nullptr);
    if (g.has_position) {
        std::copy_n(g.position, 3, header.position);
        header.has_position = header.placed_by_groups = true;
    }
    if (g.has_orientation) {
        std::copy_n(g.orientation, 6, header.orientation);
        header.has_orientation = true;
    }
    if (g.has_spacing) {
        std::copy_n(g.spacing, 2, header.spacing);
        header.has_spacing = header.spacing_from_groups = true;
    }
    if (g.has_thickness)
        header.slice_thickness = g.slice_thickness;
    return {};
}
