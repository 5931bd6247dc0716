// The RF display dialog on the real main frame: the display scale and the pixel size of
// uncalibrated RF data, the gamma slider, the display mode and its lock, the filter list of the
// probe, the steering-angle boxes and their include flags, and extreme stored values.
#include "app/control_ids.h"
#include "config_dialog_fixture.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "strain/steered_compounding.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>
#include <limits>

namespace {

// Drives the dialog in both directions: a control is moved or sent a command and the matching
// setting in res is read back, or a setting is written and the control is read back. An ordinary
// write has refreshed the controls by the next statement, while write_no_changeprocs stores a
// value quietly so that one later refresh sees several settings together. The probe description
// rf_probe and the angle flags in rf_utility outlive a test, so the destructor puts both back.
// Assigning rf_probe alone tells the dialog nothing; change_probe also announces it, and showing
// the dialog reads it again.
class rf_display_test : public config_dialog_test {
protected:
    // The copy is taken before a test body can replace the global probe.
    rf_display_test() : saved_probe(rf_probe) {}
    ~rf_display_test() override
    {
        rf_probe = saved_probe;
        // A flag cleared by one test would otherwise reach the next, where a box is expected to
        // start ticked.
        for (int k = 0; k < 16; ++k)
            rf_utility::set_angle_included(k, true);
    }

    // Makes `probe` the current one, as choosing it in the image configuration dialog does.
    void change_probe(const probe_definition& probe)
    {
        // The description has to be in place before the write, because the refresh started by the
        // write reads it.
        rf_probe = probe;
        // Adding one gives the setting a value it did not have, so the write counts as a change
        // even when the same probe is set again.
        res->rf_probe->write(res->rf_probe->read() + 1);
    }
    // Starts from a cleared description, so a test sets just the fields it depends on. Names count
    // from zero: 3 filters give "band 0" to "band 2". A compounding_filter of 0 makes the dialog
    // add a "compounding" entry after the bands, and the value 3 used below does not.
    static probe_definition probe_with_filters(int filters, int compounding_filter)
    {
        probe_definition probe = cleared_probe_definition();
        probe.filters = filters;
        for (int i = 0; i < filters; ++i)
            probe.filter_names.push_back(wxString::Format("band %d", i));
        probe.compounding_filter = compounding_filter;
        return probe;
    }
    std::vector<wxString> filter_items()
    {
        std::vector<wxString> items;
        for (unsigned i = 0; i < controls().rf_filter->GetCount(); ++i)
            items.push_back(controls().rf_filter->GetString(i));
        return items;
    }
    // The count keeps growing, so a test compares it with a value read earlier and not with a
    // fixed number.
    std::uint32_t redraws() const { return res->rf_redraw->raise_count_value(); }

