// The advanced RF strain settings dialog on the real main frame: its handlers, the coupled
// settings (exclusive switches, tracked directions, regularisation, disabled normalisation),
// the sliders showing scaled values with their Strain page twins, and the window summary.
#include "app/control_ids.h"
#include "config_dialog_fixture.h"
#include "resources/resource_record.h"
#include "strain/gui/strain_task_page.h"
#include "strain/probe_definition.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>
#include <limits>

namespace {

// Checks that the dialog, the settings in res and the twin sliders on the Strain page stay in
// step, whichever of them changes first. A test moves a control or writes a setting, then reads
// the other places. Settings that depend on each other must change together, and this functor
// measures that: registered with two settings, it adds one to the caller's counter on each run, so
// a joint commit counts once. The summary tests also change the global rf_probe, which the fixture
// clears afterwards.
struct run_counter final : base_functor {
    explicit run_counter(int& count) : runs(count) {}
    void operator()() override { ++runs; }
    // Refers to the caller's variable, which must therefore outlive the functor.
    int& runs;
};

class rf_strain_dialog_test : public config_dialog_test {
protected:
    // The centre frequency set by a test would otherwise remain in the global probe, and the
    // summary test expects to begin without one.
    ~rf_strain_dialog_test() override { rf_probe = cleared_probe_definition(); }

