// The RF Oscilloscope page on the running program's main window with RF phantom recordings of
// each probe kind opened from the File menu: its sliders' ranges and start values, every
// control driven by its event with the resources and redraws it reaches, the window clamped
// inside the lines, geometry without angles, vectors or samples to divide, the traces in the
// centre view and a picture of the page.
#include "main_window_picture.h"
#include "tests/app/program_window_test.h"
#include "tests/support/gl_read_back.h"
#include "tests/support/gui_test_support.h"

#include "acquisition/image_source_types.h"
#include "strain/probe_definition.h"
#include "view_pages/gui/rf_scope_view_page.h"
#include "views/centre_canvas.h"

#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/slider.h>

namespace {

// Serves both as the notebook position to select and as the value expected in current_visual_page,
// so the two numberings have to stay equal.
constexpr int rf_page = 7;

// A test opens a recording with open_rf_phantom, brings the page up with show_rf_page and then
// sends events to the frame. The page has to be open before its sliders are moved, since the tests
// count on the ranges and start values that the recording gives them.
class rf_scope_page : public program_window_test {
protected:
    rf_scope_page() : program_window_test("qv_rf_scope_page", true) {}

    void TearDown() override
    {
        // The base goes first, so whatever it still runs while closing sees the recording's probe;
        // only then is the definition cleared, so that it does not carry over into the next test.
        program_window_test::TearDown();
        rf_probe = cleared_probe_definition();
    }

    // The kind becomes the value of the phantom's --rf-probe option. The page is checked with
    // EXPECT because a failing ASSERT returns without a value, which a function returning a
    // reference cannot do.
    rf_scope_view_page& open_rf_phantom(const char* kind)
    {
        const std::string options = std::string("--rf-probe ") + kind;
        open_phantom(options.c_str(), 1);
        auto* page = view_page_of<rf_scope_view_page>(*frame);
        EXPECT_NE(page, nullptr);
        return *page;
    }

    void show_rf_page()
    {
        frame->view_notebook->SetSelection(rf_page);
        // Runs the events queued by the page change before the resource is read.
        wxYield();
        ASSERT_EQ(res->current_visual_page->read(), rf_page);
    }

    // The slider moved by the user to `position`, as the toolkit reports it.
    void move(wxSlider* slider, int position)
    {
        // The thumb is set and the same position put in the event, so a handler finds one value
        // whether it reads the slider or the event. The event goes to the frame under the slider's
        // id and is handled before ProcessWindowEvent returns, so callers can check the results at
        // once.
        slider->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), position);
        event.SetEventObject(slider);
        frame->ProcessWindowEvent(event);
    }

    static void expect_range(const wxSlider* slider, int min, int max, int value)
    {
        EXPECT_EQ(slider->GetMin(), min);
        EXPECT_EQ(slider->GetMax(), max);
        EXPECT_EQ(slider->GetValue(), value);
    }

    // Each slider's range holds its value and is not inverted.
    static void expect_sound_sliders(const rf_scope_view_page& page)
    {
        // A slider with one position, its minimum equal to its maximum, still passes.
        for (const wxSlider* slider : {page.angle, page.vectors, page.start_vector, page.samples, page.start_sample}) {
            SCOPED_TRACE(slider->GetId());
            EXPECT_LE(slider->GetMin(), slider->GetMax());
            EXPECT_GE(slider->GetValue(), slider->GetMin());
            EXPECT_LE(slider->GetValue(), slider->GetMax());
        }
    }

    // Raise counts at one moment. They have a meaning only against a later reading, so take a
    // snapshot right before the action under test.
    struct redraws {
        std::uint32_t traces, band;
    };
    static redraws redraw_counts()
    {
        return {res->redisplay_rfscope->raise_count_value(), res->redisplay_rfscope_overlay->raise_count_value()};
    }
};

