/*
 * Estimates an object's volume from its cross-sections and stores it for objects that have no
 * surface. Frames with a pose and an area are grouped by sweep and turned into world centres and
 * area vectors, and each sweep is integrated by itself with a cap added at both ends. From three
 * sections up, the splines must be fitted before the stretches are integrated; two sections use a
 * straight-line formula, and fewer give nothing.
 */
#include "segmentation/planimetry.h"

#include <wx/log.h>

#include <cmath>
#include <new>

#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "segmentation/end_cap.h"
#include "segmentation/frame_geometry.h"

namespace {

// Places a point as far beyond the end as its neighbour lies inside: end 2 and neighbour 5 give
// -1.
point3 reflected(const point3& end, const point3& next_in)
{
    return point3_sub(point3_scale(2, end), next_in);
}

// The entries that give a cross-section: a recorded pose and an enclosed area. An entry
// enclosing nothing would put a zero cross-section at the image origin and bend the path.
bool usable(const frame_contours& entry)
{
    if (entry.frame < 0 || frame_buffer == nullptr ||
        entry.frame >= static_cast<std::int32_t>(frame_buffer->positions.size()))
        return false;
    // Asking for more than 0 also turns away negative areas, which mark entries not yet measured.
    return frame_buffer->positions[static_cast<std::size_t>(entry.frame)] && entry.area > 0;
}

cross_section section_of(const frame_contours& entry, const mtx& calibration, double xscale, double yscale)
{
    const pose_handle pose = frame_buffer->positioncp(entry.frame);
    const mtx image_to_world = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
    cross_section section;
    section.centre = mtx_transform_point(image_to_world, {xscale * entry.centroid_x, yscale * entry.centroid_y, 0});
    // This row goes into the area vector as it stands, so the vector's length is the area only
    // while the row has unit length.
    const point3 normal{image_to_world.m[2][0], image_to_world.m[2][1], image_to_world.m[2][2]};
    section.area_vector = point3_scale(xscale * entry.area * yscale, normal);
    return section;
}

// The slab beyond an end section: its area falling to nothing over the cap's length.
double end_cap_volume(const cross_section& end, const cross_section& next_in)
{
    const double area = std::sqrt(point3_dot(end.area_vector, end.area_vector));
    const double next_area = std::sqrt(point3_dot(next_in.area_vector, next_in.area_vector));
    // Also catches an area that is not a number, and keeps the division below from dividing by
    // zero.
    if (!(area > 0))
        return 0;
    const point3 normal = point3_scale(1 / area, end.area_vector);
    // Measured along the end plane's normal, so a sideways shift between the two centres does not
    // lengthen the cap.
    const double spacing = std::abs(point3_dot(point3_sub(end.centre, next_in.centre), normal));
    // An area of 4 with a cap length of 0.5 gives 4 * 0.5 / 2 = 1 cc.
    return area * end_cap_length(area, next_area, spacing) / 2;
}

double sweep_volume(std::vector<cross_section>& sections)
{
    const std::size_t n = sections.size();
    if (n < 2)
        return 0;
    const double caps = end_cap_volume(sections[0], sections[1]) + end_cap_volume(sections[n - 1], sections[n - 2]);
    if (n == 2) {
        const point3 step = point3_sub(sections[1].centre, sections[0].centre);
        // The step times the mean area: sections 2 cm apart along the normal with areas 3 and 5
        // give 8 cc before the caps.
        return std::abs(0.5 * point3_dot(step, point3_add(sections[0].area_vector, sections[1].area_vector))) + caps;
    }
    fit_section_splines(sections);
    double volume = 0;
    // Section k holds the stretch from k - 1 to k, so section 0 has no splines to integrate.
    for (std::size_t k = 1; k < n; ++k)
        volume += segment_volume(sections[k]);
    // The sign depends on whether the sweep moves along or against the normals, so it is dropped
    // from the sum, not from each stretch; stretches that run backwards subtract.
    return std::abs(volume) + caps;
}

} // namespace

void catmull_rom_coefficients(const point3& q0, const point3& q1, const point3& q2, const point3& q3, point3 out[4])
{
    const auto combine = [](double k0, const point3& a, double k1, const point3& b, double k2, const point3& c,
                            double k3, const point3& d) {
        return point3{k0 * a.x + k1 * b.x + k2 * c.x + k3 * d.x, k0 * a.y + k1 * b.y + k2 * c.y + k3 * d.y,
                      k0 * a.z + k1 * b.z + k2 * c.z + k3 * d.z};
    };
    out[0] = combine(-0.5, q0, 1.5, q1, -1.5, q2, 0.5, q3);
    out[1] = combine(1.0, q0, -2.5, q1, 2.0, q2, -0.5, q3);
    out[2] = combine(-0.5, q0, 0.0, q1, 0.5, q2, 0.0, q3);
    out[3] = q1;
}

