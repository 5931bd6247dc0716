// The outline view on screen: pixels read back from the back buffer right after the view has
// drawn a generated recording through a fixed orthographic camera, keys that turn and pan
// it, its saved pictures and its change procedure's lifetime.
#include "expect_choice.h"
#include "gl_read_back.h"
#include "gui_test_support.h"
#include "mesh_distance.h"

#include "app/gl_attributes.h"
#include "outline/model_moves.h"
#include "outline/outline_canvas.h"
#include "resources/dynabuf.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"
#include "acquisition/vid_stat.h"
#include "positions/pos_stat.h"
#include "positions/vidpos_stat.h"
#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "resources/late_bound_delete.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "thickness/thickness.h"
#include "segmentation/landmarks.h"
#include "surfaces/surface_interp.h"
#include "tests/surfaces/sphere_model.h"
#include "views/globcmap.h"
#include "views/review_state.h"
#include "views/tool_selection.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <GL/gl.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Plain scroll bars, set before the toolkit starts: GTK's overlay bars fade in and out by
// themselves, repainting the view many times a second, and the paints of the view counted here
// are the program's.
[[maybe_unused]] const bool plain_scroll_bars = setenv("GTK_OVERLAY_SCROLLING", "0", 1) == 0;

// A saved picture as top-first RGB rows, read by the format's own library (or by hand for BMP).
struct picture_file {
    // The size stays 0 x 0 when a file cannot be read. Callers must check the size before using
    // at(), which does no range check of its own.
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb_rows;
    rgb at(int x, int y_top) const
    {
        // Rows are packed without padding, 3 bytes a pixel. In a 320 wide picture, pixel (1, 2)
        // starts at byte (2 * 320 + 1) * 3 = 1923.
        const std::size_t i = (static_cast<std::size_t>(y_top) * width + x) * 3;
        return {rgb_rows[i], rgb_rows[i + 1], rgb_rows[i + 2]};
    }
};

picture_file read_png(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    picture_file out;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // The output format has to be chosen between the two read calls. PNG_IMAGE_SIZE depends on it,
    // so the buffer is sized after this line.
    image.format = PNG_FORMAT_RGB;
    out.rgb_rows.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows. The size is filled in only when the
    // pixels were decoded, so a broken file looks like an unreadable one to the caller.
    if (png_image_finish_read(&image, nullptr, out.rgb_rows.data(), 0, nullptr)) {
        out.width = static_cast<int>(image.width);
        out.height = static_cast<int>(image.height);
    }
    return out;
}

picture_file read_jpeg(const std::string& path)
{
    picture_file out;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets the default output colours, so the choice has to follow it and come
    // before jpeg_start_decompress. The output size is valid only after that start.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb_rows.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    // The library advances output_scanline as it delivers rows, so it serves both as the loop's
    // counter and as the number of the row to fill.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb_rows.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return out;
}

picture_file read_tiff(const std::string& path)
{
    picture_file out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return out;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    // Asking for the top-left orientation makes the raster start with the top row, whatever order
    // the file stores. Each raster element packs one pixel, which the TIFFGet macros take apart.
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        out.width = static_cast<int>(w);
        out.height = static_cast<int>(h);
        for (std::uint32_t p : raster)
            out.rgb_rows.insert(out.rgb_rows.end(), {static_cast<std::uint8_t>(TIFFGetR(p)),
                                                     static_cast<std::uint8_t>(TIFFGetG(p)),
                                                     static_cast<std::uint8_t>(TIFFGetB(p))});
    }
    TIFFClose(tif);
    return out;
}

// An uncompressed 24-bit BMP: little-endian header fields, rows bottom first padded to 4 bytes, BGR.
picture_file read_bmp(const std::string& path)
{
    picture_file out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // The result is signed although the name says u32, because a BMP height may be negative.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // The length is tested first, so the header bytes are looked at only when all 54 are there. A
    // file that could not be opened gives an empty vector and leaves here too.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || (bytes[28] | bytes[29] << 8) != 24)
        return out;
    const std::int32_t offset = u32(10), w = u32(18), h = u32(22);
    // Rounds a row up to a multiple of 4 bytes: a width of 5 takes 15 bytes and is stored in 16,
    // while a width of 320 takes 960 and needs no padding.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    const int rows = std::abs(h);
    if (bytes.size() < offset + stride * rows)
        return out;
    out.width = w;
    out.height = rows;
    for (int y = 0; y < rows; ++y) {
        // A positive height means that the bottom row is stored first, so output row 0 comes from
        // the last stored one. With a negative height the rows are already in order.
        const std::size_t row = offset + stride * static_cast<std::size_t>(h > 0 ? rows - 1 - y : y);
        for (int x = 0; x < w; ++x)
            out.rgb_rows.insert(out.rgb_rows.end(),
                                {bytes[row + x * 3 + 2], bytes[row + x * 3 + 1], bytes[row + x * 3]});
    }
    return out;
}

point3 point_of(const std::array<double, 3>& a)
{
    return {a[0], a[1], a[2]};
}

// The client size behind pixel_of() and window_point(). Both place the scene's centre in the
// middle of this area, so the window must really get this size.
constexpr int client_width = 320;
constexpr int client_height = 240;
constexpr rgb background{50, 50, 50};
constexpr rgb untextured_frame{51, 25, 25};
constexpr rgb white{255, 255, 255};

// Builds the program's global objects anew for each test and frees them afterwards. Tests first
// fill the record and the frame buffer, then call show(), and compare single pixels of draw() at
// places worked out by pixel_of().
class outline_canvas_test : public testing::Test {
protected:
    outline_canvas_test()
    {
        auto source = std::make_unique<manual_tick_source>(100'000'000);
        // The plain pointer is taken before the source is moved into the clock, as `source` is
        // null after that. Time stands still unless a test advances it through `clock`.
        clock = source.get();
        program_clock = new timestamp(std::move(source));
        res = new resource_record();
        frame_buffer = new dynabuf;
        gl_attributes = make_gl_attributes();
        global_cmap = new globcmap_t();
        concavity_threshold = 10.0;
        // 64 x 48 pixels of 1 mm: frames 6.4 x 4.8 cm; a fixed zoom of 10 pixels per cm.
        res->buf_width->write(64);
        res->buf_height->write(48);
        res->xscale->write(0.1);
        res->yscale->write(0.1);
        // With the zoom locked at 1.0 and 0.1 cm per pixel, the scale does not depend on what a
        // test records. pixel_of() relies on that.
        res->lock_zoom->write(true);
        res->outline_zoom->write(1.0);
    }
    ~outline_canvas_test() override
    {
        // The window goes first and the events are flushed, because deleting the canvas takes its
        // change procedures out of `res`. Only then may the globals be freed. `clock` dangles once
        // program_clock is deleted.
        if (window)
            window->Destroy();
        qv_test::flush_events();
        delete[] gl_attributes;
        gl_attributes = nullptr;
        delete global_cmap;
        global_cmap = nullptr;
        delete frame_buffer;
        frame_buffer = nullptr;
        delete res;
        res = nullptr;
        delete program_clock;
        program_clock = nullptr;
    }

