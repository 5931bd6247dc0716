#pragma once
// The centre and corner views on screen for GUI tests: a double of the reslice engines and the
// panorama installed through the views' hooks, a frame holding the view, entries placed to
// order, pixels read back at image points, and events made as the toolkit makes them.
#include "gl_read_back.h"
#include "gui_test_support.h"
#include "review_test_support.h"

#include "app/gl_attributes.h"
#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "segmentation/landmarks.h"
#include "views/calipers.h"
#include "views/centre_canvas.h"
#include "views/corner_canvas.h"
#include "views/globcmap.h"
#include "views/reslice_view_hooks.h"
#include "views/tool_selection.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <GL/gl.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

inline constexpr int image_width = 64;
inline constexpr int image_height = 48;
inline constexpr int client_width = 320;
inline constexpr int client_height = 240;
inline constexpr rgb default_background{50, 50, 50};
inline constexpr rgb red{255, 0, 0};
inline constexpr rgb white{255, 255, 255};
inline constexpr rgb light_grey{89, 89, 89};
inline constexpr rgb cyan{0, 255, 255};
inline constexpr rgb blue{0, 0, 255};

inline bool close_colours(const rgb& a, const rgb& b)
{
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

// Quadrants of distinct grey values: each probe tells which part of which image it shows.
inline std::vector<std::uint8_t> quadrant_image(std::uint8_t salt)
{
    std::vector<std::uint8_t> pixels(image_width * image_height);
    for (int y = 0; y < image_height; ++y)
        for (int x = 0; x < image_width; ++x)
            pixels[y * image_width + x] = static_cast<std::uint8_t>(salt + (x < image_width / 2 ? 10 : 90) +
                                                                      (y < image_height / 2 ? 0 : 40));
    return pixels;
}

// The engines and the panorama as the views see them: images, frame lines, point conversions,
// frame snapping and plane moves.
class reslice_double {
public:
    reslice_double()
    {
        reslice_view_hooks& hooks = installed_reslice_view_hooks();
        hooks.image = [this](int entry, int) -> const std::uint8_t* {
            auto found = images.find(entry);
            return found == images.end() ? nullptr : found->second.data();
        };
        hooks.frame_intersection = [this](int, int, std::array<point3, 2>& ends) {
            ends = frame_line;
            return has_frame_line;
        };
        // World centimetres are pixels of 0.01 cm; z is the distance from the plane.
        hooks.world_to_pixel = [](int, const point3* points, point3* out, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i)
                out[i] = {points[i].x * 100.0, points[i].y * 100.0, points[i].z};
            return true;
        };
        hooks.pixel_to_world = [](int, double x, double y, double offset, point3& world) {
            world = {x / 100.0, y / 100.0, offset};
            return true;
        };
        // Frame `snap_frame` cuts the plane along the column x = snap_x.
        hooks.snap_to_frame = [this](int, double& x, double&) {
            if (snap_frame < 0)
                return -1;
            x = snap_x;
            return snap_frame;
        };
        hooks.set_plane = [this](int entry, const plane_pose& plane) {
            moved_entry = entry;
            moved_plane = plane;
        };
        hooks.panorama_present = [this] { return panorama; };
        hooks.panorama_is_panoramic = [this] { return panoramic; };
        hooks.panorama_image = [this] { return panorama_pixels.data(); };
        hooks.panorama_size = [] { return std::array<int, 2>{image_width, image_height}; };
        hooks.panorama_frame_corners = [this](int, std::array<point3, 4>& corners) {
            corners = frame_corners;
            return has_frame_corners;
        };
    }
    ~reslice_double() { installed_reslice_view_hooks() = {}; }

    std::map<int, std::vector<std::uint8_t>> images;
    std::vector<std::uint8_t> panorama_pixels = quadrant_image(100);
    bool panorama = false;
    bool panoramic = false;
    bool has_frame_line = false;
    std::array<point3, 2> frame_line{};
    bool has_frame_corners = false;
    std::array<point3, 4> frame_corners{};
    int moved_entry = -1;
    plane_pose moved_plane;
    int snap_frame = -1;
    double snap_x = 0.0;
};

template <typename canvas_type>
class reslice_screen_test : public review_test {
protected:
    reslice_screen_test()
    {
        gl_attributes = make_gl_attributes();
        global_cmap = new globcmap_t;
        res->lock_zoom->write(true);
        res->centre_zoom->write(2.0);
        res->corner_zoom->write(2.0);
    }
    ~reslice_screen_test() override
    {
        if (window)
            window->Destroy();
        qv_test::flush_events();
        for (int e = 0; e < reslice_view_count; ++e)
            entries()[e].owner = nullptr;
        delete global_cmap;
        global_cmap = nullptr;
        delete[] gl_attributes;
        gl_attributes = nullptr;
    }

