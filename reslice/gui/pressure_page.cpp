/*
 * Runs the correction of recorded positions, with or without pressure, from a notebook page and
 * holds its result until the user accepts or rejects it. The pending job lives in the correlation
 * resource; while one is there no second can start, and its movements per sweep are kept in two
 * vectors beside it. Commands change resources, and pressure_changed, attached to those resources,
 * brings the labels, slider and buttons into line. A change of the underlying data drops the job,
 * so results do not outlive the data they were made from.
 */
#include "reslice/gui/pressure_page.h"

#include "app/control_ids.h"
#include "app/listener_ownership.h"
#include "app/main_frame.h"
#include "app/pane_text.h"
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_internals.h"
#include "reslice/reslice_services.h"
#include "resources/resource_record.h"
#include "segmentation/contour_object.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <initializer_list>

namespace {

// The constructor gives the window this name and pressure_page::of searches for it, so both must
// use the same one.
const char* const page_name = "pressure_page";
constexpr int border = 5;
constexpr int review_entry = 4;
constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

int sweep_count()
{
    return res->sweeps->read()->count(res->buf_frames->read());
}

bool any_object_has_contours()
{
    const contour_object* objects = res->object->read();
    // The clamp keeps the range below from running backwards on a negative count or past
    // object_record_count records.
    const int count = static_cast<int>(std::clamp<long>(res->current_max_objects->read(), 0, object_record_count));
    return std::any_of(objects, objects + count, [](const contour_object& object) {
        return std::any_of(object.frames.begin(), object.frames.end(),
                           [](const frame_contours& entry) { return !entry.contours.empty(); });
    });
}

// Contours of several sweeps would no longer meet their frames once the sweeps are corrected
// apart, so those data sets are not corrected.
bool correction_possible(bool pressure)
{
    // The two kinds are tracked apart: data with corrected positions can still be corrected for
    // pressure.
    const bool already_corrected = pressure ? res->corrected_pressure->read() : res->corrected_pos->read();
    // A job in the correlation resource blocks both commands until it is accepted, rejected or
    // dropped. The contours are scanned only if the sweep count is not 1.
    return res->buf_frames->read() > 0 && !res->buf_rf->read() && res->pos_rec->read() && !already_corrected &&
           res->correlation->read() == nullptr && !(sweep_count() != 1 && any_object_has_contours());
}

bool changed(std::initializer_list<base_res_t*> resources)
{
    return std::any_of(resources.begin(), resources.end(), [](base_res_t* r) { return r->has_changed(); });
}

} // namespace

pressure_page::pressure_page(wxNotebook* notebook, MainFrame& frame)
    : side_pane_page(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL,
                       page_name),
      frame_(frame), changed_proc_(std::make_unique<pmf_functor<pressure_page>>(this, &pressure_page::pressure_changed))
{
    SetScrollRate(10, 10);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    notebook->AddPage(this, "Pressure", false);
    // The controls must exist before the listener is attached, since pressure_changed uses them
    // without testing for null.
    build_rows();
    // auto_correct_pos is not in this list; build_rows hands the same procedure to its read
    // instead.
    for (base_res_t* watched : std::initializer_list<base_res_t*>{
             res->buf_frames, res->buf_rf, res->pos_rec, res->corrected_pos, res->corrected_pressure,
             res->masked_data, res->correlation, res->object_flag, res->cont, res->sweeps_flag})
        watched->add_proc(changed_proc_.get());
    enable_correct_buttons();
    // The function captures this page, so it must not stay installed after the page is gone; the
    // destructor replaces it.
    installed_reslice_services().pressure_sweep = [this] { return sweep->GetValue(); };
}

pressure_page::~pressure_page()
{
    installed_reslice_services().pressure_sweep = [] { return 1; };
    // The resources may already be gone when the window is destroyed. While they exist, the
    // listener has to be detached before its owner disappears.
    if (res != nullptr)
        detach_from_all_resources(changed_proc_.get());
}