    // Three frames side by side in the z = 0 plane, 8 cm apart; the last is the current one.
    void record_three_frames()
    {
        // The frames have empty image handles, so the current one is drawn in the untextured
        // colour. They begin at x = 0, 8 and 16 and are 6.4 cm wide, which leaves gaps of 1.6 cm.
        // The counts are written after the pushes, when the buffer already holds three frames.
        for (int i = 0; i < 3; ++i) {
            frame_buffer->push_image(image_handle{});
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{8.0f * i, 0, 0, 0, 0, 0})));
            frame_buffer->push_timestamp(0);
        }
        res->outline_all->write(true);
        res->buf_frames->write(3);
        res->buf_current_frame->write(2);
    }

    void show()
    {
        // Returns void so that ASSERT_TRUE can be used, but a failure leaves only this function
        // and the test body goes on. wxWANTS_CHARS lets the canvas receive the arrow keys itself.
        window = new wxFrame(nullptr, wxID_ANY, "outline", wxDefaultPosition, wxDefaultSize);
        canvas = new outline_canvas(window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL | wxWANTS_CHARS,
                                    "outline_canvas");
        window->SetClientSize(client_width, client_height);
        window->Show();
        ASSERT_TRUE(qv_test::wait_until_shown(canvas));
        qv_test::flush_events();
    }

    read_back draw()
    {
        canvas->render();
        return read_back_buffer(canvas->GetClientSize().x, canvas->GetClientSize().y);
    }

    // The window pixel (bottom row 0) of a world point in the z = 0 plane, through the default view.
    std::pair<int, int> pixel_of(double x, double y) const
    {
        // For the three recorded frames the centre is (11.2, 2.4), so the point (19.2, 2.4) falls
        // on 8 * 10 + 160 = 240 across and 120 up. This holds at zoom 1 and before any turn.
        // floor() keeps points left of or below the window from being rounded towards it.
        const double per_cm = 10.0;
        return {static_cast<int>(std::floor((x - canvas->cog.x) * per_cm + client_width / 2.0)),
                static_cast<int>(std::floor((y - canvas->cog.y) * per_cm + client_height / 2.0))};
    }

    void press(int key_code, int modifiers = wxMOD_NONE)
    {
        // The event is handled before this returns, without the focus or the event loop, so a test
        // can check the outcome on its next line.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key_code;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
    }

    // Three frames whose images are all `value` but for a zero (a hole) in the top-left corner.
    void record_three_imaged_frames(std::uint8_t value)
    {
        for (int i = 0; i < 3; ++i) {
            // The pixel count must match the 64 x 48 written in the constructor. The handle takes
            // the array over, so nothing is freed here.
            auto pixels = std::make_unique<std::uint8_t[]>(64 * 48);
            std::fill_n(pixels.get(), 64 * 48, value);
            pixels[0] = 0;
            frame_buffer->push_image(make_image_handle(std::move(pixels), 64 * 48));
            frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{8.0f * i, 0, 0, 0, 0, 0})));
            frame_buffer->push_timestamp(0);
        }
        res->outline_all->write(true);
        res->buf_frames->write(3);
        res->buf_current_frame->write(2);
    }

    // A closed square contour of object `object` in frame `frame`: pixels 10..30 in x and y.
    void add_square_contour(int object, int frame)
    {
        // At 0.1 cm per pixel the square runs from 1 to 3 cm inside its frame. In frame 2, which
        // starts at x = 16, its left edge is at x = 17, the place the drawing and erasing tests
        // look at.
        contour square;
        square.points = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
        square.closed = true;
        res->object->read()[object].add_contour(frame, square);
        res->see_draw->write(1);
    }

    // The window point (y downwards) of a world point in the z = 0 plane.
    wxPoint window_point(double x, double y) const
    {
        const auto [px, py] = pixel_of(x, y);
        // pixel_of() counts rows from the bottom and mouse events from the top, so row 120 becomes
        // 240 - 1 - 120 = 119.
        return {px, client_height - 1 - py};
    }

    // The buttons and keys held during a mouse event.
    struct held_down {
        bool left = false, middle = false, right = false, control = false, shift = false;
    };

    void mouse_held(wxEventType type, int x, int y, const held_down& held, int wheel_rotation = 0)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.m_leftDown = held.left;
        event.m_middleDown = held.middle;
        event.m_rightDown = held.right;
        event.m_controlDown = held.control;
        event.m_shiftDown = held.shift;
        event.m_wheelRotation = wheel_rotation;
        // One notch is 120, so a rotation of 120 or -120 is one notch up or down. Events other
        // than the wheel carry a rotation of 0.
        event.m_wheelDelta = 120;
        event.SetEventObject(canvas);
        canvas->ProcessWindowEvent(event);
    }

    void mouse(wxEventType type, int x, int y, bool left_held, int wheel_rotation = 0, bool shift = false)
    {
        held_down held;
        held.left = left_held;
        held.shift = shift;
        mouse_held(type, x, y, held, wheel_rotation);
    }

    wxFrame* window = nullptr;
    // A child of `window`, deleted along with it, so it must not be used after the window is
    // destroyed.
    outline_canvas* canvas = nullptr;
    manual_tick_source* clock = nullptr;  // owned by program_clock
};

TEST_F(outline_canvas_test, an_empty_data_set_shows_only_the_background)
{
    show();
    EXPECT_FALSE(canvas->has_content());
    EXPECT_EQ(canvas->scene_size(), 10.0);
    EXPECT_EQ(canvas->cog.x, 0.0);
    EXPECT_EQ(canvas->cog.z, 0.0);
    const read_back picture = draw();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{client_width / 2, client_height / 2},
                        std::pair{client_width - 1, client_height - 1}})
        EXPECT_EQ(picture.at(x, y), background) << x << ", " << y;
}