    static reslice_info* entries() { return res->reslice->read(); }

    // Entry `e` present and placed at the image size, showing `pixels`; the engine pointer
    // only marks presence.
    void place(int e, std::uint8_t salt, int width = image_width, int height = image_height)
    {
        entries()[e].owner = reinterpret_cast<reslice_internals*>(&engine_marker);
        entries()[e].placed = true;
        entries()[e].width = width;
        entries()[e].height = height;
        engines.images[e] = quadrant_image(salt);
    }

    void show(const char* name)
    {
        window = new wxFrame(nullptr, wxID_ANY, name, wxDefaultPosition, wxDefaultSize);
        canvas = new canvas_type(window, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxHSCROLL | wxVSCROLL | wxWANTS_CHARS, name);
        window->SetClientSize(client_width, client_height);
        window->Show();
        EXPECT_TRUE(qv_test::wait_until_shown(canvas));
        qv_test::flush_events();
    }

    // The window takes its new size asynchronously: wait until the view has seen it.
    void resize_client(int width, int height)
    {
        window->SetClientSize(width, height);
        for (int waited = 0; waited < 3000; waited += 10) {
            qv_test::flush_events();
            if (canvas->frame().client_width == width && canvas->frame().client_height == height)
                return;
            wxMilliSleep(10);
        }
    }

    // Something the view watches changed, as a view page raising the entry's flag does.
    void redisplay(flag_res_t* flag)
    {
        flag->write();
        base_res_t::make_pending_writes_happen();
        qv_test::flush_events();
    }

    read_back draw()
    {
        canvas->render();
        return read_back_buffer(canvas->frame().client_width, canvas->frame().client_height);
    }

    // The colour map's colour of one grey value, as the view draws it.
    static rgb colour_of(std::uint8_t value)
    {
        const std::vector<std::uint8_t> uniform(16, value);
        std::uint8_t out[4 * 4 * 3];
        global_cmap->zoom_image_rgba(uniform.data(), 4, 4, out, 4, 4, 0.0f, 0.0f, 2.0f, -2.0f, true, false, 1.0,
                                     nullptr);
        const int centre = (1 * 4 + 1) * 3;
        return {out[centre], out[centre + 1], out[centre + 2]};
    }

    // The GL pixel showing image point (x, y) at zoom `zoom` without scrolling.
    rgb at_image(const read_back& got, double x, double y, double zoom = 2.0) const
    {
        return got.at(static_cast<int>(x * zoom), static_cast<int>(canvas->frame().client_height - 1 - y * zoom));
    }

    // Whether any pixel of row `y` between columns x0 and x1 has the colour.
    static bool row_has(const read_back& got, int y, int x0, int x1, const rgb& colour)
    {
        for (int x = std::max(0, x0); x <= std::min(got.width - 1, x1); ++x)
            if (got.at(x, y) == colour)
                return true;
        return false;
    }
    static bool column_has(const read_back& got, int x, int y0, int y1, const rgb& colour)
    {
        for (int y = std::max(0, y0); y <= std::min(got.height - 1, y1); ++y)
            if (got.at(x, y) == colour)
                return true;
        return false;
    }
    // How many pixels of the colour lie between two distances from a window point.
    static int pixels_on_ring(const read_back& got, int cx, int cy, double inner, double outer, const rgb& colour)
    {
        int count = 0;
        for (int y = cy - 8; y <= cy + 8; ++y)
            for (int x = cx - 8; x <= cx + 8; ++x) {
                const double r = std::hypot(x - cx, y - cy);
                if (r >= inner && r <= outer && got.at(x, y) == colour)
                    ++count;
            }
        return count;
    }
    // The lowest window row of the border's bottom edge in column x, or -1.
    static int border_row(const read_back& got, int x, const rgb& colour)
    {
        for (int y = 0; y < got.height; ++y)
            if (got.at(x, y) == colour)
                return y;
        return -1;
    }

    reslice_double engines;
    char engine_marker = 0;
    wxFrame* window = nullptr;
    canvas_type* canvas = nullptr;
};

using centre_canvas_test = reslice_screen_test<centre_canvas>;
using corner_canvas_test = reslice_screen_test<corner_canvas>;

inline wxKeyEvent key(int code, bool shift = false)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetShiftDown(shift);
    return event;
}

inline wxMouseEvent mouse(wxEventType type, int x, int y, bool left_held = false)
{
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = y;
    event.m_leftDown = left_held;
    return event;
}

inline wxMouseEvent wheel(int rotation, int delta, int x = 10, int y = 10)
{
    wxMouseEvent event = mouse(wxEVT_MOUSEWHEEL, x, y);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = delta;
    return event;
}
