// The image configuration dialog: the image source, the recorded crop, the Doppler thresholds
// and the RF probe, its sampling rate and its range of steering angles or focal zones.
#include "acquisition/image_source_types.h"
#include "acquisition/move_image_origin.h"
#include "app/control_ids.h"
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "config/config_dialog_frame.h"
#include "config/config_dialogs.h"
#include "config/config_rules.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

// The two phrases share one label; has_steering_angles() of the current probe picks between them
// at building and again when the probe changes.
const wxString steering_phrase = "steering angles, starting at:";
const wxString focii_phrase = "transmit focii, starting at:";

// Gives null when there is no list or the stored card is negative or past its end, so callers must
// test it. The pointer leads into the list's own storage and holds only while that list is
// unchanged; fetch it again for each use.
const vid_card_list_t* selected_source()
{
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    const long card = res->vid_card->read();
    if (!list || card < 0 || card >= static_cast<long>(list->size()))
        return nullptr;
    return &(*list)[static_cast<std::size_t>(card)];
}

// Size, offset and auto crop changes are refused while recording and also afterwards, as long as
// frames are held, since those frames were taken with the present crop.
bool frames_locked() { return res->recording_now->read() || res->buf_frames->read() != 0; }

void update_driver_button(config_controls& controls)
{
    const vid_card_list_t* source = selected_source();
    // A source of type 0 has no driver dialog in OnVideoDriverControls, so the button is disabled
    // for it as well as for no source.
    controls.driver_button->Enable(source && source->type != 0);
}

void fill_source_choice(wxChoice* choice)
{
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    if (!list || list->empty()) {
        // The placeholder takes index 0, which is also a valid card number. Disabling the choice
        // marks it as a placeholder, and select_source tests for that before it selects anything.
        choice->Append("None");
        choice->SetSelection(0);
        choice->Disable();
        return;
    }
    for (const vid_card_list_t& source : *list)
        choice->Append(source.name);
}

// Does nothing for a card outside the list, for a disabled placeholder or for the item already
// shown, so callers can pass the stored card unchecked.
void select_source(wxChoice* choice, long card)
{
    if (card >= 0 && card < static_cast<long>(choice->GetCount()) && choice->IsEnabled() && choice->GetSelection() != card)
        choice->SetSelection(static_cast<int>(card));
}

// Never below 1, so that a probe with no segments still gives the count slider a valid range of 1
// to 1.
int probe_segments() { return std::max(1, rf_probe.segments); }

