// The review view on screen: pixels read back from the back buffer right after the view has
// drawn, compared with the resampler's own output, and the saved pictures.
#include "gl_read_back.h"
#include "review_screen_test.h"

#include "acquisition/image_source_backend.h"
#include "acquisition/qv_video_capture.h"
#include "app/gl_attributes.h"
#include "platform/simulated_trackers.h"
#include "positions/live_pos.h"
#include "positions/paired_frame_access.h"
#include "positions/posinfo.h"
#include "positions/vidpos_stat.h"
#include "resources/display_derivation.h"
#include "strain/rf_review_services.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// Small enough to fit the window at zoom 1, and wider than high so that swapped axes would show
// up.
constexpr int image_width = 64;
constexpr int image_height = 48;

class review_canvas_test : public review_screen_test {
protected:
    review_canvas_test() : review_screen_test(image_width, image_height)
    {
        // This conversion writes nothing and leaves its outputs as they were, so the tests depend
        // only on the pixel bytes they supply.
        install_rf_display_conversion([](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>&,
                                         std::int32_t&, std::int32_t&, bool) {});
    }
    ~review_canvas_test() override
    {
        // The installed functions outlive the fixture, so both are cleared here. This also drops
        // the filter_rf that dual_display_test installs, which would otherwise reach later tests.
        install_rf_display_conversion({});
        installed_rf_review_services() = {};
    }

    // A frame of distinct values: every resampled pixel tells where it came from.
    static image_handle patterned_frame(int salt)
    {
        // Values run from 1 to 250 and never reach 0. With salt 0, the pixel at x = 10, y = 2 is 1
        // + (30 + 10) % 250 = 41, and another salt shifts the whole pattern so that two frames
        // differ.
        auto pixels = std::make_unique<std::uint8_t[]>(image_width * image_height);
        for (int y = 0; y < image_height; ++y)
            for (int x = 0; x < image_width; ++x)
                pixels[y * image_width + x] = static_cast<std::uint8_t>(1 + (x * 3 + y * 5 + salt) % 250);
        return make_image_handle(std::move(pixels), image_width * image_height);
    }

    read_back draw()
    {
        // The pixels must be read before any buffer swap, because the contents of the back buffer
        // are undefined after one.
        canvas->render();
        return read_back_buffer(canvas->state().frame.client_width, canvas->state().frame.client_height);
    }

    // The resampler's output for a picture of the state's image.
    std::vector<std::uint8_t> expected(const std::uint8_t* source, int width, int height, float origin_x,
                                       float origin_y, bool holes, bool grey) const
    {
        const view_frame& frame = canvas->state().frame;
        // Three bytes a pixel with no padding between rows, the layout in which expect_block
        // indexes it.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
        // A negative vertical zoom makes the resampler flip the picture. Normally the first image
        // row is shown at the top although GL counts rows from the bottom; an inverted scan keeps
        // the positive zoom.
        const float zoom_y = static_cast<float>(res->invert_bscan->read() ? frame.zoom_y : -frame.zoom_y);
        global_cmap->zoom_image_rgba(source, frame.image_width, frame.image_height, out.data(), width, height, origin_x, origin_y,
                                     static_cast<float>(frame.zoom_x), zoom_y, holes, grey, 1.0, nullptr);
        return out;
    }

