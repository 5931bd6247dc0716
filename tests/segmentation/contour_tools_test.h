#pragma once
// The review view's contour tools driven through its mouse handler without a window: image
// points turned into window events, the objects' contours of frame 0, surfaces that the
// tools may drop.
#include "../views/review_mouse_test.h"

#include "resources/late_bound_delete.h"

// A stand-in for the surface, whose library sits above this one.
class surface_interp {
public:
    int object = 0;
};

class contour_tools_test : public review_mouse_test {
protected:
    static constexpr int surfaced_objects = 3;

    contour_tools_test()
    {
        late_bound_delete<surface_interp>::install([](surface_interp* s) { delete s; });
        set_zoom(1.0);
        res->mouse_sensitivity->write(4);
    }
    ~contour_tools_test() override
    {
        for (int i = 0; i < surfaced_objects; ++i)
            if (surface_interp* s = res->surface(i)->read()) {
                res->surface(i)->write(nullptr);
                delete s;
            }
    }

    // Window position of an image point.
    std::pair<int, int> window_of(double x, double y) const
    {
        const image_point origin = mouse->image_point_of(0, 0);
        return {static_cast<int>(std::lround((x - origin.x) * state->frame.zoom_x)),
                static_cast<int>(std::lround((y - origin.y) * state->frame.zoom_y))};
    }
    void click_at(double x, double y)
    {
        const auto [wx, wy] = window_of(x, y);
        press(wx, wy);
        release(wx, wy);
    }
    void drag_path(const std::vector<point2>& path)
    {
        auto [wx, wy] = window_of(path.front().x, path.front().y);
        press(wx, wy);
        for (const point2& p : path) {
            std::tie(wx, wy) = window_of(p.x, p.y);
            drag(wx, wy);
        }
        release(wx, wy);
    }
    const std::vector<frame_contours>& frames(int object) const { return res->object->read()[object].frames; }
    // The contours of the object's first entry.
    const std::vector<contour>& contours(int object) const
    {
        static const std::vector<contour> none;
        return frames(object).empty() ? none : frames(object).front().contours;
    }
    frame_contours& add(int object, std::vector<point2> points, bool closed = true)
    {
        contour c;
        c.points = std::move(points);
        c.closed = closed;
        return res->object->read()[object].add_contour(0, c);
    }
    std::uint32_t cont_count() const { return res->cont->raise_count_value(); }
};