wxSizer* build_all_data_group(MainFrame& frame, wxDialog* dialog, config_controls& c, base_functor* listener)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "For all data:"), wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->Add(new wxStaticText(dialog, wxID_ANY, "Source:"), 0, wxALL, 5);
    c.video_card = new wxChoice(dialog, ID_VIDEO_CARD, wxDefaultPosition, frame_dialog_units(frame, 80, -1));
    fill_source_choice(c.video_card);
    const std::vector<vid_card_list_t>* list = res->vid_card_list->read();
    if (list && !list->empty())
        select_source(c.video_card, res->vid_card->read(listener));
    grid->Add(c.video_card, 0, wxALL | wxALIGN_RIGHT, 5);
    group->Add(grid);
    c.driver_button = new wxButton(dialog, ID_VIDEO_DRIVER_CONTROLS, " Driver-specific controls ", wxDefaultPosition,
                                   frame_dialog_units(frame, 80, -1));
    update_driver_button(c);
    group->Add(c.driver_button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    // Read before the sliders are made because each maximum bounds two of them: the width limits
    // the image width and the horizontal offset, the height the other pair.
    const long max_width = res->max_video_width->read(listener);
    const long max_height = res->max_video_height->read(listener);
    c.video_width = add_labelled_slider(frame, dialog, group, "Image width (pixels)", ID_VIDEO_WIDTH,
                                        res->buf_width->read(listener), size_slider_range(max_width));
    c.video_height = add_labelled_slider(frame, dialog, group, "Image height (pixels)", ID_VIDEO_HEIGHT,
                                         res->buf_height->read(listener), size_slider_range(max_height));
    c.video_xoffset = add_labelled_slider(frame, dialog, group, "Horizontal offset (pixels)", ID_VIDEO_X_OFFSET,
                                          res->vid_xpos->read(listener), offset_slider_range(max_width));
    c.video_yoffset = add_labelled_slider(frame, dialog, group, "Vertical offset (pixels)", ID_VIDEO_Y_OFFSET,
                                          res->vid_ypos->read(listener), offset_slider_range(max_height));
    // The value is dropped; the read is made for the listener it passes, as refresh_image_sizes
    // depends on changes in the number of frames.
    res->buf_frames->read(listener);
    c.auto_crop = new wxButton(dialog, ID_VIDEO_AUTO_CROP, " Auto crop video ", wxDefaultPosition,
                               frame_dialog_units(frame, 80, -1));
    c.auto_crop->Enable(res->vid_auto_crop->read(listener));
    group->Add(c.auto_crop, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return group;
}

wxSizer* build_doppler_group(MainFrame& frame, wxDialog* dialog, config_controls& c, base_functor* listener)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "For Doppler data:"), wxVERTICAL);
    c.chroma_thresh = add_labelled_slider(frame, dialog, group,
                                          "Red and blue signal difference for\na pixel to be considered coloured:",
                                          ID_VIDEO_CHROMA_THRESH, res->vid_chroma_thresh->read(listener), {0, 255});
    c.grey_thresh = add_labelled_slider(frame, dialog, group,
                                        "Brightness of luminance signal for\na pixel to be considered coloured:",
                                        ID_VIDEO_GREY_THRESH, res->vid_grey_thresh->read(listener), {0, 255});
    return group;
}

