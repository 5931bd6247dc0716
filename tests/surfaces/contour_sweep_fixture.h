#pragma once
// Recordings whose contours are exact cross-sections of known solids: a fan of planes about an
// axis outside the solid, or parallel planes; with a build of the object's surface from them
// and the checks of a closed mesh.
#include "surface_resources_test.h"

#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "surfaces/surface_geometry.h"
#include "surfaces/surface_interp.h"
#include "tools/contour_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>

inline constexpr double section_pixel_cm = 0.01;
inline constexpr int section_points = 240;
// Draw page resolutions and strengths.
inline constexpr int resolution_high = 2, resolution_medium = 4, resolution_low = 6;
inline constexpr int strength_medium = 3;

class contour_sweep_fixture : public surface_resources_test {
protected:
    contour_sweep_fixture()
    {
        frame_buffer = new dynabuf;
        res->xscale->write(section_pixel_cm);
        res->yscale->write(section_pixel_cm);
    }
    ~contour_sweep_fixture() override
    {
        delete frame_buffer;
        frame_buffer = nullptr;
    }

    // Frames turned by roll about the world x axis, the image's top edge `axis_gap` cm from it.
    void add_fan(double first_degrees, double step_degrees, int count, double axis_gap = 2.0)
    {
        for (int k = 0; k < count; ++k) {
            const double roll = first_degrees + k * step_degrees;
            const point3 shift = mtx_transform_point(mtx_from_pose(0, 0, 0, 0, 0, roll), {0, axis_gap, 0});
            pose_t pose;
            pose.x = static_cast<float>(shift.x);
            pose.y = static_cast<float>(shift.y);
            pose.z = static_cast<float>(shift.z);
            pose.roll = static_cast<float>(roll);
            add_frame(pose);
        }
    }
    // Parallel frames at the given heights (cm along z).
    void add_parallel(std::initializer_list<double> heights)
    {
        for (double z : heights) {
            pose_t pose;
            pose.z = static_cast<float>(z);
            add_frame(pose);
        }
    }
    void add_frame(const pose_t& pose)
    {
        frame_buffer->push_image(image_handle());
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose)));
        res->buf_frames->write(res->buf_frames->read() + 1);
    }

    section_plane plane_of(int frame) const
    {
        section_plane p;
        p.transform = mtx_from_pose_f(*frame_buffer->positioncp(frame).pose());
        p.x_scale = p.y_scale = section_pixel_cm;
        return p;
    }
    // Every frame's section of a sphere as the object's contours.
    void draw_sphere(const point3& centre, double radius, int object = 0)
    {
        for (int f = 0; f < res->buf_frames->read(); ++f)
            if (auto c = sphere_section(plane_of(f), centre, radius, section_points))
                res->object->read()[object].add_contour(f, *c);
    }
    void draw_solid(const std::function<bool(const point3&)>& inside, const point3& near, double reach, int object = 0)
    {
        for (int f = 0; f < res->buf_frames->read(); ++f)
            if (auto c = convex_section(plane_of(f), inside, near, reach, section_points))
                res->object->read()[object].add_contour(f, *c);
    }
    // A circle of radius r pixels about pixel (x, y) on frame f.
    void draw_circle(int f, double x, double y, double r, int object = 0)
    {
        contour c;
        c.closed = true;
        for (int k = 0; k < section_points; ++k) {
            const double a = 2 * std::numbers::pi * k / section_points;
            c.points.push_back({x + r * std::cos(a), y + r * std::sin(a)});
        }
        res->object->read()[object].add_contour(f, c);
    }

    static std::unique_ptr<surface_interp> build(int resolution, int strength = strength_medium, int connect = 0,
                                                 bool cover = true, int object = 0)
    {
        return std::make_unique<surface_interp>(resolution, strength, 0, connect, cover, object, nullptr,
                                                surface_from_contours, -1);
    }
};

// Edges not in exactly two triangles, rim vertices counted as one with their cap copies.
inline int open_edges(const surface_mesh& mesh)
{
    std::map<std::tuple<double, double, double>, int> place;
    std::vector<int> id(mesh.vertices.size());
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const surface_vertex& p = mesh.vertices[v];
        id[v] = place.emplace(std::tuple{p.x, p.y, p.z}, static_cast<int>(place.size())).first->second;
    }
    std::map<std::pair<int, int>, int> uses;
    for (const surface_triangle& t : mesh.triangles) {
        const int c[3] = {id[static_cast<std::size_t>(t.index0)], id[static_cast<std::size_t>(t.index1)],
                          id[static_cast<std::size_t>(t.index2)]};
        for (int k = 0; k < 3; ++k)
            ++uses[std::minmax(c[k], c[(k + 1) % 3])];
    }
    int open = 0;
    for (const auto& [edge, count] : uses)
        open += count != 2;
    return open;
}