// One window goes through all four recordings, so each pass must leave the data set empty for the
// next one.
TEST_F(rf_scope_page, each_probe_kind_gives_its_sliders_ranges_and_start_values)
{
    struct row {
        const char* kind;
        bool steered;
        int angles;  // RES_RF_FOCII of the recording
    };
    // 127 lateral positions of 2000 samples; the steered probe fires each at three angles.
    for (const row& r : {row{"linear", false, 1}, row{"curved", false, 1}, row{"steered", true, 3}, row{"iq", false, 1}}) {
        SCOPED_TRACE(r.kind);
        rf_scope_view_page& page = open_rf_phantom(r.kind);
        ASSERT_EQ(res->rf_focii->read(), r.angles);
        EXPECT_TRUE(res->rfscope_viable->read());
        EXPECT_TRUE(page.IsEnabled());
        EXPECT_TRUE(frame->menu_bar->IsEnabled(ID_VISUAL_RF_SCOPE));
        show_rf_page();
        EXPECT_EQ(page.angle->IsEnabled(), r.steered);
        // The angle slider's range is checked for the steered probe only; for the other kinds it
        // is enough that the slider is disabled.
        if (r.steered)
            expect_range(page.angle, 1, 3, 2);
        // The middle angle, counted from 1: (1 + 1) / 2 = 1 for a single angle and (3 + 1) / 2 = 2
        // for three.
        EXPECT_EQ(res->rfscope_a->read(), (r.angles + 1) / 2);
        // The counts start above zero, so the window is never empty, while the starts count from 0
        // and end one below the number of lines or samples. The first vector is the middle one,
        // 127 / 2 = 63 in whole numbers.
        expect_range(page.vectors, 1, 127, 1);
        expect_range(page.start_vector, 0, 126, 63);
        expect_range(page.samples, 2, 2000, 2000);
        expect_range(page.start_sample, 0, 1999, 0);
        EXPECT_EQ(res->rfscope_v->read(), 1);
        EXPECT_EQ(res->rfscope_start_v->read(), 63);
        EXPECT_EQ(res->rfscope_s->read(), 2000);
        EXPECT_EQ(res->rfscope_start_s->read(), 0);
        // File > New, so that Open is offered again for the next recording.
        frame->view_notebook->SetSelection(0);
        wxCommandEvent new_data_set(wxEVT_MENU, ID_FILE_NEW);
        frame->ProcessWindowEvent(new_data_set);
        wxYield();
        ASSERT_EQ(res->buf_frames->read(), 0);
    }
}

// The steps build on each other: each begins with the window the one before it left, so reordering
// them changes the kept values. The slider being moved gives way and the other one stays. With the
// start at 120, ten vectors become 127 - 120 = 7; with seven vectors, a start of 126 becomes 127 -
// 7 = 120.
TEST_F(rf_scope_page, the_window_sliders_keep_start_and_count_inside_the_lines_and_redraw_both_views)
{
    rf_scope_view_page& page = open_rf_phantom("steered");
    show_rf_page();
    struct step {
        const char* what;
        // A pointer to member lets the table name a slider apart from any page. In page.*s.slider
        // the dot binds first, so it reads page.*(s.slider).
        wxSlider* rf_scope_view_page::*slider;
        int position;
        int kept;                 // the slider's value after the event
        long_res_t* resource;     // what it writes
    };
    // The sample steps follow the same rule: all 2000 samples leave only start 0, and 200 samples
    // from 1900 are cut to 2000 - 1900 = 100.
    const step steps[] = {
        {"start vector to the last", &rf_scope_view_page::start_vector, 126, 126, res->rfscope_start_v},
        {"ten vectors from the last: one", &rf_scope_view_page::vectors, 10, 1, res->rfscope_v},
        {"start vector 120", &rf_scope_view_page::start_vector, 120, 120, res->rfscope_start_v},
        {"ten vectors from 120: seven", &rf_scope_view_page::vectors, 10, 7, res->rfscope_v},
        {"start vector back to the end: 120", &rf_scope_view_page::start_vector, 126, 120, res->rfscope_start_v},
        {"all samples from 1900: pulled back to 0", &rf_scope_view_page::start_sample, 1900, 0, res->rfscope_start_s},
        {"100 samples", &rf_scope_view_page::samples, 100, 100, res->rfscope_s},
        {"start sample 1900", &rf_scope_view_page::start_sample, 1900, 1900, res->rfscope_start_s},
        {"200 samples from 1900: 100", &rf_scope_view_page::samples, 200, 100, res->rfscope_s},
        {"the third angle", &rf_scope_view_page::angle, 3, 3, res->rfscope_a},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken anew for every step, so a step cannot pass on the redraws of an earlier one.
        const redraws before = redraw_counts();
        move(page.*s.slider, s.position);
        EXPECT_EQ((page.*s.slider)->GetValue(), s.kept);
        EXPECT_EQ(s.resource->read(), s.kept);
        EXPECT_GT(res->redisplay_rfscope->raise_count_value(), before.traces);
        EXPECT_GT(res->redisplay_rfscope_overlay->raise_count_value(), before.band);
    }
    // Both windows now end exactly at the last line and the last sample: 120 + 7 and 1900 + 100.
    EXPECT_EQ(res->rfscope_start_v->read() + res->rfscope_v->read(), 127);
    EXPECT_EQ(res->rfscope_start_s->read() + res->rfscope_s->read(), 2000);
}

