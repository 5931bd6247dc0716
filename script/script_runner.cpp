// Script::run and its steps: the body on each file, results rows, progress and cancel.
#include "script/script.h"

#include "files/enumerated_setting_lines.h"
#include "resources/resource_record.h"
#include "script/results_log.h"

#include <wx/filefn.h>

#include <algorithm>
#include <array>

namespace {

// While frames are held, a script must not set the header values that describe them (the
// resources no script may set at all are refused when the script is parsed).
constexpr std::array<const char*, 7> describe_held_frames{"RES_BUF_FRAMES", "RES_BUF_WIDTH", "RES_BUF_HEIGHT",
                                                          "RES_BUF_RF",     "RES_RF_SAMPLES", "RES_BUF_DOPPLER",
                                                          "RES_BUF_DICOM"};

template <std::size_t N>
bool names(const std::array<const char*, N>& list, const wxString& label)
{
    return std::any_of(list.begin(), list.end(), [&](const char* name) { return label == name; });
}

}  // namespace

// Parses the script and, if ok_ still holds, runs its body on the listed files or on the data
// already open. The parse comes to its end before any file is opened, so a faulty script fails
// before it has run a command.
bool Script::run(const wxString& text)
{
    reset(true);
    parse(text);
    report_message("");
    if (ok_) {
        report_message(files_.empty() ? wxString("Processing currently open file.")
                                      : wxString::Format("There are %zu qv files to process.", files_.size()));
        start_progress();
        run_files();
        close_progress();
        steps_done = 0;
        steps_total_ = 0;
        // Writes out a heading that no write command has taken along, and tries once more with
        // lines that an earlier write failed to store.
        flush_results();
        if (ok_) {
            report_message("");
            report_message("Successfully completed script.");
        }
    }
    // run_files returns without closing when an open fails, so the close is asked for here as
    // well.
    if (!files_.empty())
        close_file();
    reset(false);
    report_message("\n\n");
    res->in_script->write(false);
    // ok_ is read after the second reset, so reset(false) must leave it as the run set it.
    return ok_;
}

void Script::run_files()
{
    report_message("Begin running script");
    if (files_.empty()) {
        // Without an open line the body runs once on whatever is open, and nothing is opened or
        // closed around it.
        file_index = 0;
        report_message("");
        run_body();
        return;
    }
    for (std::size_t i = 0; i < files_.size(); ++i) {
        file_index = static_cast<std::int32_t>(i);
        report_message("");
        // From the second file on, the total is worked out anew from the steps that the finished
        // files really took. This call can also take a cancel, hence the test after it.
        if (i > 0)
            step_progress(true);
        if (!ok_)
            return;
        run_function_with_value("FILE_OPEN", files_[i]);
        if (!ok_) {
            report_error("Failed opening file: " + files_[i]);
            return;
        }
        report_message("Opened file: " + files_[i]);
        run_body();
        // The close comes before the test of ok_, so it is asked for after a failed body too.
        close_file();
        if (!ok_) {
            report_error("Failed to run body, returning to original state.");
            return;
        }
    }
}

void Script::run_body()
{
    report_message("Begin processing script body.");
    for (const script_block& block : body_) {
        // A block of one command is a plain command. A loop or repeat with nothing inside also has
        // size 1; run_command does not know its word, warns and goes on.
        if (block.size() == 1)
            run_command(block[0]);
        else if (block[0][0] == wxS("loop"))
            run_loop(block);
        else if (block[0][0] == wxS("repeat"))
            run_repeat(block);
        else
            report_error("Unrecognised or empty command: " + block[0][0]);
        if (!ok_)
            return;
    }
}

void Script::run_command(const script_command& command)
{
    const wxString& word = command[0];
    if (word == wxS("param")) {
        set_resource_from_line(command.size() > 1 ? command[1] : wxString());
    } else if (word == wxS("func")) {
        if (command.size() < 2) {
            report_error("Error in parsing. No function name in function call command constructed by the script.");
            return;
        }
        // The first two entries are the command word and the label; the rest are the arguments.
        run_function(command[1], std::vector<wxString>(command.begin() + 2, command.end()));
    } else if (word == wxS("write")) {
        write_results_row(command.size() > 1 ? command[1] : wxString());
    } else {
        report_warning("Command '" + word + "' is not implemented and will be ignored.");
    }
}

