/*
 * Runs the File menu's commands: each collects its answers through modal dialogs, calls the
 * data-set, template or export operation, and then has the host show the result. State is read
 * from the shared resource records `res` when it is needed, so paths and frame counts shown after
 * an operation are those it left behind. Most commands stop recording and live imaging before
 * anything else, so that the frames do not change under the dialogs. Helpers that ask something
 * return an empty optional or false for a cancelled dialog, and the command then returns early.
 */
#include "files/gui/file_menu_commands.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <optional>

#include "files/data_set_closing.h"
#include "files/data_set_io.h"
#include "files/file_naming.h"
#include "files/frame_export.h"
#include "files/frame_pictures.h"
#include "files/file_ui.h"
#include "files/frame_selection.h"
#include "files/open_choice.h"
#include "files/gui/picture_export.h"
#include "files/gui/volume_export_dialog.h"
#include "files/save_as_plan.h"
#include "files/template_file.h"
#include "files/volume_export.h"
#include "files/volume_selection.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

// The first filter reads data files, the others hand files to the medical-image importer;
// a typed name of a known kind goes to its reader whatever the filter.
constexpr const char* data_file_wildcard =
    "Quorvane file|*.qv|All files|*.*|DICOM files|*.dcm;*.DCM;*.dicom;*.ima;*.IMA;DICOMDIR|"
    "MetaImage files|*.mha;*.mhd|NRRD files|*.nrrd;*.nhdr|Analyze files|*.hdr;*.img|"
    "NIfTI files|*.nii;*.nii.gz;*.hdr;*.img|TIFF files|*.tif;*.tiff;*.TIF;*.TIFF|"
    "Image sequences|*.png;*.jpg;*.jpeg;*.bmp;*.pnm;*.pgm;*.ppm;*.PNG;*.JPG;*.BMP";
constexpr const char* template_wildcard = "Template files|*.qvt|All files|*.*";
constexpr const char* frame_range_message =
    "Frames to include in the export, for instance:\n\n"
    "   1,4,5        - frames 1, 4 and 5 only\n"
    "   2,10:40    - frame 2 and 10 to 40 inclusive\n"
    "   0:2:500    - every other frame from 0 to 500";

wxString data_folder()
{
    // The volume is asked for explicitly because GetPath leaves the drive letter out otherwise.
    return res->ascii_filename->current_value().GetPath(wxPATH_GET_VOLUME);
}

wxString template_folder()
{
    return res->template_filename->current_value().GetPath(wxPATH_GET_VOLUME);
}

// Call this after an operation rather than before it, so that the window shows the name now on
// record and not the earlier one.
wxString current_data_file()
{
    return res->ascii_filename->current_value().GetFullPath();
}

// Asks a question; true when the answer is `yes` (wxID_OK or wxID_YES).
bool answered(wxWindow* parent, const wxString& question, const wxString& caption, long style, int yes)
{
    wxMessageDialog dialog(parent, question, caption, style);
    return dialog.ShowModal() == yes;
}

// The filter index counts from 0 in the order of the wildcard passed to the dialog, so it means
// something only together with that wildcard.
struct chosen_file {
    wxString path;
    int filter_index = 0;
};