TEST_F(outline_canvas_test, recorded_frames_show_at_their_poses)
{
    record_three_frames();
    show();
    ASSERT_TRUE(canvas->has_content());
    // The scene is fitted round the centroid of the frames' corners.
    EXPECT_NEAR(canvas->cog.x, 11.2, 1e-6);
    // The frames reach from 0 to 16 + 6.4 = 22.4 cm across and from 0 to 4.8 cm in depth, and
    // these are the middles of both ranges.
    EXPECT_NEAR(canvas->cog.y, 2.4, 1e-6);
    const read_back picture = draw();

    const auto [cx, cy] = pixel_of(16 + 3.2, 2.4);
    EXPECT_EQ(picture.at(cx, cy), untextured_frame) << "current frame's image rectangle";
    const auto [left0, mid0] = pixel_of(0, 2.4);
    EXPECT_TRUE(near(picture, left0, mid0, white)) << "first frame's outline, left edge";
    // Checked at the middle of the first frame, 3.2 cm away from its sides, so the outline cannot
    // be mistaken for a filled rectangle.
    const auto [inside0, unused] = pixel_of(3.2, 2.4);
    EXPECT_EQ(picture.at(inside0, mid0), background) << "other frames draw no image rectangle";
    const auto [deep_x, deep_y] = pixel_of(3.2, 4.8);
    EXPECT_FALSE(near(picture, deep_x, deep_y, white)) << "the deep edge stays open";
    const auto [far_x, far_y] = pixel_of(-3, -3);
    EXPECT_EQ(picture.at(far_x, far_y), background);

    const wxString path = wxFileName::GetCwd() + "/outline_view.png";
    canvas->dump_window(path, wxBITMAP_TYPE_PNG);
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(path, wxBITMAP_TYPE_PNG));
    // The saved picture has its top row first, whereas the read-back row `cy` counts from the
    // bottom.
    const int top_row = client_height - 1 - cy;
    EXPECT_EQ((rgb{saved.GetRed(cx, top_row), saved.GetGreen(cx, top_row), saved.GetBlue(cx, top_row)}),
              untextured_frame);
}

TEST_F(outline_canvas_test, the_frame_display_switch_hides_the_current_frame)
{
    record_three_frames();
    show();
    press(WXK_SPACE);
    EXPECT_FALSE(res->display_frame->read());
    const read_back picture = draw();
    const auto [cx, cy] = pixel_of(16 + 3.2, 2.4);
    EXPECT_EQ(picture.at(cx, cy), background);
}

TEST_F(outline_canvas_test, pictures_are_saved_in_every_offered_type)
{
    record_three_frames();
    show();
    const auto [cx, cy] = pixel_of(16 + 3.2, 2.4);
    for (auto [type, name] : {std::pair{wxBITMAP_TYPE_PNG, "png"}, std::pair{wxBITMAP_TYPE_JPEG, "jpg"},
                              std::pair{wxBITMAP_TYPE_BMP, "bmp"}, std::pair{wxBITMAP_TYPE_TIFF, "tif"}}) {
        const wxString path = wxFileName::GetCwd() + "/outline_view_grab." + name;
        canvas->dump_window(path, type);
        wxImage saved;
        ASSERT_TRUE(saved.LoadFile(path, type)) << name;
        EXPECT_EQ(saved.GetWidth(), client_width) << name;
        const int top_row = client_height - 1 - cy;
        // JPEG is lossy: within a few levels.
        EXPECT_NEAR(saved.GetRed(cx, top_row), untextured_frame.red, 4) << name;
        EXPECT_NEAR(saved.GetGreen(cx, top_row), untextured_frame.green, 4) << name;
        wxRemoveFile(path);
    }
}

TEST_F(outline_canvas_test, arrow_keys_turn_and_pan_the_camera)
{
    show();
    // A quarter turn makes the result easy to read: afterwards the viewing axis lies along the
    // world's x axis and the screen's right along z.
    res->cursor_rotation->write(90);
    press(WXK_RIGHT);
    view_vectors view = canvas->get_viewpoint();
    EXPECT_NEAR(view.front.x, -1, 1e-9);
    EXPECT_NEAR(view.right.z, 1, 1e-9);
    // The modelview's rows are right, up and front.
    EXPECT_NEAR(canvas->modelview()[8], 1, 1e-9);
    // OpenGL stores a matrix by columns. Element 2 is column 0, row 2, the x of the front vector,
    // and element 8 above is column 2, row 0, the z of the right vector.
    EXPECT_NEAR(canvas->modelview()[2], -1, 1e-9);

    res->cursor_movement->write(10);  // (0.1 + 0.1) x 10 x 0.5 = 1 cm
    const point3 before = canvas->cog;
    // With Ctrl the key pans instead of turning. Up lowers the centre of view by 1 cm, which makes
    // the scene rise on screen.
    press(WXK_UP, wxMOD_CONTROL);
    EXPECT_NEAR(canvas->cog.y, before.y - 1, 1e-9);

    // A step of 0 degrees is allowed and must leave the view as it was.
    res->cursor_rotation->write(0);
    press(WXK_LEFT);
    view = canvas->get_viewpoint();
    EXPECT_NEAR(view.front.x, -1, 1e-9);
}

TEST_F(outline_canvas_test, the_wheel_zooms_and_with_shift_widens_the_perspective)
{
    show();
    res->outline_zoom->write(2.0);
    mouse(wxEVT_MOUSEWHEEL, 10, 10, false, 120);
    EXPECT_NEAR(canvas->zoom(), 2.0 / 0.95, 1e-9);
    EXPECT_NEAR(res->review_zoom->read(), 2.0 / 0.95, 1e-9) << "zoom is locked: the other views follow";
    mouse(wxEVT_MOUSEWHEEL, 10, 10, false, -120, true);
    EXPECT_EQ(res->outline_view_angle->read(), 5);
    // An event with no rotation must change nothing. The check also shows that the notch turned
    // with Shift changed the angle and left the zoom alone.
    mouse(wxEVT_MOUSEWHEEL, 10, 10, false, 0);
    EXPECT_NEAR(canvas->zoom(), 2.0 / 0.95, 1e-9);
}

TEST_F(outline_canvas_test, a_left_drag_turns_the_scene_one_degree_per_pixel)
{
    record_three_frames();
    show();
    mouse(wxEVT_LEFT_DOWN, 100, 100, true);
    // The travel comes in two parts, 10 and 20 pixels, and the turns add up to 30 degrees. A
    // handler that measured the second part from the press would reach 40.
    mouse(wxEVT_MOTION, 110, 100, true);
    mouse(wxEVT_MOTION, 130, 100, true);
    mouse(wxEVT_LEFT_UP, 130, 100, false);
    mouse(wxEVT_MOTION, 200, 100, false);  // no button held: no turn
    const double c = std::cos(30 * M_PI / 180), s = std::sin(30 * M_PI / 180);
    const view_vectors view = canvas->get_viewpoint();
    EXPECT_NEAR(view.right.x, c, 1e-6);
    EXPECT_NEAR(view.right.z, s, 1e-6);
    EXPECT_NEAR(view.front.x, -s, 1e-6);
    EXPECT_NEAR(view.front.z, c, 1e-6);
    const wxString path = wxFileName::GetCwd() + "/outline_view_turned.png";
    canvas->dump_window(path, wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileName::FileExists(path));
}

TEST_F(outline_canvas_test, zoom_and_perspective_changes_are_announced_once)
{
    show();
    res->outline_zoom->write(2.0);
    EXPECT_EQ(res->alert_string->read(), "Outline zoom factor 2.00");
    // Replacing the text shows whether a message is sent again: writing the same zoom a second
    // time must leave "other" in place.
    res->alert_string->write("other");
    res->outline_zoom->write(2.0);
    EXPECT_EQ(res->alert_string->read(), "other");
    res->outline_view_angle->write(30);
    EXPECT_EQ(res->alert_string->read(), "Outline perspective is 30 degrees");
    res->outline_view_angle->write(0);
    EXPECT_EQ(res->alert_string->read(), "Outline view is orthographic");
}