    // Compares a block of the read-back with a picture whose bottom left is at (x0, y0).
    static void expect_block(const read_back& got, const std::vector<std::uint8_t>& want, int x0, int y0, int width,
                             int height, const char* what)
    {
        // Stopping at five mismatches keeps a wholly wrong picture from printing thousands of
        // failures.
        int mismatches = 0;
        for (int y = 0; y < height && mismatches < 5; ++y)
            for (int x = 0; x < width && mismatches < 5; ++x) {
                // Row 0 is the bottom row in both pictures, so no flip is needed. In a picture 64
                // wide, pixel (3, 2) starts at byte (2 * 64 + 3) * 3 = 393.
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
                const rgb wanted{want[i], want[i + 1], want[i + 2]};
                if (got.at(x0 + x, y0 + y) != wanted) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << got.at(x0 + x, y0 + y)
                                  << ", expected " << wanted;
                    ++mismatches;
                }
            }
    }

    void expect_view_matches_resampler(const char* what)
    {
        // Drawing comes first, so that the image, origin and viewport read below are those the
        // pixels were drawn with.
        const read_back got = draw();
        const view_frame& frame = canvas->state().frame;
        const review_state& state = canvas->state();
        const auto want = expected(state.shown_image.image(), frame.viewport_width, frame.viewport_height,
                                   state.origin_x, state.origin_y, review_state::holes_mode(), false);
        // Content that fits is held against the top of the window, so its lowest row lies above GL
        // row 0: 48 rows in a window of 120 start at row 72. Taller content fills the window from
        // row 0.
        const int bottom = frame.zoomed_height <= frame.client_height ? frame.client_height - frame.zoomed_height : 0;
        expect_block(got, want, 0, bottom, frame.viewport_width, frame.viewport_height, what);
    }

};

// The same colour as #323232, since hexadecimal 32 is 50.
constexpr rgb default_background{50, 50, 50};

TEST_F(review_canvas_test, the_image_equals_the_resampler_output_at_each_zoom_and_after_scrolling)
{
    show();
    record(patterned_frame(0));
    ASSERT_TRUE(canvas->state().have_image);
    // At zoom 2.5 the image is 160 by 120 and just fills this client area, while at zoom 4 it is
    // 256 by 192 and exceeds it both ways.
    window->SetClientSize(160, 120);  // zoom 4 needs the scroll bars
    qv_test::flush_events();
    for (double zoom : {1.0, 2.5, 4.0}) {
        res->review_zoom->write(zoom);
        expect_view_matches_resampler(zoom == 1.0 ? "zoom 1" : zoom == 2.5 ? "zoom 2.5" : "zoom 4");
    }
    // The thumb position is in scroll units, not pixels: position 9 gives a scroll of 36 pixels, 4
    // a unit. The different vertical position would expose swapped axes.
    canvas->state().frame.scroll(scroll_orientation::horizontal, scroll_event_kind::thumb_track, 9);
    canvas->state().frame.scroll(scroll_orientation::vertical, scroll_event_kind::thumb_track, 7);
    EXPECT_EQ(canvas->state().frame.scroll_x, 36);
    expect_view_matches_resampler("zoom 4, scrolled");
}

TEST_F(review_canvas_test, content_smaller_than_the_window_sits_top_left_in_the_background)
{
    show();
    record(patterned_frame(0));
    expect_view_matches_resampler("zoom 1");
    const read_back got = draw();
    // The read-back counts rows from the bottom, so the top of the window is the last row.
    const int top_row = got.height - 1;
    EXPECT_EQ(got.at(image_width + 5, top_row), default_background);  // right of the image
    EXPECT_EQ(got.at(3, top_row - image_height - 3), default_background);  // below it
    EXPECT_EQ(got.at(got.width - 1, 0), default_background);
    // This point lies inside the image, which shows that the background checks did not pass merely
    // because nothing was drawn.
    EXPECT_NE(got.at(3, top_row - 3), default_background);
}

TEST_F(review_canvas_test, an_inverted_bscan_is_drawn_without_the_flip)
{
    res->invert_bscan->write(true);
    show();
    record(patterned_frame(0));
    res->review_zoom->write(2.0);
    expect_view_matches_resampler("inverted");
    // The first image row is now at the bottom of the content.
    const read_back got = draw();
    const view_frame& frame = canvas->state().frame;
    // A picture of one pixel at origin (0, 0) gives the colour of the first image pixel. The zoom
    // is positive here because expected reads the same inversion setting as the view.
    const auto row0 = expected(canvas->state().shown_image.image(), 1, 1, 0, 0, false, false);
    // The lowest row of content that is held against the top of the window.
    EXPECT_EQ(got.at(0, frame.client_height - frame.zoomed_height), (rgb{row0[0], row0[1], row0[2]}));
}

