/*
 * Reads and writes acquisition settings as text lines through base_res_t, which handles the
 * resources a mask selects. Reading passes the file gate, lets safe_save recover the path, then
 * parses header and body lines while writes are suspended, and ends by applying the pending writes
 * or discarding them. Writing fills a temporary staged by safe_save, header before body, and
 * commit puts it in place. Both finish with save_all_current, reached on success alone.
 */
#include "files/template_file.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include "files/data_file_lines.h"
#include "files/data_set_io.h"
#include "files/file_gate.h"
#include "files/file_ui.h"
#include "files/safe_save.h"
#include "files/text_line_reader.h"
#include "files/version_upgrade.h"
#include "resources/resource_record.h"
#include "resources/resource_text.h"

namespace {

// The masks are separate bits, so 4 | 8 = 12 covers header and body in one call.
constexpr std::int32_t template_header_mask = 4;
constexpr std::int32_t template_body_mask = 8;

bool parse_template_line(const wxString& line, std::int32_t mask)
{
    if (base_res_t::parse_no_changeprocs(line, mask))
        return true;
    wxLogError("try_read_template_file: Failed when reading %s", line_for_log(line));
    return false;
}

bool read_template_lines(text_line_reader& reader)
{
    // Lines are parsed under the header mask until one of them writes end_header; that line still
    // counts as header, and the body mask applies from the next one.
    std::int32_t mask = template_header_mask;
    wxString line;
    while (reader.next_line(line)) {
        if (!parse_template_line(line, mask))
            return false;
        if (mask == template_header_mask && res->end_header->was_written())
            mask = template_body_mask;
    }
    // A header that never ended was never checked by its end line.
    return !reader.failed() && (res->end_header->was_written() || written_header_sizes_acceptable());
}

wxString calibration_section(const wxString& date, const wxString& which)
{
    // An empty date is what marks a calibration as missing; no separate flag is looked at.
    if (date.empty())
        return " There is currently no valid " + which + " calibration.\n\n";
    return " The current " + which + " calibration was performed on " + date + ".\n\n";
}

} // namespace

wxString calibration_report_text()
{
    wxString report = calibration_section(res->isocentre_cal_date->current_value(), "isocentre");
    report += calibration_section(res->pointer_cal_date->current_value(), "pointer");
    report += calibration_section(res->pointcal_cal_date->current_value(), "Tavelin pointer");
    const wxString probe_date = res->cal_date->current_value();
    if (probe_date.empty())
        return report + " There is currently no valid ultrasound probe calibration.";
    // The depth is padded to five characters with two decimals: 12.5 prints as "12.50" and 8 as "
    // 8.00".
    return report + " The current ultrasound probe calibration was performed on " + probe_date
           + "\nand is valid for:\n\n - ultrasound probe " + res->cal_probe->current_value()
           + "\n - depth setting " + wxString::Format("%5.2lf cm\n\n", res->cal_depth->current_value())
           + " The ultrasound probe, depth setting, pan and zoom settings, and\norientation must be identical to "
             "that used during the calibration\nprocess for this calibration to be valid.";
}

bool try_read_template_file(const wxString& path)
{
    // Refused before the recovery and the resets below, so a file the gate turns away changes no
    // resource.
    if (file_gate::refuse_logged(path))
        return false;
    // This has to come before the open: a recovery can put another file under the name, and a file
    // opened earlier would go on reading the replaced one.
    safe_save::recover(path);
    // Opened through the gate again: a FIFO put under the name since it was looked at would
    // block a plain open for good.
    wxFile file;
    if (!file_gate::open_wx_file_logged(path, file)) {
        wxLogError("Error opening template file for reading in.\n");
        return false;
    }
    wxFileInputStream in(file);
    res->template_filename->write_no_changeprocs(wxFileName(path));
    reset_file_resources();
    // Held back until the whole template has been accepted, so a bad line changes nothing.
    base_res_t::suspend_writes(true);
    text_line_reader reader(in);
    const bool read = read_template_lines(reader);
    // Writes are resumed before the result is looked at, so neither outcome leaves them suspended.
    base_res_t::suspend_writes(false);
    if (!read) {
        base_res_t::discard_pending_writes();
        return false;
    }
    // The order matters: the pending values must be in force before their changed marks are
    // cleared, and before save_all_current records them as the values to return to. Recording
    // first would keep the previous settings.
    base_res_t::make_pending_writes_happen();
    base_res_t::clear_changed(template_header_mask | template_body_mask);
    base_res_t::save_all_current();
    if (res->pos_rec->current_value())
        current_file_ui().show_warning_notice(calibration_report_text());
    update_resource_version();
    return true;
}

namespace {

bool write_template_lines(wxFileOutputStream& file)
{
    wxBufferedOutputStream out(file);
    if (!base_res_t::write_out_to_file(out, template_header_mask)) {
        wxLogError("Error writing template file header.\n");
        return false;
    }
    // The buffered stream is closed before the file beneath it, so its last bytes still have
    // somewhere to go. A full disk may show up as late as these closes, which is why their results
    // count as write errors.
    if (!base_res_t::write_out_to_file(out, template_body_mask) || !out.Close() || !file.Close()) {
        wxLogError("Error writing template file body.\n");
        return false;
    }
    return true;
}

} // namespace

bool try_write_template_file(const wxString& path)
{
    safe_save save;
    // The lines go to this temporary, and path itself is left to commit; an empty name means that
    // staging failed.
    const wxString temporary = save.stage(path);
    if (temporary.empty()) {
        wxLogError("Error opening template file for writing.\n");
        return false;
    }
    wxFileOutputStream file(temporary);
    if (!file.IsOk()) {
        wxLogError("Error opening template file for writing.\n");
        return false;
    }
    // Each line written clears its resource's unsaved mark, data-set resources among them;
    // a template that does not reach disk puts every mark back.
    const base_res_t::unsaved_marks unsaved_before =
        base_res_t::take_unsaved_marks(template_header_mask | template_body_mask);
    if (!write_template_lines(file)) {
        base_res_t::put_back_unsaved_marks(unsaved_before);
        return false;
    }
    // write_template_lines has closed the file by now, so commit deals with complete contents.
    if (!save.commit()) {
        wxLogError("Error writing template file body.\n");
        base_res_t::put_back_unsaved_marks(unsaved_before);
        return false;
    }
    // Done after the commit, so a template that failed to reach its place does not alter the
    // values that closing a data set returns to.
    base_res_t::save_all_current();
    return true;
}