void fit_section_splines(std::vector<cross_section>& sections)
{
    const std::size_t n = sections.size();
    if (n < 3)
        return;
    // Point k of the sequence; the points beyond either end are reflected about the end.
    const auto point = [&](std::ptrdiff_t k, point3 cross_section::*field) {
        if (k < 0)
            return reflected(sections[0].*field, sections[1].*field);
        if (k >= static_cast<std::ptrdiff_t>(n))
            return reflected(sections[n - 1].*field, sections[n - 2].*field);
        return sections[static_cast<std::size_t>(k)].*field;
    };
    const auto centre = [&](std::ptrdiff_t k) { return point(k, &cross_section::centre); };
    const auto area = [&](std::ptrdiff_t k) { return point(k, &cross_section::area_vector); };
    // Stretch k uses points k - 2 to k + 1, so it reaches at most one point beyond either end,
    // which is all that the reflection covers.
    for (std::ptrdiff_t k = 1; k < static_cast<std::ptrdiff_t>(n); ++k) {
        cross_section& s = sections[static_cast<std::size_t>(k)];
        catmull_rom_coefficients(centre(k - 2), centre(k - 1), centre(k), centre(k + 1), s.centre_spline);
        catmull_rom_coefficients(area(k - 2), area(k - 1), area(k), area(k + 1), s.area_spline);
    }
}

// Integrates the path's derivative, 3at^2 + 2bt + c, dotted with the area polynomial over t from 0
// to 1; each power's coefficient is divided by that power plus one. The centre's constant term
// vanishes in the derivative and is not read. A straight path of length 2 along a constant area of
// 3 gives dot(c, d2) = 6.
double segment_volume(const cross_section& section)
{
    const point3& a = section.centre_spline[0];
    const point3& b = section.centre_spline[1];
    const point3& c = section.centre_spline[2];
    const point3& a2 = section.area_spline[0];
    const point3& b2 = section.area_spline[1];
    const point3& c2 = section.area_spline[2];
    const point3& d2 = section.area_spline[3];
    const auto dot = point3_dot;
    return 3 * dot(a, a2) / 6 + (3 * dot(a, b2) + 2 * dot(b, a2)) / 5 +
           (3 * dot(a, c2) + 2 * dot(b, b2) + dot(c, a2)) / 4 + (3 * dot(a, d2) + 2 * dot(b, c2) + dot(c, b2)) / 3 +
           (2 * dot(b, d2) + dot(c, c2)) / 2 + dot(c, d2);
}

double planimetry_volume(contour_object& object)
{
    if (object.frames.empty())
        return 0;
    const mtx calibration = probe_calibration();
    std::size_t usable_count = 0;
    for (frame_contours& entry : object.frames) {
        // Unknown areas are measured first, since usable() would otherwise reject these entries.
        if (entry.area < 0)
            entry.rasterise(1, true, object.name);
        usable_count += usable(entry) ? 1 : 0;
    }
    if (usable_count < 2)
        return 0;
    std::vector<cross_section> sections;
    try {
        sections.reserve(usable_count);
    } catch (const std::bad_alloc&) {
        // Ending the program here would lose the user's unsaved work.
        wxLogError("Unable to create space for curve coefficients.");
        return 0;
    }
    const double xscale = res->xscale->current_value();
    const double yscale = res->yscale->current_value();
    const multi_sweeps& sweeps = *res->sweeps->current_value();
    const std::int32_t sweep_count = sweeps.count(static_cast<std::int32_t>(res->buf_frames->current_value()));
    double total = 0;
    for (std::int32_t j = 0; j < sweep_count; ++j) {
        // Clearing keeps the reserved space, and no sweep has more than usable_count sections, so
        // the pushes below never allocate.
        sections.clear();
        // Sections keep the order of object.frames, and the splines join them in that order.
        for (const frame_contours& entry : object.frames)
            if (usable(entry) && sweeps.sweeps_before(entry.frame) == j)
                sections.push_back(section_of(entry, calibration, xscale, yscale));
        total += sweep_volume(sections);
    }
    return total;
}

void refresh_planimetry_volumes()
{
    contour_object* objects = res->object->current_value();
    for (int i = 0; i < shape_model_object; ++i)
        if (res->surface(i)->current_value() == nullptr)
            objects[i].volume = planimetry_volume(objects[i]);
}
