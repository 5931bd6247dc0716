/*
 * Empties the data set and moves on to a new default file pair. The steps up to the recording
 * switch queue resource values, with clear_data() among them, and the base_res_t calls at the end
 * settle them in order: commit, bring back the saved settings, commit those, drop the unsaved
 * marks.
 */
#include "files/data_set_closing.h"

#include <wx/filename.h>

#include "files/data_set_io.h"
#include "files/file_naming.h"
#include "resources/resource_record.h"

namespace {

constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

void hide_calipers()
{
    calipers_t calipers = res->calipers->current_value();
    calipers.first_set = false;
    calipers.second_set = false;
    res->calipers->write_no_changeprocs(calipers);
}

void name_default_files(int& default_file_number)
{
    // Taken from the name still in force: the new one stays pending until close_data_set() commits
    // it.
    const wxString folder = res->ascii_filename->current_value().GetPath(wxPATH_GET_VOLUME);
    long next_number = 1;
    const data_file_names names = default_data_set_names(
        folder, res->filename_stub->current_value(), next_number,
        [](const wxString& path) { return wxFileName::Exists(path); });
    // If pairs 1 and 2 have files on disk, the new pair is number 3 and this becomes 4.
    default_file_number = static_cast<int>(next_number);
    res->ascii_filename->write_no_changeprocs(wxFileName(names.data_path));
    res->bin_im_filename->write_no_changeprocs(names.image_name);
}

} // namespace

wxString close_data_set(int& default_file_number)
{
    res->corrected_pos->write_no_changeprocs(false);
    res->corrected_pressure->write_no_changeprocs(false);
    clear_data();
    // The comment went with the data: its watchers, the comment dialog's field among them, see it
    // empty (no saved value of a template brings one back).
    res->comment->write_no_changeprocs(res->comment->current_value());
    res->buf_frames->write_no_changeprocs(0);
    res->buf_current_frame->write_no_changeprocs(0);
    hide_calipers();
    res->alert_string->write_no_changeprocs(wxString());
    name_default_files(default_file_number);
    res->disable_recording->write_no_changeprocs(false);

    base_res_t::make_pending_writes_happen();
    base_res_t::restore_all_saved();
    base_res_t::make_pending_writes_happen();
    // Runs after both commits, so that no mark they leave on header or body resources makes the
    // emptied data set count as unsaved.
    base_res_t::clear_changed(data_file_mask);
    return res->ascii_filename->current_value().GetFullPath();
}