pressure_page* pressure_page::of(MainFrame& frame)
{
    // Gives null when no window has the name or when it is of another class, so callers test the
    // result.
    return dynamic_cast<pressure_page*>(frame.FindWindow(page_name));
}

void pressure_page::build_rows()
{
    // Widths are given in dialog units, which follow the font, and the -1 leaves the height to the
    // control.
    const auto dialog_width = [this](int units) { return wxSize(ConvertDialogToPixels(wxSize(units, 0)).x, -1); };
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* warning = new wxStaticBoxSizer(wxVERTICAL, this, "Warning");
    wxString warning_text = "Correction of the data for probe pressure is\nbased on evidence of deformation in "
                            "the data\nitself. It is impossible to guarantee such\ncorrection will produce an "
                            "ideal non-contact\nscan. Corrections should be assessed using\nthe pressure "
                            "visualisation below. Only accept\nthe correction if you are sure that it "
                            "matches\nthe pattern of contact pressure variation\nduring scanning.";
    // Its own line breaks suit a wider pane: the text wraps to this one instead.
    warning_text.Replace("\n", " ");
    // The 10 taken off the width equals the two borders of 5 around the text.
    warning->Add(new pane_text(warning->GetStaticBox(), warning_text, pane_text_width - 10), 0, wxALL, border);
    sizer->Add(warning, 0, wxTOP | wxBOTTOM | wxEXPAND, border);

    // Labels above their controls: side by side they are wider than the side pane.
    sizer->Add(new wxStaticText(this, wxID_ANY, "Auto-correct positions\nduring recording:"), 0, wxALL, border);
    auto_correct = new wxChoice(this, ID_AUTO_CORRECT_POSITIONS, wxDefaultPosition, dialog_width(40));
    // The order matters: index 0 is No and 1 is Yes, as choose_auto_correction and
    // pressure_changed assume.
    auto_correct->Append("No");
    auto_correct->Append("Yes");
    auto_correct->SetSelection(res->auto_correct_pos->read(changed_proc_.get()) ? 1 : 0);
    sizer->Add(auto_correct, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);

    // The toolkit's narrow frame: the longer label shows whole in the pane of a 1280-pixel screen.
    correct_positions = new wxButton(this, ID_CORRECT_POSITIONS, " Correct positions ", wxDefaultPosition,
                                     dialog_width(105), wxBU_EXACTFIT);
    sizer->Add(correct_positions, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    correct_pressure = new wxButton(this, ID_CORRECT_PRESSURE, " Correct positions and pressure ", wxDefaultPosition,
                                    dialog_width(105), wxBU_EXACTFIT);
    sizer->Add(correct_pressure, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);

    sizer->Add(new wxStaticText(this, wxID_ANY, "Results for sweep:"), 0, wxALL, border);
    // A range of 1 .. 0 (no frames) is no range: the slider keeps at least one sweep.
    sweep = new wxSlider(this, ID_CORRECTION_SWEEP, 1, 1, std::max(1, sweep_count()), wxDefaultPosition,
                         dialog_width(55), wxSL_HORIZONTAL | wxSL_LABELS | wxSL_MIN_MAX_LABELS | wxSL_VALUE_LABEL);
    sweep->SetPageSize(1);
    sizer->Add(sweep, 0, wxALIGN_CENTER_HORIZONTAL);

    sizer->Add(new wxStaticText(this, wxID_ANY, "Maximum data movement:"), 0, wxALL, border);
    first_result = new pane_text(this, " ", pane_text_width);
    sizer->Add(first_result, 0, wxALL, border);
    second_result = new pane_text(this, " ", pane_text_width);
    sizer->Add(second_result, 0, wxALL, border);

    reject_button = new wxButton(this, ID_REJECT_CORRECTION, " Reject correction ", wxDefaultPosition,
                                 dialog_width(90));
    // Accept and reject start disabled, and pressure_changed enables them while a job is pending.
    reject_button->Disable();
    sizer->Add(reject_button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    accept_button = new wxButton(this, ID_ACCEPT_CORRECTION, " Accept correction ", wxDefaultPosition,
                                 dialog_width(90));
    accept_button->Disable();
    sizer->Add(accept_button, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
    SetSizer(sizer);
}

void pressure_page::enable_correct_buttons()
{
    correct_positions->Enable(correction_possible(false));
    correct_pressure->Enable(correction_possible(true));
}

int pressure_page::chosen_sweep() const
{
    // Turns the slider's count from 1 into an index from 0, kept within the sweeps. Slider 3 with
    // two sweeps gives 1. With no sweeps the inner result is -1, which becomes 0.
    return std::max(0, std::min(sweep->GetValue() - 1, sweep_count() - 1));
}

void pressure_page::show_results(int sweep_index)
{
    const image_correlation* job = res->correlation->read();
    // The vectors are empty when no results are held, so the size test also covers index 0.
    if (job == nullptr || sweep_index < 0 || sweep_index >= static_cast<int>(position_movement.size()))
        return;
    const wxString position_text =
        wxString::Format("%.2lf mm due to position correction", position_movement[sweep_index] * 10);
    // A pressure job fills both lines, pressure first. A position job uses the first line and
    // blanks the second, which may still show an earlier result.
    if (job->correct_pressure) {
        first_result->SetLabel(
            wxString::Format("%.2lf mm due to pressure correction", pressure_movement[sweep_index] * 10));
        second_result->SetLabel(position_text);
    } else {
        first_result->SetLabel(position_text);
        second_result->SetLabel(" ");
    }
}

// Ends the pending job, whether accepted, rejected, failed or outdated. Without a job it does
// nothing, so callers need not test first.
void pressure_page::drop_job()
{
    // The pointer is taken before the write, because afterwards the resource no longer leads to
    // the job.
    image_correlation* job = res->correlation->read();
    if (job == nullptr)
        return;
    // Every listener lets go of the job before it goes.
    res->correlation->write(nullptr);
    // The job is deleted only once the resource has let go of it; otherwise later reads would
    // return a pointer to a destroyed object.
    if (res->correlation->current_value() != job)
        delete job;
}

void pressure_page::replace_review_plane()
{
    reslice_info& plane = res->reslice->read()[review_entry];
    // A plane with an owner is reset through that owner; one without is only marked as not placed.
    if (plane.owner != nullptr)
        plane.owner->reset_plane();
    else
        plane.placed = false;
}

// Feeds the frames to a new job sweep by sweep and closes each sweep with finish_correction. On
// success the job stays in the resource and the data is unchanged until accept applies it.
void pressure_page::correct(bool pressure)
{
    // The buttons' rules hold for the command however it came, and a pending job is never replaced.
    if (!correction_possible(pressure))
        return;
    const int sweeps = sweep_count();
    const int shown = chosen_sweep();
    // Each sweep needs its entry before the loop starts, because finish_correction writes through
    // pointers into these vectors.
    position_movement.assign(static_cast<std::size_t>(sweeps), 0.0);
    pressure_movement.assign(static_cast<std::size_t>(sweeps), 0.0);
    auto* job = new image_correlation(true, pressure);
    res->correlation->write(job);
    const multi_sweeps& partition = *res->sweeps->read();
    std::int32_t first = 0;
    for (int i = 0; i < sweeps; ++i) {
        // last_frame is inclusive: sweeps ending at 99 and 199 cover 0 to 99 and 100 to 199. A
        // sweep without an entry in the partition runs to the last frame of the buffer.
        const std::int32_t last = i < static_cast<int>(partition.sweeps.size())
                                      ? partition.sweeps[i].last_frame
                                      : static_cast<std::int32_t>(res->buf_frames->read() - 1);
        // The result of correct_frame is not tested: a frame left out does not end the sweep, and
        // finish_correction tells whether the job still holds.
        for (std::int32_t frame = first; frame <= last && res->correlation->read() == job; ++frame)
            job->correct_frame(frame);
        // While the progress window handled events, a change of the data may have dropped the job.
        if (res->correlation->read() != job)
            return;
        // One failed sweep ends the whole command and discards the sweeps already done, since they
        // share one job.
        if (!job->finish_correction(&position_movement[i], &pressure_movement[i])) {
            // Copied before drop_job, which deletes the job that holds the text.
            const wxString why = job->failure();
            drop_job();
            // Written after the drop, because pressure_changed blanks the labels when no job is
            // pending.
            first_result->SetLabel(why);
            return;
        }
        first = last + 1;
    }
    show_results(shown);
}

void pressure_page::choose_sweep()
{
    // The index is read from the slider before the review plane is replaced, so the results belong
    // to the sweep the user picked.
    const int shown = chosen_sweep();
    replace_review_plane();
    show_results(shown);
}

void pressure_page::accept()
{
    image_correlation* job = res->correlation->read();
    if (job == nullptr)
        return;
    wxString question = "The current file has not been completely saved. Accepting\na correction will permanently "
                        "overwrite the current data.\nThere are unsaved changes for:\n\n";
    // The warning appears only if there are unsaved changes in the header or body groups.
    // Cancelling it returns with the job still pending, so the user can save and accept later.
    if (base_res_t::list_changed_groups(data_file_mask, question)) {
        question += "\nSelect OK to continue with the correction";
        wxMessageDialog dialog(&frame_, question, "Correct un-saved data", wxOK | wxCANCEL | wxICON_WARNING);
        if (dialog.ShowModal() != wxID_OK)
            return;
    }
    // The corrections must be applied before the drop, which deletes the job and its records.
    job->apply_corrections();
    drop_job();
}

void pressure_page::reject()
{
    // Dropping is enough, because the corrections reach the data only through apply_corrections in
    // accept.
    drop_job();
}

void pressure_page::choose_auto_correction(int selection)
{
    // Any index other than 1 counts as No, including the -1 a choice control reports for no
    // selection.
    const bool yes = selection == 1;
    // Writing only a different value spares the listeners a notification without a change.
    if (res->auto_correct_pos->read() != yes)
        res->auto_correct_pos->write(yes);
}

// Brings the page into line with the resources. The order matters: outdated jobs go first, then
// the slider gets its range, and only then is the pending state read for the labels and buttons.
void pressure_page::pressure_changed()
{
    // The job's records were built from these resources, so a change in one of them makes the
    // results outdated.
    if (changed({res->buf_frames, res->buf_rf, res->pos_rec, res->sweeps_flag, res->masked_data})) {
        drop_job();
        replace_review_plane();
    }
    if (changed({res->buf_frames, res->sweeps_flag})) {
        // The range stays at 1 to 1 even without sweeps, and the value returns to 1 because the
        // sweep chosen before may no longer exist.
        sweep->SetRange(1, std::max(1, sweep_count()));
        sweep->SetValue(1);
    }
    // Read after the possible drop above, so the buttons do not offer a job that has just gone.
    const bool pending = res->correlation->read() != nullptr;
    if (!pending) {
        first_result->SetLabel(" ");
        second_result->SetLabel(" ");
        position_movement.clear();
        pressure_movement.clear();
    }
    accept_button->Enable(pending);
    reject_button->Enable(pending);
    // These are the resources behind correction_possible. masked_data is missing because that test
    // does not depend on it, although a change of it drops the job.
    if (changed({res->buf_frames, res->buf_rf, res->pos_rec, res->corrected_pos, res->corrected_pressure,
                 res->correlation, res->cont, res->sweeps_flag, res->object_flag}))
        enable_correct_buttons();
    // Setting the selection from code raises no command event, so this does not come back through
    // choose_auto_correction.
    if (res->auto_correct_pos->has_changed())
        auto_correct->SetSelection(res->auto_correct_pos->read() ? 1 : 0);
}
