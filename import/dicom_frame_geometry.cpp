/*
 * Combines the shared functional groups with one frame's own item and copies the result over the
 * header's plain fields. The combining is done in frame_groups for all three public functions, so
 * the checks and the copying see the same values. The two fault functions only read the header,
 * while take_functional_groups writes to it unless it refuses. An empty string means no objection
 * throughout.
 */
#include "import/dicom_frame_geometry.h"

#include "import/frame_placement.h"

#include <algorithm>

namespace {

// A per-frame value, where the item has it, over the shared one.
template <std::size_t n>
void take_over(const double (&own)[n], bool own_has, double (&to)[n], bool& to_has)
{
    if (!own_has)
        return;
    std::copy_n(own, n, to);
    to_has = true;
}

void take_over(double own, bool own_has, double& to, bool& to_has)
{
    if (!own_has)
        return;
    to = own;
    to_has = true;
}

// The per-frame item's values where it has them, the shared item's otherwise.
dicom_plane_geometry merged(const dicom_plane_geometry& shared, const dicom_plane_geometry* own)
{
    // Starting from the shared values lets each field fall back by itself: an item with only a
    // position still gets the shared orientation, spacing and rescale.
    dicom_plane_geometry g = shared;
    if (!own)
        return g;
    take_over(own->position, own->has_position, g.position, g.has_position);
    take_over(own->orientation, own->has_orientation, g.orientation, g.has_orientation);
    take_over(own->spacing, own->has_spacing, g.spacing, g.has_spacing);
    take_over(own->slice_thickness, own->has_thickness, g.slice_thickness, g.has_thickness);
    take_over(own->slope, own->has_slope, g.slope, g.has_slope);
    take_over(own->intercept, own->has_intercept, g.intercept, g.has_intercept);
    take_over(own->volume_position, own->has_volume_position, g.volume_position, g.has_volume_position);
    take_over(own->volume_orientation, own->has_volume_orientation, g.volume_orientation, g.has_volume_orientation);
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

dicom_plane_geometry frame_groups(const dicom_header& header, std::size_t k)
{
    const auto& groups = header.per_frame_groups;
    // A frame past the stored items, or a file without any, gets the shared values alone.
    return merged(header.shared_groups, k < groups.size() ? &groups[k] : nullptr);
}

bool any_group_places(const dicom_header& header)
{
    const auto places = [](const dicom_plane_geometry& g) { return g.has_position || g.has_volume_position; };
    return places(header.shared_groups) || std::any_of(header.per_frame_groups.begin(), header.per_frame_groups.end(), places);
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
        // A negative frame checks all stored items. At least one pass runs, so that a file with
        // only shared groups is checked too: no items give the range 0 to 1. Frame 4 checks item 4
        // alone and is reported as frame 5.
        const std::size_t end = frame_in_file < 0 ? std::max<std::size_t>(groups.size(), 1) : first + 1;
        for (std::size_t k = first; k < end; ++k) {
            const dicom_plane_geometry g = frame_groups(header, k);
            if (const wxString fault = g.has_orientation ? fault_of(g.orientation) : wxString(); !fault.empty())
                return refusal("the Plane Orientation (Patient) of its frame " + std::to_string(k + 1), fault);
        }
    }
    // The header's own orientation is checked as well; after take_functional_groups it may hold
    // what was copied there, a volume orientation included.
    if (const wxString fault = header.has_orientation ? fault_of(header.orientation) : wxString(); !fault.empty())
        return refusal("its Image Orientation (Patient)", fault);
    return {};
}

std::string take_functional_groups(dicom_header& header, int frame_in_file)
{
    if (!header.has_shared_groups && !header.has_per_frame_groups)
        return {};
    const std::size_t frames = std::size_t(std::max(header.frames, 1));
    // Items match frames by index alone, so with a differing count it is open which item belongs
    // to which frame: 9 items for 10 frames are refused. This comes before anything is written to
    // the header.
    if (header.has_per_frame_groups && header.per_frame_items != frames)
        return "its Per-frame Functional Groups hold " + std::to_string(header.per_frame_items) + " items for its "
               + std::to_string(frames) + " frames, so its frames cannot be placed";
    const dicom_plane_geometry g = frame_groups(header, std::size_t(std::max(frame_in_file, 0)));
    if (g.has_position) {
        std::copy_n(g.position, 3, header.position);
        header.has_position = header.placed_by_groups = true;
    } else if (g.has_volume_position) {
        std::copy_n(g.volume_position, 3, header.position);
        // placed_in_volume is set before the orientation is chosen, because the volume's
        // orientation is taken only with the volume's position. A patient position without an
        // orientation leaves the header's orientation as it was.
        header.has_position = header.placed_by_groups = header.placed_in_volume = true;
    }
    if (g.has_orientation) {
        std::copy_n(g.orientation, 6, header.orientation);
        header.has_orientation = true;
    } else if (header.placed_in_volume && g.has_volume_orientation) {
        std::copy_n(g.volume_orientation, 6, header.orientation);
        header.has_orientation = true;
    }
    // Both values belong to the transformation; one alone keeps the other's identity value,
    // as GDCM reads it.
    if (g.has_slope || g.has_intercept) {
        // A group with slope 2 and no intercept writes 2 and 0, so an intercept read from outside
        // the groups is replaced too.
        header.slope = g.slope;
        header.intercept = g.intercept;
        header.rescale_present = true;
    }
    if (g.has_spacing) {
        std::copy_n(g.spacing, 2, header.spacing);
        header.has_spacing = header.spacing_from_groups = true;
    }
    if (g.has_thickness)
        header.slice_thickness = g.slice_thickness;
    return {};
}

std::string unplaced_frame_fault(const dicom_header& header, int frame_in_file)
{
    if (!any_group_places(header))
        return {};
    const dicom_plane_geometry g = frame_groups(header, std::size_t(std::max(frame_in_file, 0)));
    // A shared position counts through the merge, so a frame is refused only when the shared
    // groups have none and its own item lacks one.
    if (g.has_position || g.has_volume_position)
        return {};
    return "its frame " + std::to_string(frame_in_file + 1)
           + " has no Plane Position, which its other frames have, so it cannot be placed among them";
}