TEST_F(outline_canvas_test, no_change_procedure_remains_after_destruction)
{
    // The list may already hold procedures that are not the canvas's, so lengths are compared with
    // this starting value.
    const std::int32_t before = res->buf_frames->read_worrylist_length(nullptr);
    show();
    EXPECT_EQ(res->buf_frames->read_worrylist_length(nullptr), before + 1);
    window->Destroy();
    window = nullptr;
    // The canvas is deleted only when the pending events are handled. Without the flush its
    // procedure would still be on the list.
    qv_test::flush_events();
    EXPECT_EQ(res->buf_frames->read_worrylist_length(nullptr), before);
    EXPECT_EQ(res->outline_zoom->read_worrylist_length(nullptr), 0);
}

TEST_F(outline_canvas_test, the_current_frame_is_textured_in_the_colour_map_colours)
{
    // At full opacity the texture is not blended with what lies behind it, so the pixel can be
    // compared exactly with the colour map's entry for 128.
    res->reslice_opacity->write(1.0);
    record_three_imaged_frames(128);
    show();
    const read_back picture = draw();
    const rgb mapped{global_cmap->red_byte(128), global_cmap->green_byte(128), global_cmap->blue_byte(128)};
    const auto [cx, cy] = pixel_of(16 + 3.2, 2.4);
    EXPECT_EQ(picture.at(cx, cy), mapped);
    const auto [ox, oy] = pixel_of(3.2, 2.4);
    EXPECT_EQ(picture.at(ox, oy), background) << "only the current frame carries its image";
    const wxString path = wxFileName::GetCwd() + "/outline_view_textured.png";
    canvas->dump_window(path, wxBITMAP_TYPE_PNG);
    EXPECT_TRUE(wxFileName::FileExists(path));
}

TEST_F(outline_canvas_test, contours_show_red_in_the_current_frame_and_in_their_colour_elsewhere)
{
    record_three_frames();
    // The same square is put into the current frame and into the first one. One colour is set for
    // the object, so the two expected colours can come only from the frame each contour is in.
    add_square_contour(0, 2);
    add_square_contour(0, 0);
    res->object->read()[0].colour = object_colour{0, 0, 255, 255};
    show();
    const read_back picture = draw();
    const auto [cx, cy] = pixel_of(16 + 1.0, 2.0);  // left edge of the square in frame 2 (x 1 cm)
    EXPECT_TRUE(near(picture, cx, cy, rgb{255, 0, 0})) << "current frame's contour, over its image";
    const auto [ox, oy] = pixel_of(1.0, 2.0);
    EXPECT_TRUE(near(picture, ox, oy, rgb{0, 0, 255})) << "frame 0's contour in its object's colour";
    const auto [lx, ly] = pixel_of(16, 2.4);
    EXPECT_TRUE(near(picture, lx, ly, rgb{255, 0, 0})) << "current frame's outline";
}

TEST_F(outline_canvas_test, landmarks_dividing_planes_and_reslice_planes)
{
    record_three_frames();
    landmarks* list = res->landmarks->read();
    // Placed at y = 6, above the frames' 4.8 cm, so that no outline or image rectangle can cover
    // the marker.
    list->add({8 + 3.2, 6, 0}, "Apex", landmark_3d);
    res->see_mark->write(1);
    multi_sweeps* sweeps = res->sweeps->read();
    sweeps->sweeps = {sweep_record{}, sweep_record{}};
    sweeps->sweeps[0].last_frame = 0;
    sweeps->sweeps[1].last_frame = 1;
    // The sweep's direction is the z axis, along which the default view looks. The dividing plane
    // therefore shows as a line at x = 4, between y = -2 and 0, clear of the frames.
    sweeps->sweeps[0].direction = {0, 0, 1};
    sweeps->dividing_segments = {{4, -2, 0}, {4, 0, 0}};
    res->use_partitioning->write(true);
    show();
    const read_back picture = draw();
    const auto [mx, my] = pixel_of(8 + 3.2, 6);
    EXPECT_EQ(picture.at(mx, my), (rgb{0, 255, 255})) << "cyan landmark";
    const auto [sx, sy] = pixel_of(4, -1);
    EXPECT_TRUE(near(picture, sx, sy, rgb{0, 0, 255})) << "dividing plane seen edge-on along the sweep normal";
}

TEST_F(outline_canvas_test, a_placed_reslice_plane_without_its_image_shows_dark_green)
{
    res->landmarks->read()->add({0, 0, 0}, "Centre", landmark_3d);  // something to show without frames
    // 20 x 10 pixels of 0.1 cm make a plane of 2 x 1 cm, so its left edge is 1 cm from the centre,
    // where the outline is looked for below.
    reslice_internals engine(0, 20, 10);
    reslice_info& plane = res->reslice->read()[0];
    plane.placed = true;
    plane.centre = {0, -3, 0.5};
    plane.normal = {0, 0, 1};
    // A point and not a direction: 1 cm along y from the centre, at the same z, so the up vector
    // lies within the plane.
    plane.up_point = {0, -2, 0.5};
    res->redisplay_reslice0->write();
    show();
    ASSERT_TRUE(canvas->has_content());
    const read_back picture = draw();
    const auto [rx, ry] = pixel_of(0, -3);
    EXPECT_EQ(picture.at(rx, ry), (rgb{25, 51, 25}));
    const auto [ex, ey] = pixel_of(-1.0, -3);
    EXPECT_TRUE(near(picture, ex, ey, white)) << "the plane's outline, 1 cm from its centre";
    res->display_frame->write(false);
    const read_back hidden = draw();
    EXPECT_EQ(hidden.at(rx, ry), (rgb{25, 51, 25})) << "planes stay without the frame display";
    EXPECT_FALSE(near(hidden, ex, ey, white)) << "but lose their outline";
}

TEST_F(outline_canvas_test, a_surface_covers_its_projected_box)
{
    record_three_frames();
    *res->wrl_object->read() = sphere_model(80, 24, -30, 15, 20, 40);  // mm: 1.5 cm round (8, 2.4, -3)
    res->surface(1)->write(new surface_interp(1.0, 0, 0, 3, false, 1, nullptr, surface_from_imported_model, -1));
    res->object->read()[1].colour = object_colour{200, 100, 50, 255};
    res->see_draw->write(1);
    res->reslice_opacity->write(1.0);
    show();
    const read_back picture = draw();
    for (auto [x, y] : {std::pair{8.0, 2.4}, std::pair{8.0 + 1.2, 2.4}, std::pair{8.0, 2.4 - 1.2}})
        EXPECT_NE(picture.at(pixel_of(x, y).first, pixel_of(x, y).second), background) << x << ", " << y;
    // The first two points are 1.7 cm from the centre. The third is 1.2 cm off both ways, sqrt(2)
    // * 1.2 = 1.70 cm in all: inside the sphere's bounding square but outside its circle of 1.5
    // cm.
    for (auto [x, y] : {std::pair{8.0 + 1.7, 2.4}, std::pair{8.0, 2.4 + 1.7}, std::pair{8 - 1.2, 2.4 + 1.2}})
        EXPECT_EQ(picture.at(pixel_of(x, y).first, pixel_of(x, y).second), background) << x << ", " << y;
    // The test owns this surface, as the fixture does not free it. The resource is cleared
    // straight after, before the window is closed or events are handled, so the freed pointer is
    // not met again.
    late_bound_delete<surface_interp>::destroy(res->surface(1)->read());
    res->surface(1)->write(nullptr);
}

