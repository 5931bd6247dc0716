#pragma once
// The outline view's editing tools without a window: an orthographic look down -z in which
// window pixel (x, y) lies over world (x / 10, y / 10) cm, something drawn everywhere at
// x >= 0 (the front of the spheres, else the plane z = near_z) and the background at x < 0; dialogs answered from
// a queue; sphere surfaces built from the imported model.
#include "mesh_distance.h"
#include "tests/support/captured_log.h"

#include "outline/outline_editor.h"
#include "outline/surface_edit_services.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "tests/surfaces/sphere_model.h"
#include "views/review_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

class outline_editor_test : public testing::Test {
protected:
    outline_editor_test()
    {
        res = new resource_record();
        frame_buffer = new dynabuf;
        concavity_threshold = 10.0;
        res->xscale->write(0.1);
        res->yscale->write(0.1);
        res->see_mark->write(1);
        res->see_draw->write(1);
        outline_edit_hooks& hooks = editor.hooks;
        hooks.near_point = [this](int x, int y) -> std::optional<point3> {
            if (x < 0)
                return std::nullopt;
            return point3{x / 10.0, y / 10.0, front_of_scene(x / 10.0, y / 10.0)};
        };
        hooks.far_point = [](int x, int y) -> std::optional<point3> { return point3{x / 10.0, y / 10.0, -20}; };
        hooks.zoom = [] { return 1.0; };
        hooks.refresh = [this] { ++refreshes; };
        hooks.rebuild_surface_lists = [this](int object) { rebuilt.push_back(object); };
        hooks.select_contours = [this](int x, int y, int x2, int y2) {
            bands.push_back({x, y, x2, y2});
            bool added = false;
            for (const selected_contour& key : under_band)
                if (std::find(editor.selection().begin(), editor.selection().end(), key) == editor.selection().end()) {
                    editor.selection().push_back(key);
                    added = true;
                }
            return added;
        };
        hooks.choose = [this](const wxString& caption, const wxString&, const wxArrayString& entries) {
            captions.push_back(caption);
            offered = entries;
            const int answer = answers.empty() ? -1 : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return answer;
        };
        hooks.ask_text = [this](const wxString& caption, const wxString&,
                                const wxString& value) -> std::optional<wxString> {
            captions.push_back(caption);
            offered_text = value;
            return typed;
        };
    }
    ~outline_editor_test() override
    {
        installed_surface_edit_services() = {};
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
    }

    // A sphere of `radius` cm round (cx, cy, 0) as object `object`'s surface.
    surface_interp* add_sphere(int object, double radius, double cx = 0, double cy = 0)
    {
        *res->wrl_object->read() = sphere_model(10 * cx, 10 * cy, 0, 10 * radius, 24, 48);
        auto* surface = new surface_interp(0, 0, 0, 0, false, object, nullptr, surface_from_imported_model, -1);
        res->surface(object)->write(surface);
        spheres.push_back({cx, cy, radius});
        return surface;
    }

    // The depth buffer's point: the front of the nearest sphere, else the plane z = near_z.
    double front_of_scene(double x, double y) const
    {
        double z = near_z;
        for (const auto& [cx, cy, r] : spheres) {
            const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 < r * r)
                z = std::max(z, std::sqrt(r * r - d2) - depth_error);
        }
        return z;
    }

    // Window point over world (x, y) cm.
    static edit_press at(double x, double y, bool modifier = false)
    {
        return {static_cast<int>(std::lround(x * 10)), static_cast<int>(std::lround(y * 10)), modifier};
    }

    landmarks& marks() { return *res->landmarks->read(); }
    curve_set& curves() { return *res->curve->read(); }
    contour_object& object(int i) { return res->object->read()[i]; }

    outline_editor editor;
    double near_z = -10;
    double depth_error = 0;  // how far behind a sphere's front the drawn point is read
    std::vector<std::array<double, 3>> spheres;
    int refreshes = 0;
    std::vector<int> rebuilt;
    std::vector<std::array<int, 4>> bands;
    std::vector<selected_contour> under_band;
    std::deque<int> answers;
    std::vector<wxString> captions;
    wxArrayString offered;
    std::optional<wxString> typed;
    wxString offered_text;
};