// RF frames whose B-scan conversion gives a second pattern.
class dual_display_test : public review_canvas_test {
protected:
    dual_display_test()
    {
        installed_rf_review_services().filter_rf = [](const std::int16_t*, std::int32_t, std::uint8_t* out,
                                                      std::int32_t size, bool force_bscan) {
            // A forced B-scan gives values from 200 down to 104 and any other call gives zeros, so
            // a B-scan picture filled without the flag cannot match the expected pattern.
            for (std::int32_t i = 0; i < size; ++i)
                out[i] = static_cast<std::uint8_t>(force_bscan ? 200 - i % 97 : 0);
        };
        res->buf_rf->write(true);
        res->rf_display->write(2);
        res->rf_dual_display->write(true);
        res->display_frame->write(false);  // RF data would have a border over the pictures' edges
    }

    void show_rf_frame(int width, int height)
    {
        // The samples are all zero, as make_unique clears the array. The RF picture takes its
        // pattern from the pixel bytes, which cycle through 1 to 200 and so differ from the
        // B-scan's values.
        auto rf = std::make_unique<std::int16_t[]>(8);
        auto pixels = std::make_unique<std::uint8_t[]>(image_width * image_height);
        for (int i = 0; i < image_width * image_height; ++i)
            pixels[i] = static_cast<std::uint8_t>(1 + i % 200);
        show(width, height);
        record(make_rf_image_handle(std::move(rf), 8, std::move(pixels), image_width * image_height));
    }

    void expect_both_pictures(bool side_by_side)
    {
        const read_back got = draw();
        const review_state& state = canvas->state();
        const view_frame& frame = state.frame;
        const int vw = frame.viewport_width, vh = frame.viewport_height;
        // The two pictures are resampled differently: the RF picture with holes and in colour, the
        // B-scan without holes and in grey. Exchanging them would therefore fail even if the data
        // were equal.
        const auto first = expected(state.shown_image.image(), vw, vh, 0, 0, true, false);
        const auto second = expected(state.bscan_buffer.data(), vw, vh, 0, 0, false, true);
        // There is no clamp to 0 here, so the content must fit the window's height. In a stacked
        // layout zoomed_height spans both pictures.
        const int bottom = frame.client_height - frame.zoomed_height;
        // GL rows count upwards, so adding one viewport height places the RF picture above the
        // B-scan when they are stacked. Side by side, both share the bottom row and the B-scan
        // starts one viewport width to the right.
        expect_block(got, first, 0, bottom + (side_by_side ? 0 : vh), vw, vh, "RF picture");
        expect_block(got, second, side_by_side ? vw : 0, bottom, vw, vh, "B-scan picture");
    }
};

TEST_F(dual_display_test, a_wide_window_shows_the_two_pictures_side_by_side)
{
    res->lock_zoom->write(false);
    show_rf_frame(300, 100);
    // The layout is asserted first because the block positions below are meaningful only for it.
    ASSERT_TRUE(canvas->state().frame.side_by_side);
    expect_both_pictures(true);
}

TEST_F(dual_display_test, a_tall_window_stacks_the_b_scan_below)
{
    res->lock_zoom->write(false);
    show_rf_frame(100, 300);
    ASSERT_FALSE(canvas->state().frame.side_by_side);
    expect_both_pictures(false);
}

struct border_case {
    const char* background;
    rgb expected;
};

TEST_F(review_canvas_test, the_border_of_holed_data_contrasts_with_the_background)
{
    res->masked_data->write(1);
    show();
    record(patterned_frame(0));
    // The first two backgrounds differ only in blue, 240 against 208, yet the border changes from
    // dark grey to white. The change-over therefore lies between two light colours, not at middle
    // grey.
    for (const border_case& c : {border_case{"#f0f0f0", {89, 89, 89}}, border_case{"#f0f0d0", {255, 255, 255}},
                                 border_case{"#323232", {255, 255, 255}}}) {
        res->background->write(c.background);
        const read_back got = draw();
        // The image hangs from the top of the window, so half its height below the top is its
        // middle row, away from the corners.
        const int row = got.height - image_height / 2;
        bool found = false;
        // The image's last column is 63. Columns 62 to 65 are searched because the border line may
        // fall on either side of the edge.
        for (int x = image_width - 2; x <= image_width + 1; ++x)
            found = found || got.at(x, row) == c.expected;
        EXPECT_TRUE(found) << c.background;
    }
    // The background is still #323232 from the last case, for which the border was white, so a
    // missing white pixel now shows that the border is off.
    res->display_frame->write(false);
    const read_back got = draw();
    EXPECT_NE(got.at(image_width, got.height - image_height / 2), (rgb{255, 255, 255}));
}