    static void click(wxCheckBox* box, bool checked)
    {
        // SetValue raises no event in wxWidgets, so the command is sent separately, after the box
        // shows the state the handler is to store.
        box->SetValue(checked);
        send_command(box, wxEVT_CHECKBOX, checked ? 1 : 0);
    }
    static void choose(wxChoice* choice, int item)
    {
        // The item is selected first for the same reason: SetSelection sends no command. Tests of
        // an empty choice call send_command with -1 directly and leave the shown item as it was.
        choice->SetSelection(item);
        send_command(choice, wxEVT_CHOICE, item);
    }
    // The range text is wrapped to the narrow column beside its slider.
    static wxString one_line(wxString text)
    {
        text.Replace("\n", " ");
        return text;
    }
    // Looked up from the frame at each call and dereferenced without a check, so the frame must
    // already have its Strain page.
    strain_task_page& page() const { return *strain_task_page::of(*frame); }
};

TEST_F(rf_strain_dialog_test, checking_one_switch_of_a_pair_unchecks_its_partner)
{
    // Pointers to members let one loop body serve both pairs; the controls and the settings they
    // name are looked up when the loop runs.
    struct pair {
        wxCheckBox* config_controls::*two_d;
        wxCheckBox* config_controls::*three_d;
        bool_res_t* resource_record::*res_2d;
        bool_res_t* resource_record::*res_3d;
    };
    const pair pairs[] = {
        {&config_controls::strain_diff_2d, &config_controls::strain_diff_3d, &resource_record::strain_diff_2d,
         &resource_record::strain_diff_3d},
        {&config_controls::strain_gradient_2d, &config_controls::strain_gradient_3d, &resource_record::strain_gradient_2d,
         &resource_record::strain_gradient_3d},
    };
    for (const pair& p : pairs) {
        wxCheckBox* two_d = controls().*p.two_d;
        wxCheckBox* three_d = controls().*p.three_d;
        SCOPED_TRACE(two_d->GetId());
        // The steps below rely on the 3D switch starting on, as otherwise its being off after the
        // first click would prove nothing.
        ASSERT_TRUE(three_d->GetValue());
        click(two_d, true);
        EXPECT_TRUE((res->*p.res_2d)->read());
        EXPECT_FALSE((res->*p.res_3d)->read());
        EXPECT_FALSE(three_d->GetValue());
        // Both switches may be off: clearing one does not bring its partner back.
        click(two_d, false);
        EXPECT_FALSE((res->*p.res_2d)->read());
        EXPECT_FALSE((res->*p.res_3d)->read());
        // Three clicks in a row show that the exclusion works both ways and that the last switch
        // checked wins.
        click(three_d, true);
        click(two_d, true);
        click(three_d, true);
        EXPECT_FALSE((res->*p.res_2d)->read());
        EXPECT_FALSE(two_d->GetValue());
        EXPECT_TRUE((res->*p.res_3d)->read());
    }
    // The window-length switches are independent.
    click(controls().strain_window_2d, false);
    click(controls().strain_window_3d, true);
    EXPECT_FALSE(res->strain_window_2d->read());
    EXPECT_TRUE(res->strain_window_3d->read());
}

TEST_F(rf_strain_dialog_test, a_component_of_an_untracked_direction_is_refused)
{
    // With the lateral direction untracked, item 2 has nothing to show, so choosing it must leave
    // both the setting and the list at the earlier component.
    click(controls().strain_lateral, false);
    choose(controls().strain_display, 2);  // "Lateral strain"
    EXPECT_EQ(res->rf_strain_display->read(), 0);
    EXPECT_EQ(controls().strain_display->GetSelection(), 0);
    choose(controls().strain_display, 4);  // "Quality value"
    EXPECT_EQ(res->rf_strain_display->read(), 4);
    // The elevational direction is still tracked, so item 3 is accepted. It also makes the next
    // refusal telling: the list must return to 3, the stored component, and not to axial strain at
    // 0.
    choose(controls().strain_display, 3);
    EXPECT_EQ(res->rf_strain_display->read(), 3);
    choose(controls().strain_display, 2);
    EXPECT_EQ(res->rf_strain_display->read(), 3);
    EXPECT_EQ(controls().strain_display->GetStringSelection(), "Elevational strain");
    // No selection stores nothing.
    send_command(controls().strain_display, wxEVT_CHOICE, -1);
    EXPECT_EQ(res->rf_strain_display->read(), 3);
}

TEST_F(rf_strain_dialog_test, untracking_the_shown_direction_shows_axial_strain_in_the_same_commit)
{
    // The component is the list item that shows the tracked direction, 2 for lateral and 3 for
    // elevational.
    struct row { wxCheckBox* config_controls::*box; bool_res_t* resource_record::*tracked; int component; };
    const row rows[] = {
        {&config_controls::strain_lateral, &resource_record::strain_lateral, 2},
        {&config_controls::strain_elevational, &resource_record::strain_elevational, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.component);
        choose(controls().strain_display, r.component);
        // If the component were not shown at this point, untracking it would change one setting
        // and the run count would say nothing about a joint commit.
        ASSERT_EQ(res->rf_strain_display->read(), r.component);
        // Both changes are committed together: a procedure watching both runs once.
        int runs = 0;
        run_counter counting(runs);
        // Reading with a functor also registers it as a change procedure. It is registered with
        // both settings, so two separate commits would run it twice.
        res->rf_strain_display->read(&counting);
        (res->*r.tracked)->read(&counting);
        click(controls().*r.box, false);
        // Removed before the box is ticked again and before the functor goes out of scope, so the
        // settings keep no pointer to a dead object.
        res->rf_strain_display->remove_proc(&counting);
        (res->*r.tracked)->remove_proc(&counting);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE((res->*r.tracked)->read());
        EXPECT_EQ(res->rf_strain_display->read(), 0);
        EXPECT_EQ(controls().strain_display->GetStringSelection(), "Axial strain");
        // Tracks the direction again, so the next row and the closing check start with both
        // directions tracked.
        click(controls().*r.box, true);
    }
    // Untracking another direction leaves the shown component.
    choose(controls().strain_display, 2);
    click(controls().strain_elevational, false);
    EXPECT_EQ(res->rf_strain_display->read(), 2);
}

TEST_F(rf_strain_dialog_test, regularise_writes_the_regularisation_set_from_the_filter_range)
{
    // These starting values differ from what Regularise sets, so each check further down proves a
    // write and not a value that was there already.
    res->strain_filter_range->write(25);
    res->strain_reg_cont->write(7);
    res->strain_reg_type->write(1);
    res->strain_reg_smooth->write(3);
    res->strain_reg_smooth_lat->write(true);
    res->strain_reg_cont_el->write(false);
    choose(controls().strain_filter, 1);  // "Mean"
    // The slider shows twice the stored range, and an odd position is halved downwards: 37 stores
    // 18.
    move_slider(controls().strain_filter_range, 37);
    EXPECT_EQ(res->strain_filter_range->read(), 18);
    EXPECT_EQ(res->strain_reg_cont->read(), 7) << "Mean leaves the regularisation alone";
    EXPECT_TRUE(res->strain_reg_smooth_lat->read());

    // Moved while the filter is still "Mean", so a regularisation of 50 can only come from
    // choosing "Regularise" afterwards.
    move_slider(controls().strain_filter_range, 50);
    choose(controls().strain_filter, 4);  // "Regularise"
    EXPECT_EQ(res->strain_postfilter_algorithm->read(), 4);
    // The continuity value is twice the stored range: position 50 stores 25, which gives 50 again.
    EXPECT_EQ(res->strain_reg_cont->read(), 50);
    EXPECT_EQ(res->strain_reg_type->read(), 2);
    EXPECT_EQ(res->strain_reg_smooth->read(), 0);
    EXPECT_TRUE(res->strain_reg_cont_ax->read() && res->strain_reg_cont_lat->read() && res->strain_reg_cont_el->read());
    EXPECT_FALSE(res->strain_reg_smooth_ax->read() || res->strain_reg_smooth_lat->read() ||
                 res->strain_reg_smooth_el->read());

    // While "Regularise" is chosen, a move of the range updates the regularisation too. It is
    // worked out from the stored 18 and so becomes 36, not the 37 the slider was moved to.
    move_slider(controls().strain_filter_range, 37);
    EXPECT_EQ(res->strain_filter_range->read(), 18);
    EXPECT_EQ(res->strain_reg_cont->read(), 36);
    EXPECT_EQ(page().filter_range->GetValue(), 36) << "the Strain page's twin shows twice the stored range";
}

TEST_F(rf_strain_dialog_test, disabled_normalisation_sets_the_angle_and_turns_five_sliders_off)
{
    // Three of the sliders are in the dialog and two are their twins on the Strain page, so one
    // setting has to switch controls in both windows.
    wxSlider* const sliders[] = {controls().strain_norm_scale, controls().strain_persistence, controls().strain_noise,
                                 page().persistence, page().noise};
    for (wxSlider* s : sliders)
        ASSERT_TRUE(s->IsEnabled());
    choose(controls().strain_normalise, 10);  // "Disabled"
    EXPECT_EQ(res->strain_normalise->read(), 10);
    EXPECT_EQ(res->strain_norm_scale->read(), 45);
    EXPECT_EQ(controls().strain_norm_scale->GetValue(), 45);
    for (wxSlider* s : sliders)
        EXPECT_FALSE(s->IsEnabled()) << s->GetId();
    // Leaving "Disabled" turns the sliders on again, but the angle stays at 45; the value from
    // before is not brought back.
    choose(controls().strain_normalise, 0);  // "a"
    for (wxSlider* s : sliders)
        EXPECT_TRUE(s->IsEnabled()) << s->GetId();
    EXPECT_EQ(res->strain_norm_scale->read(), 45);
    // A template or script choosing it has the same effect.
    res->strain_norm_scale->write(20);
    res->strain_normalise->write(10);
    EXPECT_EQ(res->strain_norm_scale->read(), 45);
    EXPECT_EQ(controls().strain_norm_scale->GetValue(), 45);
    EXPECT_FALSE(page().noise->IsEnabled());
}

TEST_F(rf_strain_dialog_test, sliders_store_their_scaled_positions_and_show_stored_values_scaled)
{
    // A move whose stored value changes puts the slider to the stored value shown; an odd
    // position of a slider showing twice its setting otherwise stays on screen.
    struct row {
        wxSlider* config_controls::*slider;
        int position;
        double stored;     // what the move stores…
        int after_move;    // …and where the slider is then
        double set_value;  // a value written from outside…
        int shown;         // …and where the slider shows it
    };
    // Three scales occur. Half cycles, offset and filter range show twice the setting: 37 stores
    // 18 and settles at 36. Normalisation range and opacity show a hundred times the setting,
    // rounded: 0.57 times 100 falls just under 57 in floating point, and cutting it off would show
    // 56. The others show the setting itself. In the first row, position 9 halves to the 4 already
    // stored, so the slider stays at 9.
    const row rows[] = {
        {&config_controls::strain_half_cycles, 9, 4, 9, 5, 10},
        {&config_controls::strain_half_cycles, 64, 32, 64, 4, 8},
        {&config_controls::strain_diff_offset, 5, 2, 4, 1, 2},
        {&config_controls::strain_filter_range, 37, 18, 36, 30, 60},
        {&config_controls::strain_dropouts, 40, 40, 40, 3, 3},
        {&config_controls::strain_subsample, 20, 20, 20, 5, 5},
        {&config_controls::strain_skip_pixels, 1, 1, 1, 8, 8},
        {&config_controls::strain_norm_scale, 89, 89, 89, 35, 35},
        {&config_controls::strain_persistence, 200, 200, 200, 20, 20},
        {&config_controls::strain_noise, 0, 0, 0, 57, 57},
        {&config_controls::strain_norm_range, 1, 0.01, 1, 3, 300},
        {&config_controls::strain_norm_range, 1000, 10, 1000, 0.015, 2},
        {&config_controls::bscan_opacity, 29, 0.29, 29, 0.29, 29},
        {&config_controls::bscan_opacity, 100, 1, 100, 0.57, 57},
    };
    // Joins each slider to its setting. Exactly one of the two pointers is set in an entry, and
    // the loop uses that to tell whole numbers from fractions.
    struct { wxSlider* config_controls::*slider; long_res_t* long_res; double_res_t* double_res; } const targets[] = {
        {&config_controls::strain_half_cycles, res->strain_half_cycles, nullptr},
        {&config_controls::strain_diff_offset, res->strain_diff_offset, nullptr},
        {&config_controls::strain_filter_range, res->strain_filter_range, nullptr},
        {&config_controls::strain_dropouts, res->strain_dropouts, nullptr},
        {&config_controls::strain_subsample, res->strain_subsample, nullptr},
        {&config_controls::strain_skip_pixels, res->strain_skip_pixels, nullptr},
        {&config_controls::strain_norm_scale, res->strain_norm_scale, nullptr},
        {&config_controls::strain_persistence, res->strain_persistence, nullptr},
        {&config_controls::strain_noise, res->strain_noise, nullptr},
        {&config_controls::strain_norm_range, nullptr, res->strain_norm_range},
        {&config_controls::bscan_opacity, nullptr, res->bscan_opacity},
    };
    // Rows run in order on the same frame, so each starts from the value the previous row for that
    // slider wrote.
    for (const row& r : rows) {
        wxSlider* slider = controls().*r.slider;
        SCOPED_TRACE(testing::Message() << slider->GetId() << " at " << r.position);
        for (const auto& t : targets) {
            // A row is checked only against the entry naming its slider, so a slider added to the
            // rows needs an entry in targets too.
            if (t.slider != r.slider)
                continue;
            move_slider(slider, r.position);
            // Whole-number settings are converted to double here, which is exact for 32-bit
            // values, so one comparison serves both kinds.
            EXPECT_DOUBLE_EQ(t.long_res ? t.long_res->read() : t.double_res->read(), r.stored);
            EXPECT_EQ(slider->GetValue(), r.after_move);
            if (t.long_res)
                t.long_res->write(static_cast<std::int32_t>(r.set_value));
            else
                t.double_res->write(r.set_value);
            EXPECT_EQ(slider->GetValue(), r.shown);
        }
    }
    // The last range written was 0.015. The text prints the stored value with two decimals, and as
    // a double it lies just below 0.015 and prints as 0.01, although the slider rounds 1.5 up to
    // position 2.
    EXPECT_EQ(one_line(controls().strain_norm_range_text->GetLabel()), "Range 0 to 0.01");
}

TEST_F(rf_strain_dialog_test, opacity_and_range_follow_between_the_dialog_and_the_strain_page)
{
    res->bscan_opacity->write(0.29);
    EXPECT_EQ(controls().bscan_opacity->GetValue(), 29);
    EXPECT_EQ(page().opacity->GetValue(), 29);
    // Moving to the position already shown must store 0.29 again, without drifting to 0.28 through
    // a truncated product.
    move_slider(page().opacity, 29);
    EXPECT_DOUBLE_EQ(res->bscan_opacity->read(), 0.29);
    EXPECT_EQ(page().opacity->GetValue(), 29);
    move_slider(page().opacity, 64);
    EXPECT_EQ(controls().bscan_opacity->GetValue(), 64);
    // A move to the value already stored changes no resource, yet the dialog still follows.
    controls().bscan_opacity->SetValue(10);
    move_slider(page().opacity, 64);
    EXPECT_EQ(controls().bscan_opacity->GetValue(), 64);

    // Position 250 stands for 2.50, and the range text in the dialog has to follow a move made on
    // the page.
    move_slider(page().norm_range, 250);
    EXPECT_EQ(controls().strain_norm_range->GetValue(), 250);
    EXPECT_EQ(one_line(controls().strain_norm_range_text->GetLabel()), "Range 0 to 2.50");
    // Persistence is moved in the dialog and noise on the page, so the coupling is seen from both
    // sides.
    move_slider(controls().strain_persistence, 7);
    EXPECT_EQ(page().persistence->GetValue(), 7);
    move_slider(page().noise, 33);
    EXPECT_EQ(controls().strain_noise->GetValue(), 33);
}

TEST_F(rf_strain_dialog_test, plain_handlers_store_what_the_control_shows)
{
    struct check_row { wxCheckBox* config_controls::*box; bool_res_t* resource_record::*resource; };
    const check_row checks[] = {
        {&config_controls::strain_weighting, &resource_record::strain_weighting},
        {&config_controls::strain_log_compress, &resource_record::strain_logcompress},
        {&config_controls::strain_track_from_top, &resource_record::strain_track_from_top},
        {&config_controls::strain_track_from_zero, &resource_record::strain_track_from_zero},
        {&config_controls::strain_latel_smooth, &resource_record::strain_latel_smooth},
        {&config_controls::strain_window_2d, &resource_record::strain_window_2d},
        {&config_controls::strain_window_3d, &resource_record::strain_window_3d},
        {&config_controls::strain_colour_invert, &resource_record::rf_strain_cmap_invert},
    };
    for (const check_row& r : checks) {
        wxCheckBox* box = controls().*r.box;
        SCOPED_TRACE(box->GetLabel());
        // Both values are read when the list is built, before the first click. The first state is
        // therefore the opposite of the stored one and the second is the original, so each click
        // makes a real change.
        for (bool state : {!(res->*r.resource)->read(), (res->*r.resource)->read()}) {
            click(box, state);
            EXPECT_EQ((res->*r.resource)->read(), state);
        }
        (res->*r.resource)->write(!box->GetValue());
        EXPECT_EQ(box->GetValue(), (res->*r.resource)->read()) << "follows a change from outside";
    }
    // The item index is stored as it is, without an offset, so a list with n items has n - 1 as
    // its last value.
    struct choice_row { wxChoice* config_controls::*choice; long_res_t* resource_record::*resource; int last; };
    const choice_row choices[] = {
        {&config_controls::strain_algorithm, &resource_record::strain_algorithm, 5},
        {&config_controls::strain_envelope_weighting, &resource_record::strain_eweighting, 2},
        {&config_controls::strain_phase_weighting, &resource_record::strain_pweighting, 4},
        {&config_controls::strain_colour_map, &resource_record::rf_strain_cmap, 8},
        {&config_controls::strain_filter, &resource_record::strain_postfilter_algorithm, 4},
        {&config_controls::strain_normalise, &resource_record::strain_normalise, 10},
    };
    for (const choice_row& r : choices) {
        wxChoice* choice = controls().*r.choice;
        SCOPED_TRACE(choice->GetId());
        EXPECT_EQ(static_cast<int>(choice->GetCount()), r.last + 1);
        // The last item comes first and item 0 second, so at least one of the two choices changes
        // the setting, whatever it held before.
        choose(choice, r.last);
        EXPECT_EQ((res->*r.resource)->read(), r.last);
        choose(choice, 0);
        EXPECT_EQ((res->*r.resource)->read(), 0);
        // A command without a selection must leave the stored 0 and not write -1.
        send_command(choice, wxEVT_CHOICE, -1);
        EXPECT_EQ((res->*r.resource)->read(), 0);
        (res->*r.resource)->write(1);
        EXPECT_EQ(choice->GetSelection(), 1);
        (res->*r.resource)->write(r.last + 1);
        EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND) << "a stored value outside the list selects nothing";
    }
}