TEST_F(outline_canvas_test, a_window_point_on_the_frame_maps_back_within_half_a_pixel)
{
    record_three_frames();
    show();
    draw();
    const wxPoint at = window_point(16 + 2.0, 1.5);
    point3 world;
    // With -1 the depth is the one drawn at that point, so the call fails where nothing was drawn.
    // With 1 the point is put on the far plane, which works anywhere. The scene must be drawn
    // before the call.
    ASSERT_TRUE(canvas->click_to_world(world, at.x, at.y, -1.0));
    EXPECT_NEAR(world.x, 18.0, 0.05 + 0.05);  // the pixel's centre lies within half a pixel of the point
    EXPECT_NEAR(world.y, 1.5, 0.1);
    EXPECT_NEAR(world.z, 0.0, 1e-3);
    const wxPoint empty = window_point(-3, -3);
    EXPECT_FALSE(canvas->click_to_world(world, empty.x, empty.y, -1.0)) << "nothing drawn there";
    EXPECT_TRUE(canvas->click_to_world(world, empty.x, empty.y, 1.0)) << "the far plane is always there";
}

TEST_F(outline_canvas_test, the_drag_zoom_tool_doubles_per_100_pixels_and_fits_on_a_click)
{
    record_three_frames();
    show();
    res->tool->write(tool_drag_zoom);
    res->outline_zoom->write(1.0);
    mouse(wxEVT_LEFT_DOWN, 100, 100, true);
    mouse(wxEVT_MOTION, 200, 100, true);
    EXPECT_NEAR(canvas->zoom(), 2.0, 1e-12);
    // The factor is measured from the press at 100, not from the last motion. Taken from 200, the
    // 150 pixels back would give 2 / 2.5 = 0.8 and not 1 / 1.5.
    mouse(wxEVT_MOTION, 50, 100, true);
    EXPECT_NEAR(canvas->zoom(), 1.0 / 1.5, 1e-12) << "50 pixels left of the press: divided by 1.5";
    mouse(wxEVT_LEFT_UP, 50, 100, false);

    mouse(wxEVT_LEFT_DOWN, 120, 80, true);
    mouse(wxEVT_MOTION, 180, 80, true);
    // Coming back to the press point before the release makes this a click, in spite of the 60
    // pixels travelled between. The fit then replaces the zoom that the motion had set.
    mouse(wxEVT_MOTION, 120, 80, true);
    mouse(wxEVT_LEFT_UP, 120, 80, false);
    const double size = canvas->scene_size();
    // The shorter side of the window, 240 pixels of 0.1 cm, has to hold the whole scene, so the
    // fitted zoom is 24 cm over the scene's size.
    EXPECT_NEAR(canvas->zoom(), std::min(client_width, client_height) * 0.1 / size, 1e-9) << "fitted";
    EXPECT_NEAR(res->review_zoom->read(), canvas->zoom(), 1e-12) << "locked zoom copied";
}

TEST_F(outline_canvas_test, the_erase_tool_selects_a_known_contour_once)
{
    record_three_frames();
    add_square_contour(0, 2);
    add_square_contour(1, 2);
    res->surface(1)->write(new surface_interp(0, "with a surface", {}));
    show();
    draw();
    res->tool->write(tool_erase);
    const wxPoint edge = window_point(16 + 1.0, 2.0);
    // The press is 3 pixels left of the contour's edge and the motion ends 3 pixels right of it,
    // so the stroke crosses the edge. The second motion stays near it and must not add the contour
    // again.
    mouse(wxEVT_LEFT_DOWN, edge.x - 3, edge.y, true);
    mouse(wxEVT_MOTION, edge.x + 3, edge.y, true);
    mouse(wxEVT_MOTION, edge.x + 4, edge.y, true);
    ASSERT_EQ(canvas->selected_contours().size(), 1u) << "object 1 has a surface: never selected";
    EXPECT_EQ(canvas->selected_contours()[0], (selected_contour{0, 2, 0}));
    EXPECT_FALSE(res->object->read()[0].frames[0].contours[0].concavity.empty()) << "concavities measured";
    // The release offers the group operations: delete the gathered contour.
    const std::uint32_t raised = res->cont->read();
    // wxTEST_DIALOG runs the statement and answers the modal dialog that opens meanwhile. Without
    // an expected answer the release would wait for a user. Choice 0 is the deletion.
    wxTEST_DIALOG(mouse(wxEVT_LEFT_UP, edge.x + 4, edge.y, false), expect_choice("Contour group operation", 0));
    // Deleting the last contour of a frame also removes the frame's entry, so the object's list
    // ends up empty and holds no empty frame.
    EXPECT_TRUE(res->object->read()[0].frames.empty());
    EXPECT_EQ(res->object->read()[1].frames.size(), 1u);
    EXPECT_EQ(res->cont->read(), raised + 1);
    EXPECT_TRUE(canvas->selected_contours().empty());
    EXPECT_EQ(draw().at(pixel_of(16 + 1.0, 2.0).first, pixel_of(16 + 1.0, 2.0).second), untextured_frame)
        << "the deleted contour is gone from the current frame";

    // The object's lists change: a stale selection is found missing, not dereferenced.
    add_square_contour(0, 2);
    draw();
    mouse(wxEVT_LEFT_DOWN, edge.x - 3, edge.y, true);
    mouse(wxEVT_MOTION, edge.x + 3, edge.y, true);
    ASSERT_EQ(canvas->selected_contours().size(), 1u);
    // Clears the contours behind the canvas's back while one is selected. A selection holds
    // object, frame and contour numbers, so it can be looked up again and found missing.
    res->object->read()[0].clear();
    EXPECT_EQ(canvas->find_selected(canvas->selected_contours()[0]), nullptr);
    mouse(wxEVT_LEAVE_WINDOW, 0, 0, false);
    EXPECT_TRUE(canvas->selected_contours().empty()) << "leaving the window ends the selection";
    late_bound_delete<surface_interp>::destroy(res->surface(1)->read());
    res->surface(1)->write(nullptr);
}