TEST_F(review_canvas_test, the_scale_line_ends_are_red_and_green_crosses)
{
    // Black cannot be mistaken for the pure red or green that the search looks for.
    res->background->write("#000000");
    show();
    record(patterned_frame(0));
    res->calib_scale_points->write(scale_point_pos_t{10, 10, 40, 30});
    res->calib_defining_scaleline->write(true);
    const read_back got = draw();
    // Rows of the ends count from the image bottom: image row 47 - y, drawn from the top.
    auto has_colour_near = [&](int x, int y_from_bottom, rgb colour) {
        // For y = 10 the image row is 47 - 10 = 37, which is GL row height - 38. For y = 30 it is
        // height - 18.
        const int gl_row = got.height - 1 - (image_height - 1 - y_from_bottom);
        // The search covers 9 by 9 pixels, so the exact shape of a cross and its rounding do not
        // matter, while the colour must match exactly.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (got.at(x + dx, gl_row + dy) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(has_colour_near(10, 10, {255, 0, 0}));
    EXPECT_TRUE(has_colour_near(40, 30, {0, 255, 0}));
    // The ends are 30 columns apart, far beyond the search distance of 4, so red found here would
    // mean that the ends were confused.
    EXPECT_FALSE(has_colour_near(40, 30, {255, 0, 0}));
}

struct picture_file_case {
    const char* name;
    wxBitmapType type;
    // JPEG is lossy, so its pixels are compared with a tolerance and those of the other types
    // exactly.
    bool exact;
};

TEST_F(review_canvas_test, dump_window_saves_each_picture_type_and_keeps_the_image_handlers)
{
    show();
    record(patterned_frame(0));
    res->review_zoom->write(2.5);
    const read_back shown = draw();
    const view_frame& frame = canvas->state().frame;
    // A handler for a type that dump_window is not asked to write here, so its absence at the end
    // would show that the handler list had been cleared or replaced. wxImage takes ownership of
    // it.
    wxImage::AddHandler(new wxGIFHandler);
    const std::size_t handlers_before = wxImage::GetHandlers().GetCount();
    for (const picture_file_case& c : {picture_file_case{"review_view.png", wxBITMAP_TYPE_PNG, true},
                                       picture_file_case{"review_view.jpg", wxBITMAP_TYPE_JPEG, false},
                                       picture_file_case{"review_view.bmp", wxBITMAP_TYPE_BMP, true},
                                       picture_file_case{"review_view.tif", wxBITMAP_TYPE_TIFF, true}}) {
        // Without this, a failed save could go unnoticed because a picture from an earlier run
        // would be loaded instead.
        wxRemoveFile(c.name);
        canvas->dump_window(c.name, c.type);
        wxImage saved;
        ASSERT_TRUE(saved.LoadFile(c.name, c.type)) << c.name;
        EXPECT_EQ(saved.GetWidth(), frame.viewport_width) << c.name;
        EXPECT_EQ(saved.GetHeight(), frame.viewport_height) << c.name;
        const int bottom = frame.zoomed_height <= frame.client_height ? frame.client_height - frame.zoomed_height : 0;
        // Saved pictures count rows from the top and the read-back from the bottom, so the saved
        // pixel (0, 0) is the highest row of the drawn block.
        const rgb top_left = shown.at(0, bottom + frame.viewport_height - 1);
        const rgb saved_top_left{saved.GetRed(0, 0), saved.GetGreen(0, 0), saved.GetBlue(0, 0)};
        if (c.exact)
            EXPECT_EQ(saved_top_left, top_left) << c.name;
        else
            EXPECT_NEAR(saved_top_left.red, top_left.red, 12) << c.name;
    }
    // Quality 95 keeps more than the toolkit's default quality does.
    wxImage same;
    ASSERT_TRUE(same.LoadFile("review_view.png", wxBITMAP_TYPE_PNG));
    // Both JPEGs come from the same pixels, as PNG is lossless, so a difference in file size comes
    // from the encoding alone.
    ASSERT_TRUE(same.SaveFile("review_view_default.jpg", wxBITMAP_TYPE_JPEG));
    EXPECT_GT(wxFileName::GetSize("review_view.jpg"), wxFileName::GetSize("review_view_default.jpg"));
    // Saving may add handlers of its own, so the count may grow but must not shrink.
    EXPECT_GE(wxImage::GetHandlers().GetCount(), handlers_before);
    EXPECT_NE(wxImage::FindHandler(wxBITMAP_TYPE_GIF), nullptr);
    // The PNG stays in the build folder as a picture of the view.
    EXPECT_TRUE(wxFileName::FileExists("review_view.png"));
}

TEST_F(review_canvas_test, a_picture_whose_rows_are_not_whole_words_is_saved_as_drawn)
{
    show();
    record(patterned_frame(0));
    // 64 * 2.3 is 147.2, and a row of 147 pixels takes 441 bytes, one more than 110 words of four
    // bytes. GL's default packing would pad it to 444.
    res->review_zoom->write(2.3);
    const read_back shown = draw();  // leaves the GL packing rows byte by byte
    const view_frame& frame = canvas->state().frame;
    // With rows of whole words, padded and unpadded packing look the same and the test would prove
    // nothing.
    ASSERT_NE(frame.viewport_width * 3 % 4, 0) << "the rows must not fill whole words";
    canvas->dump_window("review_view_odd_width.png", wxBITMAP_TYPE_PNG);
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile("review_view_odd_width.png", wxBITMAP_TYPE_PNG));
    ASSERT_EQ(saved.GetWidth(), frame.viewport_width);
    ASSERT_EQ(saved.GetHeight(), frame.viewport_height);
    const int bottom = frame.zoomed_height <= frame.client_height ? frame.client_height - frame.zoomed_height : 0;
    int wrong = 0;
    // Each row is compared because an error in row length adds up: three bytes too many a row
    // shift the picture by one more pixel each time, while the first row still looks right.
    for (int y = 0; y < frame.viewport_height; ++y)
        for (int x = 0; x < frame.viewport_width; ++x)
            wrong += shown.at(x, bottom + frame.viewport_height - 1 - y) !=
                     rgb{saved.GetRed(x, y), saved.GetGreen(x, y), saved.GetBlue(x, y)};
    EXPECT_EQ(wrong, 0);
}