TEST_F(rf_strain_dialog_test, the_window_summary_follows_probe_image_and_settings)
{
    const wxStaticText* summary = controls().strain_window_summary;
    EXPECT_EQ(summary->GetLabel(), "Window size not available") << "no probe, no centre frequency";
    // Changing the field announces nothing; the summary picks it up from the write of the probe
    // name further down.
    rf_probe.centre_freq = 5;
    res->buf_height->write(576);
    // A scale of 0.01 means pixels of 0.1 mm, which the expected spacings and overlaps below rest
    // on.
    res->rf_scale->write(0.01);
    res->rf_probe_name->write("a 5 MHz probe");  // a new probe is announced by its name
    // The image height divided by the spacing gives the number of windows: 576 / 8 = 72. Windows
    // of 1.23 mm placed every 8 pixels, or 0.8 mm, overlap by 1 - 0.8 / 1.23, about 35%.
    EXPECT_EQ(summary->GetLabel(), "72 windows of 1.23 mm, 35% overlap");
    move_slider(controls().strain_skip_pixels, 16);
    // Doubling the spacing to 1.6 mm halves the count to 36. The windows are now shorter than the
    // spacing, so 1 - 1.6 / 1.23 gives an overlap of -30%, which stands for a gap.
    EXPECT_EQ(summary->GetLabel(), "36 windows of 1.23 mm, -30% overlap");
    // Position 16 stores 8 half cycles, twice as many as before, so the length doubles to 2.46 mm
    // and the overlap returns to 35%.
    move_slider(controls().strain_half_cycles, 16);
    EXPECT_EQ(summary->GetLabel(), "36 windows of 2.46 mm, 35% overlap");
    res->buf_height->write(288);
    // Half the height gives half the windows, 288 / 16 = 18; the length and overlap do not depend
    // on the height.
    EXPECT_EQ(summary->GetLabel(), "18 windows of 2.46 mm, 35% overlap");
    // A file may store a spacing the slider never gives.
    res->strain_skip_pixels->write(0);
    // A spacing of 0 would be a division by zero in the count, so no size is given. The slider
    // shows 1, its lowest position, while the setting keeps 0.
    EXPECT_EQ(summary->GetLabel(), "Window size not available");
    EXPECT_EQ(controls().strain_skip_pixels->GetValue(), 1);
    // A usable spacing is put back first, so that the NaN scale is the one reason for the text
    // that follows.
    res->strain_skip_pixels->write(8);
    res->rf_scale->write(std::nan(""));
    EXPECT_EQ(summary->GetLabel(), "Window size not available");
}