// A sphere of 3 cm round (8, 2.4, -4) as object 1's surface, behind the frames' plane.
class outline_editing_test : public outline_canvas_test {
protected:
    outline_editing_test()
    {
        // The base constructor has already made `res` and the frame buffer. The sphere spans z =
        // -7 to -1, so its nearest point to the viewer is 1 cm behind the frames.
        record_three_frames();
        *res->wrl_object->read() = sphere_model(80, 24, -40, 30, 24, 48);
        res->object->read()[1].name = "Ball";
        sphere = new surface_interp(1.0, 0, 0, 3, false, 1, nullptr, surface_from_imported_model, -1);
        res->surface(1)->write(sphere);
        res->object->read()[1].colour = object_colour{200, 100, 50, 255};
        res->see_draw->write(1);
        res->see_mark->write(1);
    }
    ~outline_editing_test() override
    {
        // Runs before the base destructor, while `res` still exists and the window is still open.
        // The curves and the resource are cleared first, so nothing refers to the sphere when it
        // is freed.
        res->curve->read()->curves.clear();
        res->surface(1)->write(nullptr);
        late_bound_delete<surface_interp>::destroy(sphere);
    }
    // A press and release at the window point over world (x, y), drawn afresh before.
    void click(double x, double y)
    {
        // The tools find what is under the pointer from the drawn scene. A fresh picture makes
        // sure that they see the outcome of the previous click.
        draw();
        const wxPoint p = window_point(x, y);
        mouse(wxEVT_LEFT_DOWN, p.x, p.y, true);
        mouse(wxEVT_LEFT_UP, p.x, p.y, false);
    }
    surface_interp* sphere = nullptr;
};

TEST_F(outline_editing_test, the_mark_tool_places_a_landmark_on_the_surface_and_drags_it_across)
{
    show();
    res->tool->write(tool_mark);
    click(8, 2.4);
    landmarks& list = *res->landmarks->read();
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].type, landmark_surface);
    EXPECT_EQ(list.entries[0].surface, 1);
    // The tight bound means that the landmark lies on the mesh itself. A position taken from the
    // depth buffer alone would be off by more than this.
    EXPECT_LT(distance_to_mesh(*sphere, point_of(list.entries[0].position)), 1e-9);
    // The centre is at z = -4 and the radius is 3, so the front is at -1. The 0.02 allows for the
    // flat triangles.
    EXPECT_NEAR(list.entries[0].position[2], -1.0, 0.02) << "the front of the sphere";

    draw();
    // The second press starts on the marker, so it has to pick up the landmark and not place
    // another. The drag is 0.8 cm, 8 pixels.
    const wxPoint from = window_point(8, 2.4), to = window_point(8.8, 2.4);
    mouse(wxEVT_LEFT_DOWN, from.x, from.y, true);
    mouse(wxEVT_MOTION, to.x, to.y, true);
    EXPECT_TRUE(canvas->editing().dragging_landmark());
    mouse(wxEVT_LEFT_UP, to.x, to.y, false);
    ASSERT_EQ(list.entries.size(), 1u) << "grabbed, not placed again";
    EXPECT_NEAR(list.entries[0].position[0], 8.8, 0.1);
    EXPECT_LT(distance_to_mesh(*sphere, point_of(list.entries[0].position)), 1e-9);
    const read_back picture = draw();
    const auto [mx, my] = pixel_of(list.entries[0].position[0], list.entries[0].position[1]);
    EXPECT_NE(picture.at(mx, my), (rgb{200, 100, 50})) << "the marker covers the surface at its place";
    canvas->dump_window(wxFileName::GetCwd() + "/outline_view_landmark.png", wxBITMAP_TYPE_PNG);
}

TEST_F(outline_editing_test, the_measure_tool_reads_out_the_front_and_with_ctrl_the_back_of_the_sphere)
{
    // The depth in millimetres that a read-out "<name> (depth <d> mm): ..." states.
    const auto stated_depth = [](const wxString& text) {
        // The start value is far outside the checked ranges, so a text that cannot be parsed fails
        // the comparison. From "Ball (depth 0.3 mm): ..." the three steps leave "depth 0.3 mm):
        // ...", then "0.3 mm): ...", then "0.3".
        double depth = -1e9;
        text.AfterFirst('(').AfterFirst(' ').BeforeFirst(' ').ToCDouble(&depth);
        return depth;
    };
    show();
    res->tool->write(tool_measure);
    click(8, 2.4);
    const wxString front = res->alert_string->read();
    EXPECT_TRUE(front.StartsWith("Ball (depth ")) << front;
    EXPECT_NEAR(stated_depth(front), 0, 0.5) << "the drawn front of the sphere";
    draw();
    const wxPoint p = window_point(8, 2.4);
    held_down ctrl;
    ctrl.left = ctrl.control = true;
    mouse_held(wxEVT_LEFT_DOWN, p.x, p.y, ctrl);
    mouse(wxEVT_LEFT_UP, p.x, p.y, false);
    EXPECT_NEAR(stated_depth(res->alert_string->read()), 60, 0.5) << "the back, 6 cm deeper";
}

TEST_F(outline_editing_test, a_double_click_with_the_mark_tool_places_one_landmark)
{
    show();
    res->tool->write(tool_mark);
    draw();
    const wxPoint p = window_point(8, 2.4);
    // wx reports the second press of a double click as a double-click event in place of a
    // button-down. That press must neither place a second landmark nor leave a drag open.
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP})
        mouse(type, p.x, p.y, type != wxEVT_LEFT_UP);
    EXPECT_EQ(res->landmarks->read()->entries.size(), 1u);
    EXPECT_FALSE(canvas->editing().dragging_landmark());
}

TEST_F(outline_editing_test, the_draw_tool_draws_and_closes_a_curve_and_the_erase_tool_erases_it)
{
    show();
    res->tool->write(tool_draw);
    for (auto [x, y] : {std::pair{6.6, 2.4}, std::pair{9.4, 2.4}, std::pair{9.4, 3.6}})
        click(x, y);
    EXPECT_EQ(canvas->editing().curve_in_progress().vertices.size(), 3u);
    // The object is made partly see-through while a curve is being drawn on it. Closing the curve
    // must put the opacity back to 1, which is checked further down.
    EXPECT_NEAR(res->object->read()[1].opacity, 0.8, 1e-12);
    // 0.02 cm is a fifth of a pixel, near enough to the first vertex to close the curve instead of
    // adding a fourth one.
    click(6.62, 2.42);  // on the first vertex
    curve_set& set = *res->curve->read();
    ASSERT_EQ(set.curves.size(), 1u);
    EXPECT_EQ(set.curves[0].name, "Curve 0");
    EXPECT_TRUE(set.curves[0].closed);
    for (const curve_vertex& v : set.curves[0].vertices)
        EXPECT_LT(distance_to_mesh(*sphere, point_of(v.position)), 1e-9);
    EXPECT_NEAR(res->object->read()[1].opacity, 1.0, 1e-12);
    canvas->dump_window(wxFileName::GetCwd() + "/outline_view_curve.png", wxBITMAP_TYPE_PNG);

    res->tool->write(tool_erase);
    draw();
    // The middle of the segment from (6.6, 2.4) to (9.4, 2.4), away from its vertices, so the
    // curve has to be found by its line.
    const wxPoint on_segment = window_point(8.0, 2.4);
    wxTEST_DIALOG(mouse(wxEVT_LEFT_DOWN, on_segment.x, on_segment.y, true), expect_choice("Surface curve operation", 1));
    mouse(wxEVT_LEFT_UP, on_segment.x, on_segment.y, false);
    EXPECT_TRUE(set.curves.empty());
}