// Builds in a fixed order: the two choices, then the lists that fill them, then the sliders and
// the phrase, which depend on the probe found while filling.
wxSizer* build_rf_group(MainFrame& frame, wxDialog* dialog, config_controls& c, base_functor* listener)
{
    auto* group = new wxStaticBoxSizer(new wxStaticBox(dialog, wxID_ANY, "For RF data:"), wxVERTICAL);
    auto* probe_row = new wxBoxSizer(wxHORIZONTAL);
    probe_row->Add(new wxStaticText(dialog, wxID_ANY, "Use probe"), 0, wxALL, 5);
    c.rf_probe = new wxChoice(dialog, ID_RF_PROBE, wxDefaultPosition, frame_dialog_units(frame, 70, -1));
    probe_row->Add(c.rf_probe, 0, wxALL, 5);
    group->Add(probe_row);
    auto* rate_row = new wxBoxSizer(wxHORIZONTAL);
    rate_row->Add(new wxStaticText(dialog, wxID_ANY, "Sample RF at"), 0, wxALL, 5);
    c.rf_frequency = new wxChoice(dialog, ID_RF_FREQUENCY, wxDefaultPosition, frame_dialog_units(frame, 60, -1));
    rate_row->Add(c.rf_frequency, 0, wxALL, 5);
    group->Add(rate_row);
    // Needs the probe choice to exist, as it fills the one it gets from current_config_controls().
    // It also calls read_probe_data(), so it must come before the rate list, the segment count and
    // the phrase, which all use rf_probe.
    frame.update_rf_probe_list();
    // This read and the next serve to pass the listener, so that a new probe code or name leads to
    // refresh_rf_probe_section.
    res->rf_probe->read(listener);
    res->rf_probe_name->read(listener);
    frame.update_rf_frequency_list();
    res->rf_freq->read(listener);
    const int n = probe_segments();
    const long focii = res->rf_focii->read(listener);
    c.rf_focii = make_config_slider(dialog, ID_RF_FOCII, clamp_to_int(focii), 1, n, frame_dialog_units(frame, 100, -1), true);
    group->Add(c.rf_focii, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    c.rf_phrase = new wxStaticText(dialog, wxID_ANY, rf_probe.has_steering_angles() ? steering_phrase : focii_phrase);
    group->Add(c.rf_phrase, 0, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
    // The first segment runs from 0 to the number of segments less the number used, so the run
    // stays inside the probe. With 8 segments and 3 in use the last start is 5, covering 5, 6 and
    // 7.
    c.rf_focus = make_config_slider(dialog, ID_RF_FOCUS, clamp_to_int(res->rf_focus->read(listener)), 0,
                                    clamp_to_int(n - focii), frame_dialog_units(frame, 100, -1), true);
    group->Add(c.rf_focus, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    return group;
}

// A size slider's move: refused while frames are locked or beyond the room the offset leaves.
void move_size(wxScrollEvent& event, wxSlider* slider, long_res_t* size, long_res_t* full, long_res_t* offset)
{
    // The slider has already moved under the user's hand, so a refusal must put it back to the
    // stored size.
    if (frames_locked()) {
        set_slider_value(slider, size->read());
        return;
    }
    // The position asked for is tested against the full extent and the part taken by the offset.
    // On refusal the slider shows the position that the check returns and the resource stays
    // untouched.
    const crop_step step = check_crop_step(event.GetPosition(), full->read(), offset->read());
    if (!step.accepted) {
        slider->SetValue(step.shown);
        return;
    }
    size->write(event.GetPosition());
}

// An offset slider's move: the image origin moves there, keeping the calibration in space.
void move_offset(wxScrollEvent& event, wxSlider* slider, long_res_t* offset, long_res_t* full, long_res_t* size, bool horizontal)
{
    // As for the sizes, the slider goes back to the stored offset when the crop may not change.
    if (frames_locked()) {
        set_slider_value(slider, offset->read());
        return;
    }
    // The same check as for a size, with the roles swapped: here the size is the part already
    // taken.
    const crop_step step = check_crop_step(event.GetPosition(), full->read(), size->read());
    if (!step.accepted) {
        slider->SetValue(step.shown);
        return;
    }
    // The offset resource is not written here; move_image_origin takes the new origin, with -1 for
    // the axis that is to stay.
    if (horizontal)
        move_image_origin(step.shown, -1);
    else
        move_image_origin(-1, step.shown);
}

} // namespace

// Fills the controls through the three group builders, which all pass on the same listener. The
// controls must outlive the dialog's refreshes, since those reach the widgets through them.
wxDialog* build_image_config_dialog(MainFrame& frame, wxWindow* parent, config_controls& controls)
{
    wxDialog* dialog = create_config_dialog(parent, "Image configuration:", wxHORIZONTAL);
    auto* listener = image_config_listener(frame);
    wxSizer* top = dialog->GetSizer();
    top->Add(build_all_data_group(frame, dialog, controls, listener), 0, wxTOP | wxBOTTOM, 10);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(build_doppler_group(frame, dialog, controls, listener), 0, wxTOP, 10);
    right->Add(build_rf_group(frame, dialog, controls, listener), 0, wxTOP | wxBOTTOM, 10);
    top->Add(right);
    dialog->Fit();
    return dialog;
}

void MainFrame::OnVideoCard(wxCommandEvent& event)
{
    // A negative selection means that no item is chosen; writing it would replace a valid card
    // number.
    if (event.GetSelection() >= 0)
        res->vid_card->write(event.GetSelection());
}

// Chooses the configuration dialog by the source's type, several of which share one. Type 0 and
// unlisted types do nothing.
void MainFrame::OnVideoDriverControls(wxCommandEvent&)
{
    const vid_card_list_t* source = selected_source();
    if (!source)
        return;
    switch (source->type) {
    case 1:
    case 2:
        // With nothing on the worry list of vid_show_capture_props, the driver dialog is simply
        // shown. Otherwise it is shown only if there are ports or vid_stan_ctrl_working is set,
        // and the write without a value then signals those who wait on the resource, in both
        // cases.
        if (res->vid_show_capture_props->read_worrylist_length(nullptr) == 0) {
            show_video_driver_config();
            return;
        }
        if (res->vid_ports_available->read() != 0 || res->vid_stan_ctrl_working->read())
            show_video_driver_config();
        res->vid_show_capture_props->write();
        return;
    case 3: show_gage_config(); return;
    case 4:
    case 5: show_terason_config(); return;
    case 6:
    case 7: show_ulterius_config(); return;
    case 8:
    case 9: show_porta_config(); return;
    case 10: show_texo_config(); return;
    case 11: show_ulaop_config(); return;
    case 12: show_telemed_config(); return;
    default: return;
    }
}

// A size is checked against the offset on its own axis, so width goes with vid_xpos and height
// with vid_ypos. The event is ignored when there are no current controls.
void MainFrame::OnVideoWidth(wxScrollEvent& event)
{
    if (config_controls* c = current_config_controls())
        move_size(event, c->video_width, res->buf_width, res->max_video_width, res->vid_xpos);
}

void MainFrame::OnVideoHeight(wxScrollEvent& event)
{
    if (config_controls* c = current_config_controls())
        move_size(event, c->video_height, res->buf_height, res->max_video_height, res->vid_ypos);
}

// Passes the offset before the full extent and the size after it, unlike move_size; all three are
// of one type, so the compiler would not catch a swap. The flag picks the axis to move.
void MainFrame::OnVideoXOffset(wxScrollEvent& event)
{
    if (config_controls* c = current_config_controls())
        move_offset(event, c->video_xoffset, res->vid_xpos, res->max_video_width, res->buf_width, true);
}

void MainFrame::OnVideoYOffset(wxScrollEvent& event)
{
    if (config_controls* c = current_config_controls())
        move_offset(event, c->video_yoffset, res->vid_ypos, res->max_video_height, res->buf_height, false);
}

void MainFrame::OnVideoAutoCrop(wxCommandEvent&)
{
    if (frames_locked())
        return;
    // The hook is optional: when none is installed the button has no effect.
    if (const auto& crop = installed_config_hooks().rf_auto_crop)
        crop();
}

void MainFrame::OnVideoChromaThresh(wxScrollEvent& event) { res->vid_chroma_thresh->write(event.GetPosition()); }

void MainFrame::OnVideoGreyThresh(wxScrollEvent& event) { res->vid_grey_thresh->write(event.GetPosition()); }

// Turns the list position into the probe's name and code. The range check also covers the "-"
// placeholder, whose index 0 is past the end of an empty list.
void MainFrame::OnRFProbe(wxCommandEvent& event)
{
    const int item = event.GetSelection();
    if (item < 0 || item >= static_cast<int>(rf_probe_list.size()))
        return;
    const probe_list_entry& entry = rf_probe_list[static_cast<std::size_t>(item)];
    // The name is written quietly first, so the change procedures run once, by the write of the
    // code, and find the name and code of the same probe.
    res->rf_probe_name->write_no_changeprocs(entry.name);
    res->rf_probe->write(entry.code);
}

void MainFrame::OnRFFrequency(wxCommandEvent& event)
{
    const int item = event.GetSelection();
    if (item < 0)
        return;
    // The block's frequencies go into rf_probe before rf_freq is written, so that whatever reacts
    // to the write sees them. A missing block or a centre frequency of 0 leaves the previous three
    // values, but the new index is still stored.
    if (const probe_rate_block* block = rf_probe.rate_block(item); block && block->centre_freq != 0) {
        rf_probe.centre_freq = block->centre_freq;
        rf_probe.baseband_freq = block->baseband_freq;
        rf_probe.bandwidth = block->bandwidth;
    }
    res->rf_freq->write(item);
}

void MainFrame::OnRFFocii(wxScrollEvent& event) { res->rf_focii->write(event.GetPosition()); }

void MainFrame::OnRFFocus(wxScrollEvent& event) { res->rf_focus->write(event.GetPosition()); }

// Lists the probe files, looks up the stored probe and reads its data even without a dialog; only
// the filling of the choice needs controls. Other code may therefore call it to bring rf_probe up
// to date.
void MainFrame::update_rf_probe_list()
{
    config_controls* c = current_config_controls();
    list_probe_files();
    const int index = find_probe(rf_probe_list, res->rf_probe_name->read(), res->rf_probe->read());
    read_probe_data();
    if (!c)
        return;
    c->rf_probe->Clear();
    // The disabled "-" keeps the choice from being empty and from being used while there are no
    // probes.
    if (rf_probe_list.empty()) {
        c->rf_probe->Append("-");
        c->rf_probe->SetSelection(0);
        c->rf_probe->Disable();
        return;
    }
    for (const probe_list_entry& entry : rf_probe_list)
        c->rf_probe->Append(entry.name);
    // A negative index means that the stored probe is not in the list, and the choice is then left
    // without a selection.
    if (index >= 0)
        c->rf_probe->SetSelection(index);
    // Undoes the disabling from an earlier call that found no probes.
    c->rf_probe->Enable();
}

// Labels come from the rate blocks of rf_probe, so the probe data must be read first. Item numbers
// equal block numbers, which lets OnRFFrequency use the selection as a block index.
void MainFrame::update_rf_frequency_list()
{
    config_controls* c = current_config_controls();
    if (!c)
        return;
    std::vector<wxString> labels;
    for (const probe_rate_block& block : rf_probe.rate_blocks)
        labels.push_back(rate_block_label(block.sample_rate, block.external_clock));
    // A false result ends the update before any selection, so the stored index is applied only to
    // a list that was refilled.
    if (!refill_choice(c->rf_frequency, labels, "None"))
        return;
    const long freq = res->rf_freq->read();
    if (freq >= 0 && freq < static_cast<long>(c->rf_frequency->GetCount()))
        c->rf_frequency->SetSelection(static_cast<int>(freq));
}

// Rebuilds all that depends on the probe. The probe list comes first because it reads the data
// from which the rates are listed, and the three updates run even when no dialog is open.
void MainFrame::update_rf_probe_controls()
{
    config_controls* c = current_config_controls();
    update_rf_probe_list();
    update_rf_frequency_list();
    update_rf_filter_choice();
    if (!c)
        return;
    const int n = probe_segments();
    set_slider_range(c->rf_focii, 1, n);
    // Subtracts in 64 bits and only then narrows to the slider's int, so a large stored count
    // cannot overflow the subtraction.
    set_slider_range(c->rf_focus, 0, clamp_to_int(std::int64_t{n} - res->rf_focii->read()));
    c->rf_phrase->SetLabel(rf_probe.has_steering_angles() ? steering_phrase : focii_phrase);
    // The two phrases differ in length, so the parent must lay out its controls again.
    c->rf_phrase->GetParent()->Layout();
}

// Without frames, the sizes and then the offsets are brought within the source's maxima, and the
// sliders follow. With frames held, nothing is written and the sliders only show the stored crop.
void refresh_image_sizes(MainFrame&, config_controls& c)
{
    wxDialog* dialog = static_cast<wxDialog*>(c.video_width->GetParent());
    if (res->buf_frames->read() == 0) {
        const long max_width = res->max_video_width->read();
        const long max_height = res->max_video_height->read();
        // Sizes are cut before offsets, since the room left for an offset depends on the final
        // size.
        if (res->buf_width->read() > max_width)
            res->buf_width->write(max_width);
        if (res->buf_height->read() > max_height)
            res->buf_height->write(max_height);
        // Takes pending values from here on, so the sliders and limits reflect the writes just
        // made above.
        set_slider_value(c.video_width, res->buf_width->pending_value());
        set_slider_value(c.video_height, res->buf_height->pending_value());
        // The largest offset that still fits: with a maximum of 640 and a width of 600 it is 40,
        // so an offset of 50 is moved back to 40.
        const long xlimit = max_width - res->buf_width->pending_value();
        const long ylimit = max_height - res->buf_height->pending_value();
        // Worked out before any move, so that when both axes are over their limits one call moves
        // both; an axis within its limit is passed as -1. The floor of 0 keeps a computed origin
        // from being mistaken for that mark.
        const bool x_over = res->vid_xpos->read() > xlimit;
        if (res->vid_ypos->read() > ylimit)
            move_image_origin(x_over ? clamp_to_int(std::max(0L, xlimit)) : -1, clamp_to_int(std::max(0L, ylimit)));
        else if (x_over)
            move_image_origin(clamp_to_int(std::max(0L, xlimit)), -1);
        set_slider_value(c.video_xoffset, res->vid_xpos->pending_value());
        set_slider_value(c.video_yoffset, res->vid_ypos->pending_value());
        const bool frames_changed = res->buf_frames->has_changed();
        if (frames_changed || res->max_video_width->has_changed()) {
            // Ranges are renewed only after a change in the maximum or the frames. The values were
            // first set against the old range, so they are set again once the new one holds.
            const slider_range size = size_slider_range(max_width), offset = offset_slider_range(max_width);
            set_slider_range(c.video_width, size.min, size.max);
            set_slider_range(c.video_xoffset, offset.min, offset.max);
            set_slider_value(c.video_width, res->buf_width->pending_value());
            set_slider_value(c.video_xoffset, res->vid_xpos->pending_value());
            dialog->Layout();
        }
        if (frames_changed || res->max_video_height->has_changed()) {
            const slider_range size = size_slider_range(max_height), offset = offset_slider_range(max_height);
            set_slider_range(c.video_height, size.min, size.max);
            set_slider_range(c.video_yoffset, offset.min, offset.max);
            set_slider_value(c.video_height, res->buf_height->pending_value());
            set_slider_value(c.video_yoffset, res->vid_ypos->pending_value());
            dialog->Layout();
        }
    } else {
        const bool frames_changed = res->buf_frames->has_changed();
        // Pairs each slider with its resource and least value, 10 for a size and 0 for an offset,
        // so one loop serves all four.
        const struct {
            wxSlider* slider;
            long_res_t* value;
            int min;
        } locked[] = {{c.video_width, res->buf_width, 10}, {c.video_xoffset, res->vid_xpos, 0},
                      {c.video_height, res->buf_height, 10}, {c.video_yoffset, res->vid_ypos, 0}};
        for (const auto& lock : locked) {
            // A change in the number of frames renews all four, as it may be what locked them;
            // otherwise only a slider whose own value changed is touched.
            if (!frames_changed && !lock.value->has_changed())
                continue;
            // The range is derived from the stored value itself and not from the source's maximum,
            // and it must be set before the value.
            const slider_range range = locked_slider_range(lock.min, lock.value->read());
            set_slider_range(lock.slider, range.min, range.max);
            set_slider_value(lock.slider, lock.value->read());
        }
    }
    c.auto_crop->Enable(res->vid_auto_crop->read());
}

void refresh_image_source(config_controls& c)
{
    select_source(c.video_card, res->vid_card->read());
    // The list counts as well as the card, because the same card number can stand for a source of
    // another type in a new list.
    if (res->vid_card->has_changed() || res->vid_card_list->has_changed())
        update_driver_button(c);
    set_slider_value(c.chroma_thresh, res->vid_chroma_thresh->read());
    set_slider_value(c.grey_thresh, res->vid_grey_thresh->read());
}

// The probe part comes first: it may rebuild the rate list and the ranges that the later steps
// select from.
void refresh_rf_probe_section(MainFrame& frame, config_controls& c)
{
    if (res->rf_probe->has_changed() || res->rf_probe_name->has_changed())
        frame.update_rf_probe_controls();
    if (res->rf_focii->has_changed() || res->rf_focus->has_changed()) {
        set_slider_value(c.rf_focii, res->rf_focii->read());
        set_slider_value(c.rf_focus, res->rf_focus->read());
        // The highest start depends on the count, so a change of the count alone must also renew
        // this range.
        set_slider_range(c.rf_focus, 0, clamp_to_int(std::int64_t{probe_segments()} - res->rf_focii->read()));
        c.rf_focus->GetParent()->Layout();
    }
    if (res->rf_freq->has_changed()) {
        const long freq = res->rf_freq->read();
        // The test for an enabled choice keeps the "None" placeholder, which is also item 0, from
        // being treated as a real rate.
        if (freq >= 0 && freq < static_cast<long>(c.rf_frequency->GetCount()) && c.rf_frequency->IsEnabled())
            c.rf_frequency->SetSelection(static_cast<int>(freq));
    }
}