TEST_F(review_canvas_test, keys_reach_the_view_and_unknown_keys_are_skipped)
{
    show();
    record(patterned_frame(0));
    record(patterned_frame(7));
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    // ProcessEvent runs the handlers before it returns, so the result can be checked without
    // pumping events.
    canvas->GetEventHandler()->ProcessEvent(right);
    EXPECT_EQ(res->buf_current_frame->read(), 1);
    wxKeyEvent other(wxEVT_KEY_DOWN);
    other.m_keyCode = 'Q';
    canvas->GetEventHandler()->ProcessEvent(other);
    // A skipped event goes on to further handlers, so keys unknown to the view still work
    // elsewhere in the program.
    EXPECT_TRUE(other.GetSkipped());
}

// Live frames from the simulated frame grabber, on the program's real clock.
class live_review_test : public review_canvas_test {
protected:
    live_review_test()
    {
        // The clock is exchanged before the sources are made, so nothing built below can pick up
        // the earlier one. Deleting it first avoids a leak, as the pointer is a plain one.
        delete program_clock;
        program_clock = new timestamp;
        // Set before the backends are made in the last step, so that it is in place when they look
        // for devices.
        setenv("QUORVANE_SIMULATE", "capture", 1);
        res->vid_card_list->read()->clear();  // the front lists the simulated grabber alone
        res->buf_width->write(320);
        res->buf_height->write(240);
        sources = std::make_unique<qv_video_capture>(make_image_source_backends());
    }
    ~live_review_test() override
    {
        // Live display stops while the sources still exist. Only then are they destroyed and the
        // variable removed, so that later tests do not inherit it.
        res->toggle_live->write(false);
        sources.reset();
        unsetenv("QUORVANE_SIMULATE");
    }

