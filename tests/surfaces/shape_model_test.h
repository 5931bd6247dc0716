#pragma once
// A resource record with a frame buffer, the ellipsoid shape model in a scratch folder, and
// the page's controls as plain values, for the tests of shape-model files and fits.
#include "ellipsoid_shape_model.h"
#include "scratch_folder.h"
#include "surface_resources_test.h"

#include "resources/dynabuf.h"
#include "resources/pose_handle.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model.h"
#include "surfaces/fit_model_services.h"
#include "surfaces/surface_interp.h"

#include <memory>

class test_fit_controls : public fit_model_controls {
public:
    bool lad = false;
    bool flip = false;
    int frames = 0;
    int every_frames = 1;
    int accuracy = 1;
    wxString label = "Search range (x0.1 mm):";

    bool lad_selected() const override { return lad; }
    void set_search_scale(int maximum, const wxString& text) override
    {
        fit_model_controls::set_search_scale(maximum, text);
        label = text;
    }
    bool flip_inside_out() const override { return flip; }
    int frames_choice() const override { return frames; }
    int every() const override { return every_frames; }
    int contour_accuracy() const override { return accuracy; }
    int maximum() const { return search_maximum; }
    void set_search_range(int value) { search_value = value; }
};

class shape_model_test : public surface_resources_test {
protected:
    // The fan's axis runs along the image rows through row 288 (5.76 cm at 0.02 cm a pixel).
    static constexpr double pixel_cm = 0.02;
    static constexpr double fan_axis_cm = 5.76;

    shape_model_test()
    {
        frame_buffer = new dynabuf;
        install_shape_model_services();
        model().controls = &controls;
        res->xscale->write(pixel_cm);
        res->yscale->write(pixel_cm);
    }
    ~shape_model_test() override
    {
        model().controls = &default_fit_model_controls();
        install_target_refit({});
        delete frame_buffer;
        frame_buffer = nullptr;
    }

    fit_model& model() { return *res->fit_model->current_value(); }

    std::string write_model(const std::string& name = "ellipsoid.ply", bool with_ssm = true,
                            const std::vector<std::string>& comments = {})
    {
        const std::string path = folder.write(name, ellipsoid.ply_text(comments));
        if (with_ssm)
            folder.write(name.substr(0, name.size() - 4) + ".ssm", ellipsoid.ssm_bytes());
        return path;
    }

    // Places the model's landmarks where `shape` has them (mm), moved by `offset` mm.
    void place_landmarks(const std::vector<point3>& shape, const point3& offset = {})
    {
        for (const auto& [name, vertex] : ellipsoid.landmarks) {
            const point3 p = point3_add(shape[static_cast<std::size_t>(vertex)], offset);
            res->landmarks->current_value()->add({p.x / 10, p.y / 10, p.z / 10}, wxString::FromUTF8(name), landmark_3d);
        }
    }

    // Frames whose image planes fan about a line along the image rows; the first `count`
    // from -85 to +85 degrees of roll.
    void add_fan_frames(int count)
    {
        for (int f = 0; f < count; ++f) {
            const double roll = count == 1 ? 0 : -85.0 + 170.0 * f / (count - 1);
            const point3 axis{0, fan_axis_cm, 0};
            const point3 turned = mtx_transform_point(mtx_from_pose(0, 0, 0, 0, 0, roll), axis);
            auto pose = std::make_unique<pose_t>();
            pose->x = static_cast<float>(axis.x - turned.x);
            pose->y = static_cast<float>(axis.y - turned.y);
            pose->z = static_cast<float>(axis.z - turned.z);
            pose->roll = static_cast<float>(roll);
            frame_buffer->push_image(image_handle());
            frame_buffer->push_position(make_pose_handle(std::move(pose)));
        }
        res->buf_frames->write(count);
    }

    // The model's triangles over other vertices (mm) as a surface in world centimetres.
    std::unique_ptr<surface_interp> surface_of(const std::vector<point3>& shape) const
    {
        return std::make_unique<surface_interp>(1, "instance", std::vector<surface_mesh>{ellipsoid.mesh_of(shape)});
    }

    // Draws each frame's cut of `shape` into `object` as its contours.
    void draw_cuts(const std::vector<point3>& shape, int object = 0)
    {
        const std::unique_ptr<surface_interp> surface = surface_of(shape);
        for (long f = 0; f < res->buf_frames->current_value(); ++f) {
            const std::unique_ptr<frame_contours> cut = surface->plane_contour(static_cast<int>(f), 0, false, 0, 0.0);
            for (const contour& c : cut->contours)
                res->object->current_value()[object].add_contour(static_cast<std::int32_t>(f), c);
        }
    }

    // Where the model's vertices lie in the world (mm).
    std::vector<point3> placed_vertices()
    {
        std::vector<point3> points;
        for (const point3& v : model().model.vertices)
            points.push_back(mtx_transform_point(model().registration, v));
        return points;
    }

    scratch_folder folder;
    ellipsoid_shape_model ellipsoid;
    test_fit_controls controls;
};

// Centre of the fan's frames in world millimetres: mid-image along the rows, on the fan's axis.
inline mtx place_in_fan(double azimuth, double elevation, double roll, double scale)
{
    mtx m = mtx_from_pose(76.8, 57.6, 0, azimuth, elevation, roll);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= scale;
    return m;
}