std::optional<chosen_file> choose_file(wxWindow* parent, const wxString& title, const wxString& folder,
                                       const wxString& wildcard, long style)
{
    wxFileDialog dialog(parent, title, folder, wxString(), wildcard, style, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return chosen_file{dialog.GetPath(), dialog.GetFilterIndex()};
}

// The data-file reader or the medical-image import, as the file and the filter choose.
bool open_with_chosen_reader(const wxString& path, int filter_index)
{
    // Both readers report success the same way, so callers need not know which one ran.
    return opens_as_data_file(path, filter_index) ? try_read_quorvane_file(path) : open_dicom(path);
}

// A script names data files, and medical images known by their names or first bytes, as a
// name typed under the first filter does.
void open_script_file(file_menu_host& host)
{
    const wxString path = res->script_func_arg->current_value();
    // Filter 0 is the data-file entry of the wildcard. Passing it makes the choice rest on the
    // file itself, as a script has no filter to pick.
    if (open_with_chosen_reader(path, 0)) {
        host.show_data_file(current_data_file());
        return;
    }
    wxLogError("didn't open file successfully");
    // The script gets its own error text besides the log entry, since it has no dialog from which
    // to learn of the failure.
    res->script_write_message->write(wxString("ERROR") + " Failed to open file." + path);
}

void open_chosen_file(file_menu_host& host, const chosen_file& file)
{
    if (open_with_chosen_reader(file.path, file.filter_index))
        host.show_data_file(current_data_file());
}

bool save_as_questions_answered(wxWindow* parent, const save_as_plan& plan)
{
    // An empty text means that the question does not arise for this plan. The conversion question
    // comes first, and a No to it ends the save without asking about overwriting.
    for (const wxString& question : {sixteen_bit_conversion_question(plan), overwrite_original_question(plan)}) {
        if (!question.empty() && !answered(parent, question, "Save file as", wxYES_NO | wxICON_QUESTION, wxID_YES))
            return false;
    }
    return true;
}

std::optional<frame_selection> ask_frame_selection(wxWindow* parent)
{
    // The entry starts with the current frame's number, so accepting it unchanged exports just the
    // frame on view.
    wxTextEntryDialog dialog(parent, frame_range_message, "Export frame range",
                             wxString::Format("%d", res->buf_current_frame->current_value()),
                             wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    frame_selection selection = parse_frame_ranges(dialog.GetValue(), res->buf_frames->current_value());
    // Stopping here means that a returned selection has at least one frame, and the user is not
    // asked for a file name in vain. In a buffer of 10 frames, "20:30" ends here, as does text
    // without numbers.
    if (kept_frame_count(selection) == 0) {
        wxMessageDialog notice(parent, "No valid frames in specified range - nothing to save!", "Export frames",
                               wxOK | wxICON_EXCLAMATION);
        notice.ShowModal();
        return std::nullopt;
    }
    return selection;
}

bool partial_volumes_accepted(wxWindow* parent, const frame_selection& selection)
{
    const long frames_per_volume = res->frames_in_vol->current_value();
    // The question is asked only when the selection does not fit whole volumes; a consistent one
    // passes silently.
    if (check_volume_selection(selection, frames_per_volume).consistent)
        return true;
    return answered(parent, partial_volumes_question(static_cast<long>(selection.size()), frames_per_volume),
                    "Partial volumes", wxOK | wxCANCEL | wxICON_EXCLAMATION, wxID_OK);
}

void export_data_set(file_menu_host& host, const frame_selection& selection, const wxString& path)
{
    wxWindow* parent = host.dialog_parent();
    // The order matters: settling unsaved changes may save them, so that comes last, once the user
    // has accepted partial volumes. Both come before the export because it works on the data set
    // in the buffer.
    if (!partial_volumes_accepted(parent, selection) || !host.unsaved_changes_settled())
        return;
    const bool exported = export_frames_as_data_set(selection, path);
    // The frame count is read back and shown even after a failed export, so the toolbar agrees
    // with the buffer; the file name changes only on success.
    host.show_frame_count(res->buf_frames->current_value());
    if (exported)
        host.show_data_file(current_data_file());
}

// The frames kept: two volumes from the slider, or the best pairs of a paired scan. None when
// the dialog is cancelled or the rating fails.
std::optional<frame_selection> ask_volume_selection(file_menu_host& host, wxStaticText*& label, bool paired)
{
    const long frames = res->buf_frames->current_value();
    const long frames_per_volume = res->frames_in_vol->current_value();
    volume_export_dialog dialog(host.dialog_parent(), paired, whole_volumes(frames, frames_per_volume));
    // The caller's pointer is valid only while the modal loop runs. It is cleared before any
    // return, since the label goes away with the dialog.
    label = dialog.label;
    const int answer = dialog.ShowModal();
    label = nullptr;
    if (answer != wxID_OK)
        return std::nullopt;
    // An unpaired scan is settled by the slider alone; for a paired one the slider's volume is not
    // used and the rating below picks the frames.
    if (!paired)
        return two_volume_selection(frames, frames_per_volume, dialog.chosen_volume());
    progress_request request;
    request.title = "Exporting volume";
    request.message = "Calculating SNRe.";
    // The bar's maximum is the number of buffered frames, the scale on which the rating reports
    // `done`.
    request.maximum = static_cast<int>(frames);
    const std::unique_ptr<file_progress> progress = current_file_ui().open_progress(request);
    // The callback borrows `progress` and `request` by reference, so both must outlive the rating
    // call, as they do here.
    return rate_paired_frames(*installed_strain_pair_rating(),
                              [&](long done) { progress->update(static_cast<int>(done), request.message); });
}

} // namespace

void file_new(file_menu_host& host)
{
    // In a script the first test fails and the host is never asked, so no dialog can hold the
    // script up.
    if (!res->in_script->current_value() && !host.unsaved_changes_settled())
        return;
    // The file counter is passed by reference, shared with the Record page, and the path shown
    // below is the one that closing returns.
    const wxString data_file = close_data_set(host.default_file_number());
    host.show_frame_count(0);
    host.show_data_file(data_file);
}

void file_open(file_menu_host& host)
{
    host.stop_record_and_live();
    // The script branch returns before any dialog is built; its file comes from script_func_arg.
    if (res->in_script->current_value()) {
        open_script_file(host);
        return;
    }
    if (const auto file = choose_file(host.dialog_parent(), "Open file", data_folder(), data_file_wildcard, wxFD_OPEN))
        open_chosen_file(host, *file);
}

void file_open_dir(file_menu_host& host)
{
    host.stop_record_and_live();
    wxDirDialog dialog(host.dialog_parent(), "Open directory", data_folder(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    // A directory goes straight to the medical-image import, with no choice of reader. The path is
    // shown only when the import succeeds.
    if (dialog.ShowModal() == wxID_OK && open_dicom(dialog.GetPath()))
        host.show_data_file(current_data_file());
}

void file_save(file_menu_host& host)
{
    host.stop_record_and_live();
    // Saves under the name already on record, so there is no dialog and no new path to show.
    try_write_quorvane_file(current_data_file());
}

void file_save_as(file_menu_host& host)
{
    host.stop_record_and_live();
    // The kind is read once and used for both the dialog text and the plan, because the filter
    // index returned by the dialog refers to the wildcard made for that kind.
    const data_kind kind = current_data_kind();
    const save_as_dialog_text text = save_as_dialog_for(kind);
    const auto file = choose_file(host.dialog_parent(), text.title, data_folder(), text.wildcard,
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (!file)
        return;
    const save_as_plan plan = plan_save_as(kind, file->filter_index, file->path);
    // Saving starts only after the questions have been answered with Yes, and the path is shown
    // only after saving has worked.
    if (save_as_questions_answered(host.dialog_parent(), plan) && save_data_set_as(plan))
        host.show_data_file(current_data_file());
}

void file_open_template(file_menu_host& host)
{
    host.stop_record_and_live();
    if (const auto file = choose_file(host.dialog_parent(), "Open Template", template_folder(), template_wildcard,
                                      wxFD_OPEN))
        try_read_template_file(file->path);
}

void file_save_template(file_menu_host& host)
{
    const auto file = choose_file(host.dialog_parent(), "Save as template", template_folder(), template_wildcard,
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (!file)
        return;
    // Has to come before the write so that the template holds the image-source settings of this
    // moment; it is skipped when the dialog is cancelled.
    host.before_template_save();
    const wxString path = template_path(file->path);
    // The path is recorded only after a successful write, so a failed save leaves the folder that
    // the next template dialog opens in unchanged.
    if (try_write_template_file(path))
        res->template_filename->write(wxFileName(path));
}

void file_export_frames(file_menu_host& host)
{
    host.stop_record_and_live();
    // The frames are asked for before the file name, so an empty range ends the command before a
    // file is chosen.
    const auto selection = ask_frame_selection(host.dialog_parent());
    if (!selection)
        return;
    const auto file = choose_file(host.dialog_parent(), "Export frames as", data_folder(), export_wildcard,
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (!file)
        return;
    // Filters 1 to 4 write pictures, e.g. 2 for PNG; filter 0, the data file, takes the data-set
    // path with its further questions.
    if (file->filter_index >= first_picture_filter && file->filter_index <= last_picture_filter)
        export_frames_as_pictures(*selection, file->path, file->filter_index);
    else
        export_data_set(host, *selection, file->path);
}

void file_export_volumes(file_menu_host& host, wxStaticText*& label)
{
    host.stop_record_and_live();
    const long paired_group = res->flap_pairedscan->current_value();
    const bool paired = is_paired_scan(paired_group);
    // Checked before any dialog opens: a non-empty text is the reason why these volumes cannot be
    // exported.
    const wxString refusal = volume_export_refusal(res->buf_frames->current_value(), res->frames_in_vol->current_value(),
                                                   paired_group, res->buf_rf->current_value());
    if (!refusal.empty()) {
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        wxLogError("%s", refusal);
        return;
    }
    const auto selection = ask_volume_selection(host, label, paired);
    if (!selection)
        return;
    const auto file = choose_file(host.dialog_parent(), "Export volumes", data_folder(), "Quorvane file|*.qv",
                                  wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (!file)
        return;
    const bool exported = export_volumes_as_data_set(*selection, file->path, paired);
    // As with frames, the count is refreshed whatever the outcome, and the file is shown only on
    // success.
    host.show_frame_count(res->buf_frames->current_value());
    if (exported)
        host.show_exported_file(current_data_file());
}