TEST_F(rf_strain_dialog_test, extreme_resource_values_pass_every_refresh)
{
    // Besides zero, a negative number and the two 32-bit limits, 11 lies just past the last
    // normalisation item, 10, so it tests a list index that is too large by one.
    const std::int32_t longs[] = {0, -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 11};
    const double doubles[] = {0.0, -1.0, 1e300, std::nan(""), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < std::size(longs); ++i) {
        SCOPED_TRACE(longs[i]);
        for (long_res_t* r :
             {res->strain_algorithm, res->strain_eweighting, res->strain_pweighting, res->strain_dropouts,
              res->strain_subsample, res->strain_half_cycles, res->strain_skip_pixels, res->strain_diff_offset,
              res->strain_normalise, res->strain_norm_scale, res->strain_postfilter_algorithm, res->strain_filter_range,
              res->strain_persistence, res->rf_strain_display, res->rf_strain_cmap, res->strain_noise, res->buf_height})
            r->write_no_changeprocs(longs[i]);
        for (double_res_t* r : {res->strain_norm_range, res->bscan_opacity, res->rf_scale})
            r->write_no_changeprocs(doubles[i % std::size(doubles)]);
        // The frequency takes the same extreme as the scale, so the window summary has to cope
        // with both being zero, huge, infinite or NaN at once.
        rf_probe.centre_freq = doubles[i % std::size(doubles)];
        // The name differs on each pass, so the new frequency is announced as a change of probe.
        res->rf_probe_name->write_no_changeprocs(wxString::Format("probe %zu", i));
        base_res_t::make_pending_writes_happen();
        for (wxSlider* s : {controls().strain_half_cycles, controls().strain_norm_range, controls().bscan_opacity,
                            controls().strain_skip_pixels, page().opacity, page().norm_range}) {
            // The sliders checked include those that double or multiply their setting, where the
            // largest stored values could overflow before being limited to the range.
            EXPECT_GE(s->GetValue(), s->GetMin()) << s->GetId();
            EXPECT_LE(s->GetValue(), s->GetMax()) << s->GetId();
        }
        // An index the list does not hold must end as no selection, -1, or as a valid item. The
        // cast keeps -1 from turning into a large unsigned number.
        for (wxChoice* c : {controls().strain_algorithm, controls().strain_display, controls().strain_colour_map})
            EXPECT_LT(c->GetSelection(), static_cast<int>(c->GetCount()));
    }
}

