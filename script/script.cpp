/*
 * Looks up function labels and key words, writes graded report lines, clears the state between
 * runs and carries out single functions. Text that other parts write to script_write_message
 * arrives in message_changed(), which picks the report method from its first word. An error clears
 * ok_, and reset(true) sets it again. run_function() settles the message, argument and pending
 * resource writes before the executor is called, so the function meets an up-to-date state.
 */
#include "script/script.h"

#include "resources/resource_record.h"
#include "script/results_log.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct function_entry {
    const char* label;
    int least_arguments;
};

// The size must match the list: one entry too many does not compile, one too few leaves a null
// label at the end for least_arguments() to read.
constexpr std::array<function_entry, 50> function_table{{
    {"FILE_SAVE", 0}, {"FILE_CLOSE", 0}, {"SURFACE_ALL", 0}, {"SURFACE_CURRENT", 0},
    {"SAVE_CURRENT_SURFACE", 0}, {"THICKNESS_SURF_SAVE", 0}, {"THICKNESS_SURF_LOAD", 0},
    {"THICKNESS_SURF_FIT", 0}, {"THICKNESS_EST_DENSITY", 0}, {"THICKNESS_SAVE_ALTERNATE", 0},
    {"THICKNESS_CREATE", 0}, {"THICKNESS_COMPARE", 0}, {"DICOM_CALIBRATE", 0},
    {"FILE_SAVEAS", 1}, {"FILE_OPEN", 1}, {"SAVE_3D", 1}, {"SAVE_REVIEW", 1}, {"SAVE_RESLICE", 1},
    {"SAVE_ORTHO_LEFT", 1}, {"SAVE_ORTHO_RIGHT", 1}, {"SURFACE_RESOLUTION", 1},
    {"SURFACE_SMOOTH_TYPE", 1}, {"SURFACE_SMOOTHING", 1}, {"CURRENT_OBJECT", 1},
    {"IMPORT_SURFACE", 1}, {"RENAME_CURRENT", 1}, {"THICKNESS_SURFACE", 1},
    {"THICKNESS_ALTERNATE", 1}, {"ROTATE_3D", 1}, {"ROTATE_RESLICE", 1}, {"ROTATE_RESLICE_3D", 1},
    {"TWIST_3D", 1}, {"TWIST_RESLICE", 1}, {"TWIST_RESLICE_3D", 1}, {"MOVE_3D", 1},
    {"MOVE_RESLICE", 1}, {"MOVE_ORTHO_LEFT", 1}, {"MOVE_ORTHO_RIGHT", 1}, {"OFFSET_REVIEW", 1},
    {"OFFSET_RESLICE", 1}, {"OFFSET_ORTHO_LEFT", 1}, {"OFFSET_ORTHO_RIGHT", 1}, {"ZOOM_3D", 1},
    {"ZOOM_REVIEW", 1}, {"ZOOM_RESLICE", 1}, {"ZOOM_ORTHO_LEFT", 1}, {"ZOOM_ORTHO_RIGHT", 1},
    {"OBJECT_OPACITY", 2}, {"LOCATE_3D", 3}, {"ORIENT_3D", 6},
}};

// The toolkit's key codes of the arrow keys.
constexpr std::array<std::pair<const char*, int>, 4> keyword_table{{
    {"left", 314}, {"up", 315}, {"right", 316}, {"down", 317},
}};

}  // namespace

// The resource is given the address of message_watcher, so the watcher must stay in place until
// the destructor removes it; a copied Script would break this.
Script::Script(script_services services)
    : services(services), message_watcher(this, &Script::message_changed)
{
    res->script_write_message->add_proc(&message_watcher);
}

Script::~Script() { res->script_write_message->remove_proc(&message_watcher); }

int Script::least_arguments(const wxString& label)
{
    // Built on the first call and kept for later ones.
    static const std::map<wxString, int> least = [] {
        std::map<wxString, int> table;
        for (const function_entry& entry : function_table)
            table.emplace(entry.label, entry.least_arguments);
        return table;
    }();
    const auto found = least.find(label);
    // Zero is a real answer, as for FILE_SAVE, so an unknown label needs -1.
    return found == least.end() ? -1 : found->second;
}

