#include "files/data_set_io.h"

#include <optional>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/wfstream.h>

#include "files/data_file_lines.h"
#include "files/data_set_snapshot.h"
#include "files/dicom_services.h"
#include "files/file_gate.h"
#include "files/file_ui.h"
#include "files/safe_save.h"
#include "files/segmentation_filing.h"
#include "files/text_line_reader.h"
#include "files/version_upgrade.h"
#include "resources/late_bound_delete.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/resource_text.h"
#include "resources/shared_constants.h"

namespace {

constexpr std::int32_t data_header_mask = 1;
constexpr std::int32_t data_body_mask = 2;
constexpr std::int32_t data_file_mask = data_header_mask | data_body_mask;

bool parse_line(const wxString& line, std::int32_t mask)
{
    if (base_res_t::parse_no_changeprocs(line, mask))
        return true;
    wxLogError("Failed when reading %s", line_for_log(line));
    return false;
}

bool read_header(text_line_reader& reader)
{
    wxString line;
    while (reader.next_line(line)) {
        if (!parse_line(line, data_header_mask))
            return false;
        if (res->end_header->was_written())
            break;
    }
    return !reader.failed();
}

// The body of a large file shows a pulsing progress dialog after its first second.
bool read_body(text_line_reader& reader)
{
    wxStopWatch watch;
    std::unique_ptr<file_progress> progress;
    wxString line;
    while (reader.next_line(line)) {
        if (!parse_line(line, data_body_mask))
            return false;
        if (!progress && watch.Time() > 1000) {
            progress = current_file_ui().open_progress({"File Open", "Currently reading resources in file", 100, true,
                                                        false});
            watch.Start();
        } else if (progress && watch.Time() > 100) {
            progress->pulse();
            watch.Start();
        }
    }
    return !reader.failed();
}

// A header that never ended was never checked by its end line.
bool header_checked()
{
    return res->end_header->was_written() || written_header_sizes_acceptable();
}

bool frame_counts_consistent()
{
    const auto frames = static_cast<std::size_t>(std::max<std::int32_t>(res->buf_frames->pending_value(), 0));
    const bool counts_match = res->buf_frames->pending_value() >= 0 && frame_buffer->images.size() == frames
                              && (!res->pos_rec->pending_value() || frame_buffer->timestamps.size() == frames);
    if (!counts_match)
        wxLogError("Inconsistent frame count vs RES_BUF_FRAMES value when reading file.\n");
    return counts_match;
}

// Makes every pending value current in one pass, without marking anything unsaved or
// touching the settings file.
void commit_loaded_data_set()
{
    base_res_t::suppress_persistence(true);
    base_res_t::suspend_writes(false);
    base_res_t::make_pending_writes_happen();
    base_res_t::suppress_persistence(false);
    base_res_t::clear_changed(data_file_mask);
}

bool sort_dicom_frames()
{
    dicom_services* dicom = installed_dicom_services();
    return dicom && dicom->sort_dicom_frames();
}

void hold_back_loaded_frames_for_review()
{
    res->buf_current_frame->write_no_changeprocs(0);
    if (res->buf_frames->pending_value() > 0)
        res->disable_recording->write_no_changeprocs(true);
}

// Reads the data file into pending values, holding its folder so that no save replaces the
// pair meanwhile; `before` receives the data set as it was, once the file is open. False after
// a logged failure.
bool read_pending_data_set(const wxString& path, std::optional<data_set_snapshot>& before)
{
    if (file_gate::refuse_logged(path))
        return false;
    // A save cut short is settled before anything is read.
    const safe_save::reading held(path);
    if (held.folder_busy()) {
        wxLogError("%s is not opened: another program is saving in its folder.", path);
        return false;
    }
    if (!held.readable()) {
        wxLogError("%s is not opened: its last save was cut short and could not be undone.", path);
        return false;
    }
    // Opened through the gate again: a FIFO put under the name since it was looked at would
    // block a plain open for good.
    wxFile file;
    if (!file_gate::open_wx_file_logged(path, file)) {
        wxLogError("Error opening file for reading in.\n");
        return false;
    }
    wxFileInputStream in(file);
    // The parse callbacks change frames and segmentation in place; a failed read puts them back.
    before = data_set_snapshot::take();
    res->ascii_filename->write_no_changeprocs(wxFileName(path));
    reset_file_resources();
    base_res_t::suspend_writes(true);
    text_line_reader reader(in);
    return read_header(reader) && read_body(reader) && header_checked() && frame_counts_consistent();
}

} // namespace