    const probe_definition saved_probe;
};

TEST_F(rf_display_test, the_scale_slider_sets_the_pixel_size_and_that_of_uncalibrated_rf_data)
{
    // The stored scale is the position divided by 10000, and the label shows ten times the stored
    // value: position 120 stores 0.012 and reads 0.1200. The flag follows is true just for the
    // rows that have RF frames and an empty calibration date.
    struct row { int position; const char* calibrated; bool rf_frames; double stored; const char* shown; bool follows; };
    const row rows[] = {
        {1, "", true, 0.0001, " 0.0010", true},
        {500, "", true, 0.05, " 0.5000", true},
        {120, "2026-12-01", true, 0.012, " 0.1200", false},
        {80, "", false, 0.008, " 0.0800", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.position);
        // The calibration date and the frame kind are set before the slider moves, since the
        // handler decides from them whether the pixel size follows.
        res->cal_date->write(r.calibrated);
        res->buf_rf->write(r.rf_frames);
        res->buf_frames->write(10);
        // Two different starting sizes, neither equal to a stored scale in the table, show for
        // each axis whether it was overwritten or left alone.
        res->xscale->write(0.02);
        res->yscale->write(0.03);
        move_slider(controls().rf_scale, r.position);
        EXPECT_DOUBLE_EQ(res->rf_scale->read(), r.stored);
        EXPECT_EQ(controls().rf_scale_label->GetLabel(), r.shown);
        EXPECT_DOUBLE_EQ(res->xscale->read(), r.follows ? r.stored : 0.02);
        EXPECT_DOUBLE_EQ(res->yscale->read(), r.follows ? r.stored : 0.03);
    }
    // The way back from setting to slider multiplies by 10000, so 0.0123 gives position 123.
    res->rf_scale->write(0.0123);
    EXPECT_EQ(controls().rf_scale->GetValue(), 123);
    EXPECT_EQ(controls().rf_scale_label->GetLabel(), " 0.1230");
}

TEST_F(rf_display_test, stored_scales_and_gammas_of_any_value_give_positions_in_range)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // One value is written to both the scale and the gamma. Positions are limited to the slider
    // ranges, 1 to 500 for the scale and 0 to 100 for the gamma, while the label prints the stored
    // gamma unlimited. For example 20 puts the gamma slider at 100, yet the text says 20.000. NaN
    // goes to the lowest position of both sliders.
    struct row { double value; int scale_position; int gamma_position; const char* gamma_shown; };
    const row rows[] = {
        {0.1, 500, 0, "B-scan display gamma: 0.100"},   {1, 500, 50, "B-scan display gamma: 1.000"},
        {20, 500, 100, "B-scan display gamma: 20.000"}, {0, 1, 0, "B-scan display gamma: 0.000"},
        {-2, 1, 0, "B-scan display gamma: -2.000"},     {nan, 1, 0, "B-scan display gamma: nan"},
        {inf, 500, 100, "B-scan display gamma: inf"},   {-inf, 1, 0, "B-scan display gamma: -inf"},
        {0.0001, 1, 0, "B-scan display gamma: 0.000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        res->rf_scale->write(r.value);
        res->rf_log_gamma->write(r.value);
        EXPECT_EQ(controls().rf_scale->GetValue(), r.scale_position);
        EXPECT_EQ(controls().rf_gamma->GetValue(), r.gamma_position);
        EXPECT_EQ(controls().rf_gamma_label->GetLabel(), r.gamma_shown);
    }
}

TEST_F(rf_display_test, the_sliders_write_their_settings_and_follow_them)
{
    // The gamma slider is logarithmic, with gamma equal to 10 to the power (position - 50) / 50:
    // position 0 gives 0.1, 50 gives 1 and 100 gives 10.
    struct row { int position; double gamma; };
    for (const row& r : {row{0, 0.1}, row{50, 1}, row{100, 10}}) {
        SCOPED_TRACE(r.position);
        move_slider(controls().rf_gamma, r.position);
        // The gamma comes from a power, so a tiny rounding difference is allowed.
        EXPECT_NEAR(res->rf_log_gamma->read(), r.gamma, 1e-12);
    }
    EXPECT_EQ(controls().rf_gamma_label->GetLabel(), "B-scan display gamma: 10.000");

    // A move must store exactly the position. The value then written from outside may lie beyond
    // the slider: 250 is shown as 100 and -5 as 0, while 7 is within range and shown as it is.
    struct slider_row { wxSlider* slider; long_res_t* resource; int moved; long written; int shown; };
    const slider_row sliders[] = {
        {controls().rf_log_mult, res->rf_log_mult, 45, 250, 100},
        {controls().rf_log_offset, res->rf_log_offset, 0, -5, 0},
        {controls().rf_persist, res->rf_persist, 200, 7, 7},
    };
    for (const slider_row& s : sliders) {
        SCOPED_TRACE(s.slider->GetId());
        move_slider(s.slider, s.moved);
        EXPECT_EQ(s.resource->read(), s.moved);
        s.resource->write(s.written);
        EXPECT_EQ(s.slider->GetValue(), s.shown);
    }
}

TEST_F(rf_display_test, the_display_mode_is_chosen_only_while_no_other_frames_are_loaded)
{
    // Stored modes count from one and list items from zero, so item 2 stores 3.
    send_command(controls().rf_display, wxEVT_CHOICE, 2);
    EXPECT_EQ(res->rf_display->read(), 3);
    // wxNOT_FOUND is -1, which the same offset would turn into mode 0; the handler must store
    // nothing and leave 3.
    send_command(controls().rf_display, wxEVT_CHOICE, wxNOT_FOUND);
    EXPECT_EQ(res->rf_display->read(), 3);
    res->rf_display->write(2);
    EXPECT_EQ(controls().rf_display->GetSelection(), 1);
    // Mode 9 has no item, so the list shows no selection instead of the nearest mode.
    res->rf_display->write(9);
    EXPECT_EQ(controls().rf_display->GetSelection(), wxNOT_FOUND);

    send_command(controls().rf_dual_display, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(res->rf_dual_display->read());
    res->rf_dual_display->write(false);
    EXPECT_FALSE(controls().rf_dual_display->GetValue());

    // The list is locked in one case of the four, when frames are loaded and they are not RF.
    struct row { long frames; bool rf; bool enabled; };
    for (const row& r : {row{25, false, false}, row{0, false, true}, row{25, true, true}, row{0, true, true}}) {
        SCOPED_TRACE(testing::Message() << r.frames << (r.rf ? " RF" : " B-mode"));
        // The frame kind is stored quietly so that the write of the frame count starts one refresh
        // that sees both values.
        res->buf_rf->write_no_changeprocs(r.rf);
        res->buf_frames->write(r.frames);
        EXPECT_EQ(controls().rf_display->IsEnabled(), r.enabled);
    }
}

TEST_F(rf_display_test, the_filter_list_holds_the_probe_filters_and_compounding)
{
    // An index the new list holds is kept, including 3 for the compounding entry. An index past
    // the end, such as 5, or a negative one falls back to 0. A probe without filters gives a
    // disabled list holding "None", with no compounding entry although its compounding value is 0.
    struct row { int filters; int compounding; long stored; std::vector<wxString> items; long kept; bool enabled; };
    const row rows[] = {
        {3, 0, 3, {"band 0", "band 1", "band 2", "compounding"}, 3, true},
        {3, 3, 2, {"band 0", "band 1", "band 2"}, 2, true},
        {3, 3, 5, {"band 0", "band 1", "band 2"}, 0, true},
        {3, 0, -4, {"band 0", "band 1", "band 2", "compounding"}, 0, true},
        {0, 0, 1, {"None"}, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.filters << " filters, compounding " << r.compounding << ", stored " << r.stored);
        // The index is stored before the probe changes, so it is judged against the new probe's
        // list.
        res->rf_filter->write(r.stored);
        change_probe(probe_with_filters(r.filters, r.compounding));
        // Resetting an index the list does not hold is itself a write made during the refresh, and
        // it needs this further commit before it can be read back.
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(filter_items(), r.items);
        EXPECT_EQ(res->rf_filter->read(), r.kept);
        EXPECT_EQ(controls().rf_filter->GetSelection(), r.kept);
        EXPECT_EQ(controls().rf_filter->IsEnabled(), r.enabled);
    }

    // The last row left the list with "None" alone, so a probe with bands is needed before item 3
    // can be chosen.
    change_probe(probe_with_filters(3, 0));
    send_command(controls().rf_filter, wxEVT_CHOICE, 3);
    EXPECT_EQ(res->rf_filter->read(), 3);
    send_command(controls().rf_filter, wxEVT_CHOICE, wxNOT_FOUND);
    EXPECT_EQ(res->rf_filter->read(), 3);
    res->rf_filter->write(1);
    EXPECT_EQ(controls().rf_filter->GetSelection(), 1);
}

TEST_F(rf_display_test, showing_the_dialog_from_the_menu_refills_the_filter_list)
{
    // Assigned without an announcement, so the list can only pick up the new names when the dialog
    // is shown.
    rf_probe = probe_with_filters(2, 0);
    wxCommandEvent menu(wxEVT_MENU, ID_CONFIG_RF_DISPLAY);
    frame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_TRUE(dialog(config_dialog::rf_display)->IsShown());
    EXPECT_EQ(filter_items(), (std::vector<wxString>{"band 0", "band 1", "compounding"}));
    dialog(config_dialog::rf_display)->Hide();
}

TEST_F(rf_display_test, the_acquired_steering_angles_can_be_left_out)
{
    probe_definition steered = probe_with_filters(1, 0);
    steered.steering_angles.assign(9, 0.1);
    // The enabled boxes start at focus and run for focii boxes, cut off at the fifteenth: 2 and 5
    // enable boxes 2 to 6, while 12 and 9 enable 12 to 14. A probe without steering angles enables
    // none.
    struct row { bool steered; long focus; long focii; const char* enabled; };
    const row rows[] = {
        {true, 2, 5, "..XXXXX........"}, {true, 0, 1, "X.............."},
        {true, 12, 9, "............XXX"}, {false, 2, 5, "..............."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.focus << " + " << r.focii);
        // Both values are stored quietly; the probe change that follows starts the refresh that
        // uses them.
        res->rf_focus->write_no_changeprocs(r.focus);
        res->rf_focii->write_no_changeprocs(r.focii);
        change_probe(r.steered ? steered : cleared_probe_definition());
        std::string enabled;
        for (wxCheckBox* box : controls().rf_steering)
            enabled += box->IsEnabled() ? 'X' : '.';
        EXPECT_EQ(enabled, r.enabled);
    }

    // The last row left this box disabled, but the command is sent to it directly and is still
    // handled.
    wxCheckBox* box = controls().rf_steering[3];
    EXPECT_EQ(box->GetId(), 6214);
    EXPECT_TRUE(box->GetValue());
    // Read after the probe changes above, so the difference counts just the redraw asked for by
    // the box.
    const std::uint32_t before = redraws();
    box->SetValue(false);
    send_command(box, wxEVT_CHECKBOX, 0);
    EXPECT_FALSE(rf_utility::angle_included(3));
    EXPECT_EQ(redraws(), before + 1);
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(rf_utility::angle_included(k), k != 3) << k;
    // A later probe change leaves the user's choice alone.
    change_probe(steered);
    EXPECT_FALSE(box->GetValue());
}

TEST_F(rf_display_test, extreme_stored_values_pass_every_refresh)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::int32_t longs[] = {0, -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 3};
    const double doubles[] = {0.0, -1.0, 1e300, nan, -inf};
    // The compounding filter is 1 here, so the steered list holds two bands and no compounding
    // entry.
    probe_definition steered = probe_with_filters(2, 1);
    steered.steering_angles.assign(5, 0.1);
    for (std::size_t i = 0; i < std::size(longs); ++i) {
        SCOPED_TRACE(longs[i]);
        // Odd passes use the steered probe and even ones the cleared probe, so the extreme indices
        // meet both a filled and an empty filter list.
        rf_probe = i % 2 ? steered : cleared_probe_definition();
        for (long_res_t* r : {res->rf_display, res->rf_filter, res->rf_log_mult, res->rf_log_offset, res->rf_persist,
                              res->rf_focus, res->rf_focii, res->rf_probe})
            r->write_no_changeprocs(longs[i]);
        // The value at index i goes to the gamma and the scale alike, so the two arrays must stay
        // the same length.
        for (double_res_t* r : {res->rf_log_gamma, res->rf_scale})
            r->write_no_changeprocs(doubles[i]);
        res->rf_dual_display->write_no_changeprocs(i % 2 == 0);
        res->buf_frames->write_no_changeprocs(static_cast<std::int32_t>(i % 2));
        base_res_t::make_pending_writes_happen();
        // The filter list's own reset of an index it does not hold is committed by the next commit.
        base_res_t::make_pending_writes_happen();
        for (wxSlider* slider : {controls().rf_log_mult, controls().rf_log_offset, controls().rf_gamma,
                                 controls().rf_persist, controls().rf_scale}) {
            EXPECT_GE(slider->GetValue(), slider->GetMin());
            EXPECT_LE(slider->GetValue(), slider->GetMax());
        }
        const int filter = controls().rf_filter->GetSelection();
        // No selection, -1, is accepted. The count is unsigned, and without the cast -1 would
        // compare as a huge number and fail.
        EXPECT_LT(filter, static_cast<int>(controls().rf_filter->GetCount()));
    }
    res->buf_frames->write(0);
}

TEST_F(rf_display_test, a_picture_of_the_dialog)
{
    fixture.show_frame();
    probe_definition steered = probe_with_filters(3, 0);
    steered.steering_angles.assign(7, 0.1);
    // Focus 1 with 5 focii enables boxes 1 to 5, so the picture shows enabled and disabled boxes
    // side by side.
    res->rf_focus->write(1);
    res->rf_focii->write(5);
    change_probe(steered);
    save_picture(dialog(config_dialog::rf_display), "config_rf_display");
}

} // namespace