// The match is exact and case-sensitive: "left" gives 314, "Left" gives 0.
int Script::key_code(const wxString& word)
{
    for (const auto& [name, code] : keyword_table)
        if (word == name)
            return code;
    return 0;
}

void Script::report(const wxString& grade, const wxString& text, long line_number)
{
    const wxString prefix =
        line_number < 0 ? wxString() : wxString::Format("In line %ld of Script. ", line_number);
    services.output.append(">> " + grade + prefix + text + "\n");
}

void Script::report_error(const wxString& text, long line_number)
{
    report("ERROR: ", text, line_number);
    ok_ = false;
}

void Script::report_warning(const wxString& text, long line_number) { report("WARNING: ", text, line_number); }

void Script::report_message(const wxString& text, long line_number) { report(" ", text, line_number); }

void Script::reset(bool make_ok)
{
    // Without the flag an earlier error stays in force while the parsed state is cleared.
    if (make_ok)
        ok_ = true;
    body_.clear();
    files_.clear();
    file_numbers_.clear();
    folder_parts_.clear();
    pending_lines_.clear();
    header_labels_.clear();
    results_name_.clear();
    write_tag.clear();
    image_counters.clear();
    // From here the program counts as inside a script. This and the writes below skip the change
    // procedures, so clearing the channel does not itself set off a report.
    res->in_script->write_no_changeprocs(true);
    res->script_results_dir->write_no_changeprocs("INITIAL_STATE");
    res->script_results_name->write_no_changeprocs("INITIAL_STATE");
    res->script_func_arg->write_no_changeprocs("INITIAL_STATE");
    // Otherwise an error equal to the last run's final one would not count as a change.
    res->script_write_message->write_no_changeprocs("INITIAL_STATE");
    // Writes still waiting are carried out now, so that none left from before lands in the new
    // run.
    base_res_t::make_pending_writes_happen();
    close_progress();
    steps_done = 0;
    steps_total_ = 0;
}

void Script::message_changed()
{
    const wxString message = res->script_write_message->current_value();
    const std::size_t word_end = message.find_first_of(" \t\r\n");
    // "ERROR No image" splits into ERROR and "No image"; only one separating character is dropped.
    // A single word leaves the rest empty.
    const wxString word = message.substr(0, word_end);
    const wxString rest = word_end == wxString::npos ? wxString() : message.substr(word_end + 1);
    // The grade words match in capitals only. Other text is put together again and reported as a
    // message, while INITIAL_STATE, the mark of an empty channel, reports nothing.
    if (word == wxS("ERROR"))
        report_error(rest);
    else if (word == wxS("WARNING"))
        report_warning(rest);
    else if (word == wxS("MESSAGE"))
        report_message(rest);
    else if (word != wxS("INITIAL_STATE"))
        report_message(word + " " + rest);
}

void Script::run_function(const wxString& label, const std::vector<wxString>& arguments)
{
    // An error left in the channel would hide the same error from this function.
    if (res->script_write_message->current_value().StartsWith(wxS("ERROR")))
        res->script_write_message->write_no_changeprocs("INITIAL_STATE");
    // Only the first argument goes into the resource; the executor receives the whole list.
    if (!arguments.empty())
        res->script_func_arg->write_no_changeprocs(arguments[0]);
    // Resource writes made by earlier script lines must take effect before the function reads
    // them.
    base_res_t::make_pending_writes_happen();
    services.executor.call_function(label, arguments);
    if (progress_open)
        step_progress(false);
    else
        services.executor.yield(false);
}

void Script::run_function_with_value(const wxString& label, const wxString& value)
{
    run_function(label, {value});
}

wxString Script::compose_results_name()
{
    const wxString name =
        ::compose_results_name(res->ascii_filename->current_value().GetFullPath(), folder_parts_, write_tag,
                               results_name_);
    // A normal write, so that whatever watches the results name learns of the new one.
    res->script_results_name->write(name);
    return name;
}