TEST_F(rf_scope_page, display_range_and_ticks_redraw_the_traces_only)
{
    rf_scope_view_page& page = open_rf_phantom("linear");
    show_rf_page();
    // The traces may be raised more than once, but the band's count must stay exactly the same.
    const auto expect_traces_only = [](const redraws& before) {
        EXPECT_GT(res->redisplay_rfscope->raise_count_value(), before.traces);
        EXPECT_EQ(res->redisplay_rfscope_overlay->raise_count_value(), before.band);
    };
    redraws before = redraw_counts();
    // wxChoice::SetSelection sends no event, so the choice event is built by hand with the same
    // index.
    page.display->SetSelection(3);
    wxCommandEvent chosen(wxEVT_CHOICE, ID_RF_SCOPE_DISPLAY_TYPE);
    chosen.SetInt(3);
    frame->ProcessWindowEvent(chosen);
    EXPECT_EQ(res->rfscope_display_type->read(), 3);
    expect_traces_only(before);

    before = redraw_counts();
    move(page.gain, 40);
    EXPECT_EQ(res->rfscope_gain->read(), 40);
    expect_traces_only(before);

    before = redraw_counts();
    wxCommandEvent axes(wxEVT_CHECKBOX, ID_RF_SCOPE_AXES);
    // An int of 0 is what IsChecked reports as unticked; the checkbox itself is not moved.
    axes.SetInt(0);
    frame->ProcessWindowEvent(axes);
    EXPECT_FALSE(res->rfscope_draw_axes->read());
    expect_traces_only(before);
}

// Geometry with nothing to divide by: no steering angles, fewer vectors than angles, lines of
// one sample or none. The sliders keep ranges that are not inverted, moving them keeps the
// resources inside, and the centre view still draws.
TEST_F(rf_scope_page, geometry_without_angles_vectors_or_samples_inverts_no_slider)
{
    rf_scope_view_page& page = open_rf_phantom("steered");
    show_rf_page();
    struct row {
        const char* what;
        long angles, vectors, samples;
    };
    // The steered recording has 127 positions at three angles, 3 * 127 = 381 vectors. Two vectors
    // over three angles give 2 / 3 = 0 whole positions, and zero angles leave nothing to divide
    // by. The rows run in one window, so each geometry meets the slider positions left by the
    // previous row.
    const row rows[] = {
        {"no angles", 0, 381, 2000},
        {"negative angles", -3, 381, 2000},
        {"fewer vectors than angles", 3, 2, 2000},
        {"one sample", 3, 381, 1},
        {"no vectors, no samples", 3, 0, 0},
    };
    auto* centre = dynamic_cast<centre_canvas*>(frame->centre_window);
    ASSERT_NE(centre, nullptr);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        res->rf_focii->write(r.angles);
        res->rf_vectors->write(r.vectors);
        res->rf_samples->write(r.samples);
        // Any write the engine has put off must reach the sliders and the clamped resources before
        // they are checked.
        base_res_t::make_pending_writes_happen();
        expect_sound_sliders(page);
        EXPECT_GE(res->rfscope_a->read(), 1);
        EXPECT_GE(res->rfscope_v->read(), 1);
        EXPECT_GE(res->rfscope_start_v->read(), 0);
        EXPECT_GE(res->rfscope_start_s->read(), 0);
        // Each slider goes to both of its ends, the maximum first, so the window is clamped
        // against the odd geometry and not just set up for it.
        for (wxSlider* slider : {page.angle, page.vectors, page.start_vector, page.samples, page.start_sample}) {
            move(slider, slider->GetMax());
            move(slider, slider->GetMin());
        }
        expect_sound_sliders(page);
        EXPECT_GE(res->rfscope_v->read(), 1);
        EXPECT_GE(res->rfscope_start_v->read(), 0);
        EXPECT_GE(res->rfscope_start_s->read(), 0);
        // Drawn after the moves, with the window they left; no pixels are compared here, only that
        // drawing gets through.
        centre->render();
    }
}