    // Runs idle passes, as the program's idle pump does, until a live frame is shown.
    bool wait_for_live_frame()
    {
        // 400 passes of at least 10 ms give the grabber four seconds or more, and a grabber that
        // delivers nothing ends in a failed assertion instead of a hang.
        for (int i = 0; i < 400; ++i) {
            // The pause leaves time for a new frame to arrive between two passes.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res->idle_event->write();
            qv_test::flush_events();
            if (canvas->state().have_image && canvas->state().shown_image)
                return true;
        }
        return false;
    }

    std::unique_ptr<qv_video_capture> sources;
};

TEST_F(live_review_test, frames_of_the_simulated_grabber_are_shown_as_the_resampler_makes_them)
{
    // At zoom 1.5 a frame of 320 by 240 needs exactly 480 by 360, so the whole picture can be
    // compared without scrolling.
    show(480, 360);
    // The constructor emptied this list, so an entry in it now was added while the sources were
    // set up.
    ASSERT_FALSE(res->vid_card_list->read()->empty());
    res->toggle_live->write(true);
    ASSERT_EQ(canvas->state().review_display_mode, review_live);
    ASSERT_TRUE(wait_for_live_frame());
    EXPECT_EQ(canvas->state().frame.image_width, res->video_capture_event->read()->width);
    res->review_zoom->write(1.5);
    expect_view_matches_resampler("live frame");
    canvas->dump_window("review_view_live.png", wxBITMAP_TYPE_PNG);
}

// Live frames of the simulated grabber paired with the poses of a simulated Fastrak on a
// pseudo-terminal, as the program wires them.
class live_paired_review_test : public live_review_test {
protected:
    live_paired_review_test()
    {
        // The base class has already made its sources with the capture setting alone. This
        // replaces the value before the tracker is started.
        setenv("QUORVANE_SIMULATE", "capture,fastrak", 1);
        // The result may be null, and then no port hook is installed. The test asserts on the
        // tracker before it relies on it.
        tracker = start_requested_simulated_tracker();
        posinfo_hooks hooks;
        // The hook keeps this and reads the tracker's path when called, so the tracker must
        // outlive the posinfo that holds the hook.
        if (tracker)
            hooks.port_device = [this](const wxString&) { return wxString(tracker->port_path()); };
        sensors = std::make_unique<posinfo>(std::move(hooks));
        pairer = std::make_unique<live_pos>();
        installed_paired_frame_reader() = read_paired_frame;
    }
    ~live_paired_review_test() override
    {
        // Teardown runs from user to used: live display and the reader stop first, then the
        // pairer, the sensors and last the tracker they poll. The base destructor removes the
        // frame sources after that.
        res->toggle_live->write(false);
        installed_paired_frame_reader() = {};
        pairer.reset();
        sensors.reset();
        tracker.reset();
    }

    // Runs idle passes until the view shows a paired frame with a pose. Pairing waits for the
    // tracker's and the grabber's threads, which a busy machine may hold back for seconds.
    bool wait_for_paired_frame()
    {
        // The limit is a time and not a number of passes, because a loaded machine makes each pass
        // longer. The steady clock is not affected by changes to the system time.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            res->idle_event->write();
            qv_test::flush_events();
            // The pose is required as well, since a frame can be on show before one has been
            // paired with it.
            if (canvas->state().have_image && canvas->state().shown_image && canvas->state().shown_pose)
                return true;
        }
        return false;
    }

    // The order of these members matters too: they are destroyed in reverse, so the pairer goes
    // before the sensors and the sensors before the tracker.
    std::unique_ptr<simulated_tracker_line> tracker;
    std::unique_ptr<posinfo> sensors;
    std::unique_ptr<live_pos> pairer;
};