TEST_F(rf_strain_dialog_test, a_picture_of_the_dialog)
{
    // The frequency is set before the name is written, since the write is what makes the dialog
    // read the probe.
    rf_probe.centre_freq = 5;
    res->rf_probe_name->write("a 5 MHz probe");
    fixture.show_frame();
    save_picture(dialog(config_dialog::rf_strain), "config_rf_strain");
    EXPECT_EQ(dialog(config_dialog::rf_strain)->GetTitle(), "Advanced RF strain settings:");
}

// Built while normalisation is disabled, the dialog and the Strain page start with their
// normalisation-dependent sliders off.
TEST(rf_strain_dialog_built, with_normalisation_disabled_starts_with_those_sliders_off)
{
    qv_test::frame_fixture fixture;
    // The setting is written by a callback during the build, so the sliders have to take their
    // state from the stored value as they are created and not from a later change.
    fixture.build_frame(1280, 900, [] { res->strain_normalise->write(10); });
    config_controls& c = *current_config_controls();
    // Confirms that the stored 10 reached the list, as otherwise the sliders below might be off
    // for another reason.
    EXPECT_EQ(c.strain_normalise->GetStringSelection(), "Disabled");
    strain_task_page& page = *strain_task_page::of(*fixture.frame);
    // The same five sliders that are turned off when "Disabled" is chosen in a running program.
    for (wxSlider* s : {c.strain_norm_scale, c.strain_persistence, c.strain_noise, page.persistence, page.noise})
        EXPECT_FALSE(s->IsEnabled()) << s->GetId();
    // The filter range does not depend on normalisation, so its sliders stay on; this also rules
    // out that the whole dialog or page is disabled.
    EXPECT_TRUE(c.strain_filter_range->IsEnabled());
    EXPECT_TRUE(page.filter_range->IsEnabled());
}

} // namespace