TEST_F(rf_scope_page, the_centre_view_draws_the_chosen_vectors_and_the_page_leaves_its_picture)
{
    rf_scope_view_page& page = open_rf_phantom("linear");
    show_rf_page();
    // Three vectors through the middle targets.
    move(page.vectors, 3);
    // The start vector is still 63, so the three traces are vectors 63 to 65.
    auto* centre = dynamic_cast<centre_canvas*>(frame->centre_window);
    ASSERT_NE(centre, nullptr);
    EXPECT_TRUE(centre->IsShown());
    EXPECT_FALSE(frame->corner_window->IsShown());
    // The client size sets how much is read back, so the window must have stopped resizing before
    // the view is drawn and measured.
    qv_test::wait_for_a_steady_size(frame);
    // The pixels are read from the back buffer this call fills, so no other drawing may come
    // between it and read_back_buffer.
    centre->render();
    const wxSize client = centre->GetClientSize();
    const read_back drawn = read_back_buffer(client.x, client.y);
    int green = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            green += drawn.at(x, y) == rgb{0, 255, 0};
    // Only pure green counts. One flat trace a pixel thick gives at most client.x pixels, so it
    // would not be enough.
    EXPECT_GT(green, client.x) << "three traces across the view";
    const wxImage picture = main_window_picture(*frame);
    EXPECT_GT(colours_within(picture, picture_rect(*frame, page)), 2);
    EXPECT_TRUE(save_picture(picture, wxString(QV_TEST_OUTPUT_FOLDER) + "/view_page_rf_oscilloscope.png"));
}

TEST_F(rf_scope_page, live_imaging_keeps_the_page_only_for_an_rf_source)
{
    open_rf_phantom("linear");
    // vid_card holds a position in this list: 0 is the video source, 1 the RF source and 2 lies
    // past its end.
    res->vid_card_list->write(new std::vector<vid_card_list_t>{{"Video", 1}, {"Sonix RF", 7}});
    struct row {
        const char* what;
        bool live;
        long source;
        bool usable;
    };
    // Going from the second row to the fourth only the source changes, so a new source alone has
    // to update the page. The last row keeps the source outside the list, which no longer matters
    // once live is off.
    const row rows[] = {
        {"recorded RF frames", false, 0, true},
        {"live from a video source", true, 0, false},
        {"live from an RF source", true, 1, true},
        {"live from a source outside the list", true, 2, false},
        {"recorded again", false, 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        res->vid_card->write(r.source);
        res->toggle_live->write(r.live);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(res->rfscope_viable->read(), r.usable);
        EXPECT_EQ(frame->view_notebook->GetPage(rf_page)->IsEnabled(), r.usable);
        EXPECT_EQ(frame->menu_bar->IsEnabled(ID_VISUAL_RF_SCOPE), r.usable);
    }
}

TEST_F(rf_scope_page, without_rf_data_the_page_and_its_menu_item_are_disabled)
{
    open_phantom();
    EXPECT_FALSE(res->rfscope_viable->read());
    EXPECT_FALSE(frame->view_notebook->GetPage(rf_page)->IsEnabled());
    EXPECT_FALSE(frame->menu_bar->IsEnabled(ID_VISUAL_RF_SCOPE));
    // The selection is tried in spite of the disabled page; the resource must not take its number.
    frame->view_notebook->SetSelection(rf_page);
    wxYield();
    EXPECT_NE(res->current_visual_page->read(), rf_page);
}

} // namespace