bool try_read_quorvane_file(const wxString& path)
{
    std::optional<data_set_snapshot> before;
    if (!read_pending_data_set(path, before)) {
        if (before) {
            base_res_t::suspend_writes(false);
            base_res_t::discard_pending_writes();
            before->restore();
        }
        return false;
    }
    const bool reordered = sort_dicom_frames();
    hold_back_loaded_frames_for_review();
    commit_loaded_data_set();
    if (reordered)
        res->dicom_frame_list->write(res->dicom_frame_list->current_value());
    current_file_ui().show_frame_count(res->buf_frames->current_value());
    update_resource_version();
    return true;
}

namespace {

bool write_data_file(const wxString& temporary_path)
{
    wxFileOutputStream file(temporary_path);
    if (!file.IsOk()) {
        wxLogError("Error opening file for writing.\n");
        return false;
    }
    wxBufferedOutputStream out(file);
    const bool written = base_res_t::write_out_to_file(out, data_header_mask)
                         && base_res_t::write_out_to_file(out, data_body_mask);
    const bool flushed = written && out.Close() && file.Close();
    if (!flushed) {
        if (written)
            wxLogError("Error writing out data file %s.", temporary_path);
        wxLogError("Error writing data file.\n");
    }
    return flushed;
}

} // namespace

bool try_write_quorvane_file(const wxString& path)
{
    // Each line written clears its resource's unsaved mark. A save that fails part-way puts
    // every mark back: nothing counts as saved that did not reach disk, and an image file
    // that was due stays due, so the next save cannot pair a new data file with old frames.
    const base_res_t::unsaved_marks unsaved_before = base_res_t::take_unsaved_marks(data_file_mask);
    safe_save save;
    const safe_save::activation joined(save);
    const wxString temporary = save.stage(path);
    if (temporary.empty()) {
        wxLogError("Error opening file for writing.\n");
        return false;
    }
    if (!write_data_file(temporary) || !save.commit()) {
        save.abandon();
        base_res_t::put_back_unsaved_marks(unsaved_before);
        return false;
    }
    return true;
}

bool open_dicom(const wxString& path)
{
    dicom_services* dicom = installed_dicom_services();
    if (!dicom) {
        wxLogError("%s cannot be opened: DICOM and medical-image data cannot be opened in this version yet.", path);
        return false;
    }
    const data_set_snapshot before = data_set_snapshot::take();
    reset_file_resources();
    base_res_t::suspend_writes(true);
    if (!dicom->load_dicom_files(path)) {
        base_res_t::suspend_writes(false);
        base_res_t::discard_pending_writes();
        before.restore();
        return false;
    }
    dicom->sort_dicom_frames();
    res->buf_current_frame->write_no_changeprocs(0);
    res->disable_recording->write_no_changeprocs(true);
    res->version->write_no_changeprocs(wxString(version_string));
    commit_loaded_data_set();
    current_file_ui().show_frame_count(res->buf_frames->current_value());
    return true;
}

void reset_file_resources()
{
    res->buf_doppler->write_no_changeprocs(false);
    res->buf_rf->write_no_changeprocs(false);
    res->buf_dicom->write_no_changeprocs(false);
    res->pos_manual->write_no_changeprocs(false);
    res->rf_display->write_no_changeprocs(1);
    res->rf_dual_display->write_no_changeprocs(false);
    res->rf_probe_name->write_no_changeprocs(wxString());
    res->corrected_pos->write_no_changeprocs(false);
    res->corrected_pressure->write_no_changeprocs(false);
    res->masked_data->write_no_changeprocs(0);
    res->frames_in_vol->write_no_changeprocs(1);
    res->flap_pairedscan->write_no_changeprocs(0);
    res->rf_select_sample->write_no_changeprocs(0);
    res->rf_select_samples->write_no_changeprocs(0);
    res->rf_select_vector->write_no_changeprocs(0);
    res->rf_select_vectors->write_no_changeprocs(0);
    res->dicom_bmd_scale->write_no_changeprocs(1.0);
    res->dicom_bmd_offset->write_no_changeprocs(0.0);
    res->dicom_bmd_phantom->write_no_changeprocs("No");
    // A data file without a version line was written by version 3.6.
    res->version->write_no_changeprocs("3.6");
}

void clear_data()
{
    frame_buffer->erase_frames(0, 0);
    res->dicom_frame_list->current_value()->clear();
    contour_object* objects = res->object->current_value();
    for (int k = 0; k < user_object_count; ++k) {
        objects[k].clear();
        genflag_res_t<surface_interp*>* surface = res->surface(k);
        if (surface_interp* built = surface->current_value()) {
            late_bound_delete<surface_interp>::destroy(built);
            surface->write_no_changeprocs(nullptr);
        }
    }
    init_object_list(objects);
    res->comment->current_value()->clear();
    res->landmarks->current_value()->remove_data_landmarks();
    res->sweeps->current_value()->sweeps.clear();
    res->curve->current_value()->curves.clear();
    current_file_ui().segmentation_lists_changed();
}