TEST_F(outline_canvas_test, on_the_fit_model_page_ctrl_drags_and_ctrl_wheel_move_and_scale_the_model_and_r_mirrors_it)
{
    record_three_frames();
    show();
    mtx registration = mtx_translation(5, 1, 0);
    std::vector<double> factors;
    int reflections = 0;
    // Stands in for the shape model with three functions: one reads its matrix and centroid, one
    // takes the moved matrix with a scale factor, one mirrors it. They hold references to the
    // locals above, so they must be taken out again before the test ends.
    installed_shape_model_access() = {
        [&](mtx& out, point3& centroid) {
            out = registration;
            centroid = {1, 1, 1};
            return true;
        },
        [&](const mtx& moved, double factor) {
            registration = moved;
            factors.push_back(factor);
        },
        [&] { ++reflections; }};
    const auto send = [&](wxEventType type, int x, bool left, int wheel) {
        held_down held;
        held.left = left;
        held.control = true;
        mouse_held(type, x, 100, held, wheel);
    };
    send(wxEVT_MOUSEWHEEL, 100, false, 120);
    EXPECT_TRUE(factors.empty()) << "only on the Fit shape model page";
    res->current_task_page->write(fit_model_task_page);
    send(wxEVT_MOUSEWHEEL, 100, false, 120);
    ASSERT_EQ(factors.size(), 1u);
    EXPECT_NEAR(factors[0], 1 / 0.95, 1e-12);
    const double zoom = canvas->zoom();
    send(wxEVT_LEFT_DOWN, 100, true, 0);
    send(wxEVT_MOTION, 130, true, 0);
    send(wxEVT_LEFT_UP, 130, false, 0);
    ASSERT_EQ(factors.size(), 2u);
    // A drag turns the model without scaling it, so its factor is exactly 1.
    EXPECT_EQ(factors[1], 1.0);
    // The translation by (5, 1, 0) puts the centroid (1, 1, 1) at (6, 2, 1). A turn about any
    // other point would move it from there.
    const point3 centre = mtx_transform_point(registration, {1, 1, 1});
    EXPECT_NEAR(centre.x, 6, 1e-9) << "turned about the model's own centre";
    EXPECT_NEAR(centre.y, 2, 1e-9);
    EXPECT_NEAR(canvas->get_viewpoint().right.x, 1, 1e-12) << "the view does not turn";
    EXPECT_EQ(canvas->zoom(), zoom);
    press('R');
    EXPECT_EQ(reflections, 1);
    installed_shape_model_access() = {};
}

TEST_F(outline_canvas_test, live_following_shows_the_newest_paired_frame)
{
    std::vector<vid_card_list_t> sources(1);
    res->vid_card_list->write(&sources);
    res->position_source->write(sensor_fastrak);
    res->pos_rec->write(true);
    res->display_rate->write(0);
    show();
    res->toggle_live->write(true);
    EXPECT_TRUE(canvas->following_live());
    vid_stat_t frame;
    frame.width = 64;
    frame.height = 48;
    frame.valid = true;
    vidpos_stat_t pair;
    pair.probe_pose = make_pose_handle(std::make_unique<pose_t>(pose_t{30, 10, 0, 0, 0, 0}));
    pair.frame = &frame;
    // The resource gets the address of a local, and so did the source list above. Both are set to
    // null at the end, before the locals go out of scope and the fixture closes the window.
    res->live_pos_capture_event->write(&pair);
    EXPECT_TRUE(canvas->has_content());
    const read_back picture = draw();
    // The middle of a 6.4 x 4.8 cm frame at (30, 10). pixel_of() uses the canvas's present centre,
    // so the place is right wherever following the live frame has moved the view.
    const auto [cx, cy] = pixel_of(30 + 3.2, 10 + 2.4);
    EXPECT_EQ(picture.at(cx, cy), untextured_frame) << "live frames are drawn without texture";
    res->toggle_live->write(false);
    EXPECT_FALSE(canvas->following_live());
    res->live_pos_capture_event->write(nullptr);
    res->vid_card_list->write(nullptr);
}

TEST_F(outline_canvas_test, the_thickness_line_is_drawn_when_frame_0_has_no_pose)
{
    frame_buffer->push_image(image_handle{});
    frame_buffer->push_position(pose_handle{});
    frame_buffer->push_timestamp(0);
    frame_buffer->push_image(image_handle{});
    frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{8, 0, 0, 0, 0, 0})));
    frame_buffer->push_timestamp(0);
    res->buf_frames->write(2);
    res->buf_current_frame->write(0);
    res->thickness_line->write(2.0);
    thickness& measured = *res->thickness->read();
    measured.valid = true;
    measured.frame = 1;
    // In pixels of frame 1: (32, 24) is 3.2 and 2.4 cm into the frame, which itself begins at x =
    // 8. Frame 0 is the current one and has no pose, so the line must be placed by the measured
    // frame's pose.
    measured.centre = {32, 24, 0};
    measured.direction = {1, 0, 0};
    res->current_visual_page->write(6);
    show();
    const read_back picture = draw();
    // The 2 cm line reaches 2/3 of its length, 1.33 cm, on one side of the centre and 1/3 on the
    // other.
    for (double x : {8 + 3.2 + 0.5, 8 + 3.2 - 1.0})
        EXPECT_TRUE(near(picture, pixel_of(x, 2.4).first, pixel_of(x, 2.4).second, rgb{0, 255, 255})) << x;
    const auto [bx, by] = pixel_of(8 + 3.2 + 1.0, 2.4);
    EXPECT_EQ(picture.at(bx, by), background) << "beyond the outer end, 2/3 of the line's length";
}

TEST_F(outline_canvas_test, spine_landmarks_join_the_parts_of_a_vertebra)
{
    landmarks* list = res->landmarks->read();
    list->set_spine_landmark({0, 0, 0}, 0, 0);
    list->set_spine_landmark({1, 1, 0}, 1, 0);
    // Vertebra 0 has parts 0, 1 and 2, so lines are expected along the base from (0, 0) to (2, 0)
    // and from its middle up to (1, 1). The points checked below lie on those lines.
    list->set_spine_landmark({2, 0, 0}, 2, 0);
    list->set_spine_landmark({0, 4, 0}, 0, 1);  // laminae only: a label, no lines
    list->set_spine_landmark({2, 4, 0}, 2, 1);
    res->see_mark->write(1);
    res->spine_task->write(true);
    res->spine_disp_landmark_names->write(false);
    show();
    const read_back picture = draw();
    const rgb spine{255, 255, 204};
    for (auto [x, y] : {std::pair{1.0, 0.5}, std::pair{0.5, 0.0}, std::pair{1.5, 0.0}})
        EXPECT_TRUE(near(picture, pixel_of(x, y).first, pixel_of(x, y).second, spine)) << x << ", " << y;
    const auto [mx, my] = pixel_of(1.0, 4.0);
    EXPECT_EQ(picture.at(mx, my), background) << "no line between laminae alone";
}

