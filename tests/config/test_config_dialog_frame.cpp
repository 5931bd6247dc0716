// The sixteen dialogs on the real main frame: built hidden, events reach the frame, fields act
// on focus loss, the close box hides, sliders step by one, the comment follows its resource,
// and every refresh survives extreme resource values.
#include "app/control_ids.h"
#include "captured_log.h"
#include "config/config_rules.h"
#include "config_dialog_fixture.h"
#include "files/data_set_closing.h"
#include "files/data_set_io.h"
#include "files/line_codecs.h"
#include "gui_test_support.h"
#include "resources/resource_record.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <string>

namespace {

using dialog_frame_test = config_dialog_test;

// The titles stand in the order of the config_dialog values, so one index reaches both the title
// and its dialog. The list needs an entry for each value below config_dialog::count, since the
// loop runs up to it.
TEST_F(dialog_frame_test, sixteen_dialogs_are_built_hidden_with_their_titles)
{
    const char* titles[] = {"Comment on data:", "Image configuration:", "Video driver configuration:",
                            "Gage driver configuration:", "Terason config:", "Sonix remote (ulterius) config:",
                            "Sonix local (porta) config:", "Sonix beamforming (texo) config:", "UlaOp config:",
                            "Telemed config:", "DICOM display settings:", "RF display settings:",
                            "Advanced RF strain settings:", "Probe motor control:", "Position source configuration:",
                            "GUI configuration:"};
    for (int i = 0; i < static_cast<int>(config_dialog::count); ++i) {
        SCOPED_TRACE(titles[i]);
        wxDialog* d = frame->config_dialogs[static_cast<std::size_t>(i)];
        // An ASSERT, because the next checks go through the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTitle(), titles[i]);
        EXPECT_FALSE(d->IsShown());
        // wxDialog sets this flag by default, and it stops command events from climbing to the
        // parent window. The frame acts on the controls' events, so the flag has to be cleared on
        // the dialogs.
        EXPECT_EQ(d->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS, 0);
        EXPECT_TRUE(d->HasFlag(wxSTAY_ON_TOP));
        // Dialog 0, the comment, is the one that can be resized.
        EXPECT_EQ(d->HasFlag(wxRESIZE_BORDER), i == 0);
    }
}

// The resources whose change refreshes the image sources', RF and strain dialogs: the procedure
// is taken off each resource in turn, and the resources whose list shrinks are the registered ones.
TEST_F(dialog_frame_test, the_image_refresh_watches_exactly_its_resources)
{
    const std::set<wxString> expected = {
        "RES_VID_CARD", "RES_MAX_VIDEO_WIDTH", "RES_BUF_WIDTH", "RES_MAX_VIDEO_HEIGHT", "RES_BUF_HEIGHT",
        "RES_VID_XPOS", "RES_VID_YPOS", "RES_BUF_FRAMES", "RES_VID_AUTO_CROP", "RES_VID_CHROMA_THRESH",
        "RES_VID_GREY_THRESH", "RES_RF_PROBE", "RES_RF_PROBE_NAME", "RES_RF_FREQ", "RES_RF_FOCII", "RES_RF_FOCUS",
        "RES_VID_PORTS_AVAILABLE", "RES_VID_PORT", "RES_VID_PORT_NUMBER", "RES_VIDEO_STANDARD",
        "RES_VID_STAN_CTRL_WORKING", "RES_RF_TX_FIRE", "RES_TX_POLARITY", "RES_IMP_50_OHM", "RES_TX_FIRE_STOP",
        "RES_TX_FIRE_VAR", "RES_RF_FRAME_SYNC", "RES_FRAME_POLARITY", "RES_RF_TIMING", "RES_TERASON_PRESET_LIST",
        "RES_TERASON_PRESET", "RES_ULTRASONIX_PORT", "RES_ULTRASONIX_INJECT", "RES_UTX_PRESET_LIST",
        "RES_UTX_PRESET", "RES_TEXO_TX_TYPE", "RES_TEXO_RX_TYPE", "RES_TEXO_FOCUS", "RES_TEXO_DEPTH",
        "RES_TEXO_GAIN", "RES_ULAOP_SEQUENCE_LIST", "RES_ULAOP_SEQUENCE", "RES_ULAOP_DEPTH", "RES_ULAOP_UPDATE",
        "RES_ULAOP_PRF", "RES_ULAOP_TGCA", "RES_ULAOP_TGCB", "RES_TMD_DEPTH", "RES_TMD_DYNAMIC", "RES_TMD_FOCUS",
        "RES_TMD_FREQUENCY", "RES_TMD_DENSITY", "RES_TMD_AVERAGE", "RES_TMD_RANGE", "RES_TMD_REJECT",
        "RES_TMD_POWER", "RES_TMD_GAIN", "RES_TMD_GAMMA", "RES_TMD_TGC0", "RES_TMD_TGC1", "RES_TMD_TGC2",
        "RES_TMD_TGC3", "RES_TMD_TGC4", "RES_RF_DISPLAY", "RES_RF_DUAL_DISPLAY", "RES_RF_FILTER",
        "RES_RF_LOG_MULT", "RES_RF_LOG_OFFSET", "RES_RF_LOG_GAMMA", "RES_RF_PERSIST", "RES_RF_SCALE",
        "RES_STRAIN_ALGORITHM", "RES_STRAIN_WEIGHTING", "RES_STRAIN_LOGCOMPRESS", "RES_STRAIN_EWEIGHTING",
        "RES_STRAIN_PWEIGHTING", "RES_STRAIN_TRACK_FROM_TOP", "RES_STRAIN_TRACK_FROM_ZERO", "RES_STRAIN_DROPOUTS",
        "RES_STRAIN_LATERAL", "RES_STRAIN_ELEVATIONAL", "RES_STRAIN_LATEL_SMOOTH", "RES_STRAIN_SUBSAMPLE",
        "RES_STRAIN_WINDOW_2D", "RES_STRAIN_WINDOW_3D", "RES_STRAIN_HALF_CYCLES", "RES_STRAIN_DIFF_2D",
        "RES_STRAIN_DIFF_3D", "RES_STRAIN_SKIP_PIXELS", "RES_STRAIN_GRADIENT_2D", "RES_STRAIN_GRADIENT_3D",
        "RES_STRAIN_DIFF_OFFSET", "RES_STRAIN_NORMALISE", "RES_STRAIN_NORM_RANGE", "RES_STRAIN_NORM_SCALE",
        "RES_STRAIN_POSTFILTER_ALGORITHM", "RES_STRAIN_FILTER_RANGE", "RES_STRAIN_PERSISTENCE",
        "RES_RF_STRAIN_DISPLAY", "RES_RF_STRAIN_CMAP", "RES_RF_STRAIN_CMAP_INVERT", "RES_STRAIN_NOISE",
        "RES_BSCAN_OPACITY", "RES_POS_REC", "RES_FRAMES_IN_VOL"};
    // A set keeps a doubled name once, so a name pasted twice shows up here as a smaller count.
    // The number has to change together with the list.
    ASSERT_EQ(expected.size(), 105u);
    // The source choice registers on RES_VID_CARD only when some image source was found.
    fixture.destroy_frame();
    // The pointer has to be set anew, since the old frame went with destroy_frame(). The callback
    // supplies one image source, so that RES_VID_CARD can be among the watched resources.
    frame = fixture.build_frame(1280, 900, [] {
        res->vid_card_list->write(new std::vector<vid_card_list_t>{{"Simulated frame grabber", 1}});
    });
    base_functor* refresh = controls().image_config_proc;
    ASSERT_NE(refresh, nullptr);
    std::set<wxString> watched;
    // Walks the chain of resources to the null at its end, so a resource registered by mistake is
    // found as well as a forgotten one.
    for (base_res_t* r = base_res_t::first_resource(); r != nullptr; r = r->next_resource()) {
        // A shorter list after the removal is the sign that the procedure was registered here;
        // without it the length stays the same. The procedure is put back at once, so the walk
        // leaves the dialogs refreshing as before.
        const std::int32_t before = r->read_worrylist_length(nullptr);
        r->remove_proc(refresh);
        if (r->read_worrylist_length(nullptr) < before) {
            watched.insert(r->name_text());
            r->add_proc(refresh);
        }
    }
    // Gives the names in the first set that the second lacks, separated by spaces. Calling it both
    // ways round splits the difference into forgotten and surplus resources.
    const auto names_of_one_not_other = [](const std::set<wxString>& one, const std::set<wxString>& other) {
        wxString names;
        for (const wxString& name : one)
            if (other.count(name) == 0)
                names << name << ' ';
        return names;
    };
    // Comparing text with an empty string makes a failure print the names concerned instead of two
    // long sets.
    EXPECT_EQ(names_of_one_not_other(expected, watched).utf8_string(), "") << "not watched";
    EXPECT_EQ(names_of_one_not_other(watched, expected).utf8_string(), "") << "watched besides";
}

// The events start at controls of several dialogs, none of them shown. An event that stopped at
// its dialog would leave the resource at its old value.
TEST_F(dialog_frame_test, events_of_every_dialog_reach_the_frame)
{
    move_slider(controls().chroma_thresh, 77);
    EXPECT_EQ(res->vid_chroma_thresh->read(), 77);
    // The selection index is stored as it is: item 10 becomes port number 10.
    send_command(controls().video_port_number, wxEVT_CHOICE, 10);
    EXPECT_EQ(res->vid_port_number->read(), 10);
    send_command(controls().gage_50_ohm, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(res->imp_50_ohm->read());
    move_slider(controls().telemed_sliders[0], 120);
    EXPECT_EQ(res->tmd_depth->read(), 120);
    send_command(controls().ultrasonix_inject, wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(res->ultrasonix_inject->read());
    send_command(controls().texo_tx_type, wxEVT_CHOICE, 3);
    EXPECT_EQ(res->texo_tx_type->read(), 3);
    move_slider(controls().texo_gain, 12);
    EXPECT_EQ(res->texo_gain->read(), 12);
}

// The opposite direction to the test above: the resource is written and the control is read. No
// dialog has been shown, so a refresh must not wait until its dialog is visible.
TEST_F(dialog_frame_test, hidden_dialogs_follow_their_resources)
{
    res->tmd_depth->write(120);
    res->texo_tx_type->write(4);
    res->rf_tx_fire->write(2.345);
    res->ultrasonix_port->write("10.0.0.2");
    EXPECT_EQ(controls().telemed_sliders[0]->GetValue(), 120);
    EXPECT_EQ(controls().texo_tx_type->GetStringSelection(), "De-focus transmit");
    // The field shows two decimals, so 2.345 appears as 2.35.
    EXPECT_EQ(controls().gage_tx_fire->GetValue(), "2.35");
    EXPECT_EQ(controls().ultrasonix_ip->GetValue(), "10.0.0.2");
    res->video_standard->write(video_standard_pal_4_3);
    EXPECT_EQ(controls().video_standard->GetStringSelection(), "PAL 4:3");
}

// Focus loss takes the text only when the field is marked as modified. Without that condition,
// merely passing through a field would write its rounded text over the resource: 2.345 is shown as
// 2.35 and would be stored that way.
TEST_F(dialog_frame_test, leaving_a_changed_field_acts_as_enter_and_an_unchanged_one_does_nothing)
{
    wxTextCtrl* field = controls().gage_tx_fire;
    // ChangeValue sends no event and leaves the field unmodified, so the mark has to be set by
    // hand.
    field->ChangeValue("3.25");
    field->MarkDirty();  // as typing does
    // The focus event is made by hand and processed at once, so the test needs no visible window
    // and can read the resource right afterwards.
    wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
    leave.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(leave);
    EXPECT_DOUBLE_EQ(res->rf_tx_fire->read(), 3.25);
    res->rf_tx_fire->write(1.0);
    EXPECT_EQ(field->GetValue(), "1.00");
    field->GetEventHandler()->ProcessEvent(leave);
    EXPECT_DOUBLE_EQ(res->rf_tx_fire->read(), 1.0);
}

TEST_F(dialog_frame_test, the_close_box_hides_and_showing_again_shows_the_same_dialog)
{
    fixture.show_frame();
    wxDialog* image = dialog(config_dialog::image);
    // The handler takes a non-const reference, which a plain temporary can't bind to. The object
    // behind make_unique lives until the end of the statement, long enough for the call.
    frame->OnConfigImageSource(*std::make_unique<wxCommandEvent>());
    EXPECT_TRUE(image->IsShown());
    qv_test::wait_until_shown(image);
    qv_test::flush_events();
    wxCloseEvent close_box(wxEVT_CLOSE_WINDOW, image->GetId());
    close_box.SetEventObject(image);
    // The frame keeps pointers to its dialogs, so closing must hide the window and not destroy it.
    // The flush that follows lets anything the close has queued happen before the check.
    image->GetEventHandler()->ProcessEvent(close_box);
    qv_test::flush_events();
    EXPECT_FALSE(image->IsShown());
    // Written while the dialog is hidden, so the value seen after reopening shows that the
    // controls kept up.
    res->vid_grey_thresh->write(99);
    frame->OnConfigImageSource(*std::make_unique<wxCommandEvent>());
    // The same pointer means that the dialog was shown again and not built a second time.
    EXPECT_EQ(dialog(config_dialog::image), image);
    EXPECT_EQ(controls().grey_thresh->GetValue(), 99);
    image->Hide();
}

TEST_F(dialog_frame_test, sliders_step_by_one_with_arrow_and_page_keys)
{
    int sliders = 0;
    for (config_dialog which : {config_dialog::image, config_dialog::gage, config_dialog::texo, config_dialog::telemed}) {
        // GetChildren gives direct children only, so a slider inside a nested panel would be
        // missed here and lower the count.
        for (wxWindow* child : dialog(which)->GetChildren()) {
            if (auto* slider = dynamic_cast<wxSlider*>(child)) {
                SCOPED_TRACE(slider->GetId());
                EXPECT_EQ(slider->GetPageSize(), 1);
                EXPECT_EQ(slider->GetLineSize(), 1);
                ++sliders;
            }
        }
    }
    // The sum is 27. It guards against a loop that finds no slider and so passes without checking
    // anything; adding or removing a slider in one of the four dialogs changes it.
    EXPECT_EQ(sliders, 8 + 1 + 3 + 15);
}

TEST_F(dialog_frame_test, the_comment_follows_its_resource_and_keeps_exactly_its_lines)
{
    wxTextCtrl* field = controls().comment_text;
    // A template's comment reaches the field although the frame count did not change.
    *res->comment->read() = {"from", "a template"};
    // read() returns a pointer to the list, and a change made through it is silent. Writing the
    // same pointer back is what announces the change and refills the field.
    res->comment->write(res->comment->read());
    EXPECT_EQ(field->GetValue(), "from\na template\n");
    // Typing rewrites the whole list; the refill's final line break adds no empty line.
    const std::vector<wxString> edited{"first line", "", "third line"};
    for (int cycle = 0; cycle < 5; ++cycle) {
        field->SetValue(comment_text_of(edited));  // sends the text event typing sends
        // The text "first line\n\nthird line\n" has three breaks and gives three lines: the empty
        // one in the middle is kept and no fourth is added.
        EXPECT_EQ(*res->comment->read(), edited);
        // Reading the saved data set back refills the field.
        *res->comment->read() = edited;
        // The change in place is silent, so the refill has to come from the frame count. It runs
        // from 1 to 5, a new number in each cycle.
        res->buf_frames->write(cycle + 1);
    }
    EXPECT_EQ(*res->comment->read(), edited);
    field->SetValue("");
    // An empty text stands for no lines, not for one empty line.
    EXPECT_TRUE(res->comment->read()->empty());
}

TEST_F(dialog_frame_test, three_comment_lines_edited_saved_and_read_back_five_times_stay_exactly_those)
{
    install_line_codecs();
    const wxString data_file = wxFileName::CreateTempFileName("qv_comment") + ".qv";
    wxTextCtrl* field = controls().comment_text;
    std::vector<wxString> edited{"first line", "", "third line"};
    for (int cycle = 0; cycle < 5; ++cycle) {
        // The text differs in each cycle, so a comment left over from the cycle before can't pass
        // for the one just read.
        edited[2] = wxString::Format("third line, edit %d", cycle);
        field->SetValue(comment_text_of(edited));  // sends the text event typing sends
        ASSERT_TRUE(try_write_quorvane_file(data_file)) << cycle;
        // The data is cleared and waiting writes are carried out before the read, so that no late
        // write lands on top of what the file brings.
        clear_data();
        base_res_t::make_pending_writes_happen();
        field->ChangeValue("stale");  // no text event: only the read can refill the field
        ASSERT_TRUE(try_read_quorvane_file(data_file)) << cycle;
        EXPECT_EQ(*res->comment->read(), edited) << "after cycle " << cycle;
        EXPECT_EQ(field->GetValue(), comment_text_of(edited)) << "after cycle " << cycle;
    }
    wxRemoveFile(data_file);
}

TEST_F(dialog_frame_test, a_new_data_set_empties_the_comment_field)
{
    wxTextCtrl* field = controls().comment_text;
    // With 0 frames there is no frame count to bring down, so emptying the field must not depend
    // on a change of that count.
    for (long frames : {0L, 3L}) {
        res->buf_frames->write(frames);
        field->SetValue("notes of the last data set\n");  // sends the text event typing sends
        int default_file_number = 1;
        close_data_set(default_file_number);
        EXPECT_TRUE(res->comment->read()->empty()) << frames << " frames";
        // The field has to be emptied along with the resource, because a text event rebuilds the
        // list from the whole text.
        EXPECT_EQ(field->GetValue(), "") << frames << " frames: the next keystroke would bring the old comment back";
    }
}

TEST_F(dialog_frame_test, extreme_resource_values_pass_every_refresh)
{
    const double nan = std::nan("");
    const double doubles[] = {0.0, -1.0, 1e300, nan, -std::numeric_limits<double>::infinity()};
    const std::int32_t longs[] = {0, -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()};
    for (std::size_t i = 0; i < std::size(longs); ++i) {
        SCOPED_TRACE(longs[i]);
        // The values are stored without running the change procedures, so the refresh meets sizes,
        // offsets and ports that are all extreme at once, not one odd value among ordinary ones.
        for (long_res_t* r : {res->max_video_width, res->max_video_height, res->buf_width, res->buf_height,
                              res->vid_xpos, res->vid_ypos, res->vid_chroma_thresh, res->vid_grey_thresh,
                              res->vid_ports_available, res->vid_port, res->vid_port_number, res->rf_focii,
                              res->rf_focus, res->rf_freq, res->rf_timing, res->tx_fire_var, res->tmd_depth,
                              res->tmd_tgc2, res->texo_tx_type, res->texo_depth, res->strain_filter_range,
                              res->strain_persistence, res->rf_log_mult})
            r->write_no_changeprocs(longs[i]);
        // Paired by index: the third pass joins the largest long with 1e300, the fourth the
        // smallest long with NaN.
        const double d = doubles[i];
        for (double_res_t* r : {res->rf_tx_fire, res->rf_frame_sync, res->rf_scale, res->rf_log_gamma,
                                res->strain_norm_range, res->bscan_opacity})
            r->write_no_changeprocs(d);
        base_res_t::make_pending_writes_happen();
        // The remainder gives 0, 1, 0, 1, so from the second pass on the frame count differs from
        // the one before and the write is a real change.
        res->buf_frames->write(static_cast<long>(i % 2));
    }
    res->buf_frames->write(0);
    // Whatever the resources held, a slider needs a minimum not above its maximum and a position
    // between the two.
    for (wxSlider* slider : {controls().video_width, controls().video_xoffset, controls().rf_focus}) {
        EXPECT_LE(slider->GetMin(), slider->GetMax());
        EXPECT_GE(slider->GetValue(), slider->GetMin());
        EXPECT_LE(slider->GetValue(), slider->GetMax());
    }
}

// A dialog a case: each picture is a grab of the whole display, and nine in one case took 117 s
// of a 120 s limit on a machine with one busy process per core.
struct dialog_picture {
    config_dialog which;
    // Serves both as the picture's file name and as the name of the test case, so it must be
    // unique and made of letters, digits and underscores, as GoogleTest requires.
    const char* name;
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside
// dialog_picture. Without it a failure would print the struct as raw bytes.
void PrintTo(const dialog_picture& picture, std::ostream* out)
{
    *out << picture.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface and not through TestWithParam, which would bring a second Test base.
class dialog_picture_test : public config_dialog_test, public ::testing::WithParamInterface<dialog_picture> {};

TEST_P(dialog_picture_test, shows_every_control_whole_and_drawn)
{
    fixture.show_frame();
    save_picture(dialog(GetParam().which), GetParam().name);
}

// The lambda at the end names the cases, so that one can be run alone, for example
// dialogs/dialog_picture_test.shows_every_control_whole_and_drawn/config_gage. A dialog absent
// from this list gets no picture from this test.
INSTANTIATE_TEST_SUITE_P(
    dialogs, dialog_picture_test,
    ::testing::Values(dialog_picture{config_dialog::comment, "config_comment"},
                      dialog_picture{config_dialog::image, "config_image"},
                      dialog_picture{config_dialog::video_driver, "config_video_driver"},
                      dialog_picture{config_dialog::gage, "config_gage"},
                      dialog_picture{config_dialog::terason, "config_terason"},
                      dialog_picture{config_dialog::ulterius, "config_ulterius"},
                      dialog_picture{config_dialog::porta, "config_porta"},
                      dialog_picture{config_dialog::texo, "config_texo"},
                      dialog_picture{config_dialog::telemed, "config_telemed"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