// What the view reports of its pose while the paired event's pass runs.
class pose_inquiry {
public:
    explicit pose_inquiry(review_canvas& canvas) : canvas(canvas), proc(this, &pose_inquiry::ask)
    {
        // Passing the functor to read registers it, so ask runs with each later event.
        res->live_pos_capture_event->read(&proc);
    }
    // The event would otherwise keep a pointer to a functor that dies with this object.
    ~pose_inquiry() { res->live_pos_capture_event->remove_proc(&proc); }

    // Each count is at most the one before it: round_trips <= answered <= asked. Passes in which
    // the view has no pose raise only asked.
    int asked = 0, answered = 0, round_trips = 0;
    // One mismatch makes this false for good. It also stays true when nothing was answered, so it
    // means something only together with answered > 0.
    bool record_pose_given = true;

private:
    void ask()
    {
        ++asked;
        pose_handle pose;
        if (!canvas.state().displayed_image(pose))
            return;
        ++answered;
        // The pose is read again from the event's own record, independently of the view, so the
        // comparison shows whether the view passes on the pose of this very pair.
        const pose_handle paired = read_paired_frame(res->live_pos_capture_event->read()).probe_pose;
        record_pose_given = record_pose_given && pose.pose() == paired.pose();
        point3 world;
        point3 back;
        // Pixel (10, 20) goes to world coordinates and back, with a small tolerance for rounding.
        // A z near 0 confirms that the point returned to the image plane.
        if (canvas.state().frame_to_world(10, 20, world) && canvas.state().world_to_frame(&world, &back, 1) &&
            std::fabs(back.x - 10) < 1e-6 && std::fabs(back.y - 20) < 1e-6 && std::fabs(back.z) < 1e-9)
            ++round_trips;
    }

    review_canvas& canvas;
    pmf_functor<pose_inquiry> proc;
};

TEST_F(live_paired_review_test, paired_frames_are_shown_with_their_pose_only_while_their_event_runs)
{
    ASSERT_TRUE(tracker) << "no pseudo-terminal for the simulated tracker";
    ASSERT_EQ(sensors->found(), sensor_fastrak);
    show(480, 360);
    // Position recording is switched on before live display, and the view then enters the paired
    // mode and not the plain live mode of the test above.
    res->pos_rec->write(true);
    res->toggle_live->write(true);
    ASSERT_EQ(canvas->state().review_display_mode, review_live_paired);
    EXPECT_TRUE(sensors->polling()) << "the view's listening starts the pairer, which polls the tracker";
    // Being local to the test, this is destroyed and unregistered before the fixture tears down
    // the tracker and the sources.
    const pose_inquiry inquiry(*canvas);
    ASSERT_TRUE(wait_for_paired_frame());

    EXPECT_EQ(canvas->state().frame.image_width, res->video_capture_event->read()->width);
    // Needed for the two checks that follow, which would also hold if the view had never answered.
    EXPECT_GT(inquiry.answered, 0);
    EXPECT_TRUE(inquiry.record_pose_given) << "the pose is the paired record's probe pose";
    EXPECT_EQ(inquiry.round_trips, inquiry.answered) << "world <-> frame round trip of pixel (10, 20)";
    // Outside the event's pass, during a paint for instance, the shown frame has no pose.
    pose_handle pose;
    EXPECT_FALSE(canvas->state().displayed_image(pose));
    point3 world;
    // Without a pose there is no way from pixels to world coordinates, so the conversion must
    // report failure and not use the last pose.
    EXPECT_FALSE(canvas->state().frame_to_world(10, 20, world));

    res->review_zoom->write(1.5);
    // Drawing needs only the image, so the picture must still match although its pose is no longer
    // available.
    expect_view_matches_resampler("paired live frame");
    canvas->dump_window("review_view_live_paired.png", wxBITMAP_TYPE_PNG);
}

} // namespace