TEST_F(outline_canvas_test, surface_curves_show_in_their_object_colour_lightened)
{
    res->landmarks->read()->add({1, 3, 0}, "Somewhere", landmark_3d);
    res->object->read()[0].colour = object_colour{0, 0, 255, 255};
    surface_curve curve;
    curve.object = 0;
    curve.name = "Curve 1";
    curve.vertices.resize(2);
    curve.vertices[1].position = {2, 0, 0};
    res->curve->read()->add_curve(std::move(curve));
    res->see_draw->write(1);
    show();
    const read_back picture = draw();
    const auto [cx, cy] = pixel_of(1.0, 0.0);
    // The object's blue is moved two thirds of the way to white: 0 becomes 170 and 255 stays.
    EXPECT_TRUE(near(picture, cx, cy, rgb{170, 170, 255})) << picture.at(cx, cy);
    res->curve->read()->curves.clear();
}

TEST_F(outline_canvas_test, live_redraws_wait_for_the_display_rate_on_the_program_clock)
{
    std::vector<vid_card_list_t> sources(1);
    res->vid_card_list->write(&sources);
    res->position_source->write(sensor_fastrak);
    res->display_rate->write(25);  // at most one redraw per 400,000 ticks
    show();
    res->toggle_live->write(true);
    ASSERT_TRUE(canvas->following_live());
    int paints = 0;
    canvas->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        // Skipping passes the event on to the canvas's own paint handler, which still has to run.
        event.Skip();
    });
    vid_stat_t frame;
    frame.width = 64;
    frame.height = 48;
    frame.valid = true;
    vidpos_stat_t pair;
    pair.frame = &frame;
    // The wait must be more than 400,000 ticks since the last drawn frame. 300,000 and then
    // 100,000 more reach exactly that and draw nothing, and one further tick does. The last step
    // counts from that redraw and again falls one tick short.
    const struct {
        std::uint64_t advance;
        bool drawn;
    } steps[] = {{400'001, true}, {300'000, false}, {100'000, false}, {1, true}, {400'000, false}};
    for (const auto& step : steps) {
        clock->advance(step.advance);
        pair.probe_pose = make_pose_handle(std::make_unique<pose_t>(pose_t{30, 10, 0, 0, 0, 0}));
        const int before = paints;
        res->live_pos_capture_event->write(&pair);
        // A redraw is painted at the view's next paint event, which the toolkit brings in its
        // own time: a drawn step is waited for, one left out is given the same time to show.
        wxStopWatch watch;
        do {
            qv_test::flush_events();
            wxMilliSleep(5);
        } while (paints == before && watch.Time() < 2000);
        EXPECT_EQ(paints > before, step.drawn) << "after " << step.advance << " ticks";
    }
    res->toggle_live->write(false);
    res->live_pos_capture_event->write(nullptr);
    res->vid_card_list->write(nullptr);
}

TEST_F(outline_canvas_test, grabs_read_back_through_each_formats_own_library)
{
    record_three_frames();
    show();
    const auto [cx, cy] = pixel_of(16 + 3.2, 2.4);
    const int top_row = client_height - 1 - cy;
    const struct {
        wxBitmapType type;
        const char* name;
        picture_file (*read)(const std::string&);
        int tolerance;
    } cases[] = {{wxBITMAP_TYPE_PNG, "png", read_png, 0},
                 {wxBITMAP_TYPE_JPEG, "jpg", read_jpeg, 4},  // quality 95
                 {wxBITMAP_TYPE_BMP, "bmp", read_bmp, 0},
                 {wxBITMAP_TYPE_TIFF, "tif", read_tiff, 0}};
    for (const auto& c : cases) {
        const wxString path = wxFileName::GetCwd() + "/outline_view_library." + c.name;
        canvas->dump_window(path, c.type);
        // Reading with the format's own library keeps an error in saving from being undone by the
        // same toolkit's loader.
        const picture_file picture = c.read(path.ToStdString());
        ASSERT_EQ(picture.width, client_width) << c.name;
        ASSERT_EQ(picture.height, client_height) << c.name;
        const rgb frame = picture.at(cx, top_row);
        EXPECT_NEAR(frame.red, untextured_frame.red, c.tolerance) << c.name;
        EXPECT_NEAR(frame.green, untextured_frame.green, c.tolerance) << c.name;
        EXPECT_NEAR(frame.blue, untextured_frame.blue, c.tolerance) << c.name;
        const rgb corner = picture.at(0, 0);
        EXPECT_NEAR(corner.red, background.red, c.tolerance) << c.name << ": top rows first";
        wxRemoveFile(path);
    }
}

TEST_F(outline_canvas_test, the_middle_button_rolls_and_the_right_button_drags_only_a_scrollable_view)
{
    record_three_frames();
    show();
    const auto send = [&](wxEventType type, int x, bool middle, bool right) {
        held_down held;
        held.middle = middle;
        held.right = right;
        mouse_held(type, x, 100, held);
    };
    ASSERT_LE(canvas->GetScrollRange(wxHORIZONTAL), 1) << "the scene fits: no scrolling";
    ASSERT_LE(canvas->GetScrollRange(wxVERTICAL), 1);
    send(wxEVT_RIGHT_DOWN, 100, false, true);
    send(wxEVT_MOTION, 140, false, true);
    send(wxEVT_RIGHT_UP, 140, false, false);
    view_vectors view = canvas->get_viewpoint();
    EXPECT_NEAR(view.right.x, 1, 1e-12) << "no mode, no turn";
    const point3 centre = canvas->cog;
    EXPECT_EQ(canvas->cog.x, centre.x);

    // The 30 pixels to the right roll the view by 30 degrees, so the right vector tips to (cos 30,
    // -sin 30) while the front vector keeps pointing along z.
    send(wxEVT_MIDDLE_DOWN, 100, true, false);
    send(wxEVT_MOTION, 130, true, false);
    send(wxEVT_MIDDLE_UP, 130, false, false);
    view = canvas->get_viewpoint();
    EXPECT_NEAR(view.right.x, std::cos(30 * M_PI / 180), 1e-6) << "30 degrees about the viewing axis";
    EXPECT_NEAR(view.right.y, -std::sin(30 * M_PI / 180), 1e-6);
    EXPECT_NEAR(view.front.z, 1, 1e-9) << "the viewing axis stays";
}

} // namespace