// Runs the commands of the block once for each matching name, after making that name the current
// object and then the current surface. The filter * takes its names from the surface choice, any
// other filter from the object choice, where a name may have no surface.
void Script::run_loop(const script_block& block)
{
    report_message("Executing loop commands");
    if (block[0].size() != 2 || block[0][0] != wxS("loop")) {
        report_error("Loop command missing or invalid length.");
        return;
    }
    const wxString& filter = block[0][1];
    std::vector<wxString> names;
    if (filter == wxS("*")) {
        names = services.choices.surface_names();
    } else {
        for (const wxString& name : services.choices.object_names())
            if (wxMatchWild(filter, name, false))
                names.push_back(name);
    }
    // The parse counted the block for one name, so the others are added here: with 2 commands
    // inside (block size 3) and 4 names this gives (3 + 2) * 3 - 1 = 14. It is done for the first
    // file only, since step_progress estimates the total again at later ones. The size test also
    // keeps names.size() - 1 from wrapping when nothing matches.
    if (file_index <= 0 && names.size() > 1)
        steps_total_ += static_cast<std::int32_t>((block.size() + 2) * (names.size() - 1) - 1);
    step_progress(false);
    for (const wxString& name : names) {
        // The step above or the last command of the previous round may have failed or been
        // cancelled.
        if (!ok_)
            return;
        run_function_with_value("CURRENT_OBJECT", name);
        if (!ok_)
            return;
        run_function_with_value("THICKNESS_SURFACE", name);
        if (!ok_) {
            // Names found through * come from the surface choice itself, so a failed selection is
            // a real error there.
            if (filter == wxS("*"))
                return;
            ok_ = true;  // an object without a surface still runs the loop; its error line stays
        }
        for (std::size_t i = 1; i < block.size() && ok_; ++i)
            run_command(block[i]);
    }
}

void Script::run_repeat(const script_block& block)
{
    report_message("Executing repeat commands");
    if (block[0].size() != 2 || block[0][0] != wxS("repeat")) {
        report_error("Repeat command missing or invalid length.");
        return;
    }
    long count = 0;
    if (!block[0][1].ToLong(&count)) {
        report_error("Repeat number is not an integer.");
        return;
    }
    // A count of 0 runs nothing. The round ends at the first command that fails.
    for (long round = 0; round < count && block.size() > 1; ++round)
        for (std::size_t i = 1; i < block.size(); ++i) {
            run_command(block[i]);
            if (!ok_)
                return;
        }
}

bool Script::may_set_resource(const wxString& label)
{
    if (names(describe_held_frames, label) && res->buf_frames->current_value() > 0) {
        report_error(label + " cannot be set while frames are held.");
        return false;
    }
    return true;
}

// Carries out one stored param command. Two labels have their own routes, because they are not set
// through the general label and value parser; on each route a yield lets the program handle the
// change before the next command.
void Script::set_resource_from_line(const wxString& text)
{
    // Only the page-change handler writes the view page: the script asks for the page instead.
    if (text.BeforeFirst(' ') == wxS("RES_CURRENT_VISUAL_PAGE")) {
        show_view_page(text.AfterFirst(' '));
        services.executor.yield(true);
        return;
    }
    if (text.BeforeFirst(' ') == wxS("RES_RF_DISPLAY")) {
        set_rf_display(text.AfterFirst(' '));
        services.executor.yield(true);
        return;
    }
    if (may_set_resource(text.BeforeFirst(' '))) {
        // The parsed change waits as pending writes. They are carried out on success and thrown
        // away on failure, so that a line read halfway does not leave some of its writes behind
        // for a later command.
        if (base_res_t::parse_as_change(text)) {
            report_message("Set resource: " + text);
            base_res_t::make_pending_writes_happen();
        } else {
            base_res_t::discard_pending_writes();
            report_error("Unable to load resource label value pair: " + text);
        }
    }
    services.executor.yield(true);
}

void Script::show_view_page(const wxString& value)
{
    long page = 0;
    value.ToLong(&page);  // a number: the parser refused any other value
    const wxString refusal = services.executor.show_view_page(page);
    if (refusal.empty())
        report_message("Set resource: RES_CURRENT_VISUAL_PAGE " + value);
    else
        report_error("RES_CURRENT_VISUAL_PAGE " + value + ": " + refusal);
}

// The data file's codec takes every word but its three keywords for the B-scan, so that a number
// or a misspelt keyword would show the B-scan without a word: the parser lets only a keyword by.
void Script::set_rf_display(const wxString& value)
{
    const int mode = rf_display_of_keyword(value);
    res->rf_display->write(static_cast<std::int32_t>(mode));
    report_message("Set resource: RES_RF_DISPLAY " + value);
}

void Script::close_file() { run_function("FILE_CLOSE", {}); }

void Script::write_results_row(const wxString& tag)
{
    write_tag = tag;
    const wxString name = compose_results_name();
    const wxString surface = services.choices.selected_surface();
    wxString name_column = name;
    if (!surface.empty()) {
        // Blanks in the surface become underscores and the results name goes in front: "run1" and
        // "inner wall" give run1_inner_wall, and an empty name gives inner_wall without a leading
        // underscore.
        wxString blanks_joined = surface;
        blanks_joined.Replace(" ", "_");
        name_column += (name.empty() ? wxString() : wxString("_")) + blanks_joined;
    }
    wxString row;
    // The number is the one given by the open line, which can differ from file_index + 1 when a
    // selection left files out.
    if (!files_.empty())
        row += wxString::Format("%d,", file_numbers_[static_cast<std::size_t>(file_index)]);
    row += csv_field(res->ascii_filename->current_value().GetFullPath()) + "," + csv_field(name_column) + "," +
           csv_field(surface.empty() ? wxString("(none)") : surface);
    for (const wxString& label : header_labels_)
        row += "," + csv_field(base_res_t::get_as_string(label));
    // The row joins any waiting heading, so both reach the log in order, and is flushed at once so
    // that a later failure does not lose it.
    pending_lines_.push_back(row + "\n");
    flush_results();
}

void Script::flush_results()
{
    if (pending_lines_.empty())
        return;
    const wxString path = results_log_path(res->script_results_dir->current_value(), results_name_);
    // The lines are cleared only after a successful append; after a failure they stay queued for
    // the next flush.
    if (!append_results_lines(path, pending_lines_)) {
        report_error("Unable to write to results log file");
        return;
    }
    report_message("Writing results to file '" + path + "' in results directory.");
    pending_lines_.clear();
}

void Script::start_progress()
{
    steps_done = 0;
    // Opening and closing add two steps per file: 10 body steps and 3 files give (10 + 2) * 3 =
    // 36.
    if (!files_.empty())
        steps_total_ = (steps_total_ + 2) * static_cast<std::int32_t>(files_.size());
    // With nothing to count no display is opened, and progress_open tells the later calls to leave
    // it alone.
    if (steps_total_ <= 0)
        return;
    services.progress.open();
    progress_open = true;
    cancelled = false;
    services.progress.update(0);
}

void Script::step_progress(bool file_step)
{
    // At the start of a later file, file_index equals the number of files done. If 2 of 6 files
    // took 30 steps, the total becomes 30 * 6 / 2 = 90. The product is formed in long long because
    // it could exceed 32 bits. This branch counts no step of its own.
    if (file_step && file_index > 0)
        steps_total_ = static_cast<std::int32_t>(static_cast<long long>(steps_done) *
                                                 static_cast<long long>(files_.size()) / file_index);
    else
        ++steps_done;
    if (progress_open) {
        // A total not counted yet shows no progress rather than dividing by it.
        const long long value =
            steps_total_ > 0 ? static_cast<long long>(steps_done) * 10000 / steps_total_ : 0;
        // The total is an estimate that the steps can overrun, so the value is held within the
        // range the display accepts.
        const bool go_on = services.progress.update(static_cast<int>(std::clamp(value, 0LL, 9999LL)));
        // The display may go on returning false after a cancel; the flag keeps the error to a
        // single report.
        if (!go_on && !cancelled) {
            cancelled = true;
            report_error("Cancelled by user from the progress dialog.");
        }
    }
    services.executor.yield(false);
}

void Script::close_progress()
{
    if (progress_open)
        services.progress.close();
    progress_open = false;
}
