// Script::parse and its command handlers: the script text into the header state and body.
#include "script/script.h"

#include "files/enumerated_setting_lines.h"
#include "resources/resource_record.h"
#include "script/file_selection.h"
#include "script/script_file_walk.h"

#include <wx/tokenzr.h>

// Block state carried from line to line of one parse. pending gathers the commands of an open loop
// or repeat, head command first; outside a block it holds a command just long enough for
// store_command to move it to the body. At most one of the two flags is set, because nesting is
// refused.
struct Script::parse_state {
    script_block pending;
    bool loop_open = false;
    bool repeat_open = false;
};

namespace {

// Nine digits at most keep the value within 32 bits, so the later ToLong and the cast to
// std::int32_t cannot overflow: 999999999 passes and 1000000000 does not. Empty text and signs are
// refused.
bool is_whole_number(const wxString& text)
{
    if (text.empty() || text.length() > 9)
        return false;
    for (const wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Blanks, tabs and line ends separate words.
std::vector<wxString> words_of(const wxString& line)
{
    std::vector<wxString> words;
    wxStringTokenizer tokens(line, wxS(" \t\r\n"), wxTOKEN_STRTOK);
    while (tokens.HasMoreTokens())
        words.push_back(tokens.GetNextToken());
    return words;
}

// The line's text after its first count words and the separators that follow them.
wxString text_after_words(const wxString& line, int count)
{
    const wchar_t* separators = L" \t\r\n";
    std::size_t at = line.find_first_not_of(separators);
    // For "param X 1  2" and a count of 2 the start moves from "param" to "X" and then to "1",
    // which gives "1  2" with its inner spacing kept. A line with too few words gives an empty
    // string.
    for (int i = 0; i < count && at != wxString::npos; ++i) {
        at = line.find_first_of(separators, at);
        at = at == wxString::npos ? at : line.find_first_not_of(separators, at);
    }
    return at == wxString::npos ? wxString() : line.substr(at);
}

// What a param line's value is refused for before anything runs, so that the refusal names the
// script line and the label as the script wrote it; empty when the value may be tried.
wxString param_value_refusal(const wxString& label, const wxString& value)
{
    if (label == wxS("RES_IN_SCRIPT") || label == wxS("RES_RECORDING_NOW"))
        return " cannot be set by a script.";
    // A result of 0 stands for a word that is no keyword.
    if (label == wxS("RES_RF_DISPLAY") && rf_display_of_keyword(value) == 0)
        return " needs BSCAN, PHASE or STRAIN, not '" + value + "'.";
    long page = 0;
    // ToLong also takes a sign, so -1 gets past this test; whether the page can be shown is
    // settled at run time by the executor.
    if (label == wxS("RES_CURRENT_VISUAL_PAGE") && !value.ToLong(&page))
        return " needs a page number, not '" + value + "'.";
    return wxString();
}

wxString with_res_prefix(const wxString& label) { return label.StartsWith(wxS("RES_")) ? label : "RES_" + label; }

wxString without_function_prefixes(wxString label)
{
    // The prefixes are tried once each in this order, and a mismatch leaves the label as it was.
    // Q_QVC_NAME therefore loses both prefixes, while QVC_Q_NAME loses just the QVC_.
    for (const wchar_t* prefix : {L"Q_", L"QVC_", L"QVM_"})
        label.StartsWith(prefix, &label);
    return label;
}

}  // namespace

// Reports a badly quoted value and tells the caller whether it may go on with it. The unclosed
// quote is reported with the line number n, the internal one with the caller's own message.
bool Script::check_quoted(const quoted_value& value, const wxString& internal_quote_message, long n)
{
    if (value.state == quoted_value_state::internal_quote)
        report_error(internal_quote_message + value.text);
    else if (value.state == quoted_value_state::unclosed)
        report_error("Missing closing quote: \"" + value.text, n);
    return value.well_formed();
}

// Reads the script without running any of its commands. A bad line does not end the loop, so one
// pass can report several errors; run looks at ok_ afterwards to decide whether to go on.
void Script::parse(const wxString& text)
{
    report_message("Begin parsing script");
    parse_state state;
    // The '\0' turns off wxSplit's default backslash escape. Without it a line ending in a
    // backslash, as a folder path may, would be joined to the next one and the line numbers would
    // slip.
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    long n = 0;
    for (wxString line : lines) {
        ++n;
        // The cut comes before quotes are looked at, so a # inside a quoted value ends the line
        // too.
        line = line.BeforeFirst('#');
        line.Replace(wxS("\t"), wxS(" "));
        line.Trim(true).Trim(false);
        const std::vector<wxString> words = words_of(line);
        if (words.empty())
            continue;
        // A close line ends the parse wherever it stands: the lines below it are not read, and the
        // test for an empty body after the loop is not made.
        if (words[0] == wxS("close")) {
            report_message("Close command has been reached.", n);
            if (state.loop_open)
                report_error("Loops is missing an 'end'.");
            if (state.repeat_open)
                report_error("Repeat is missing an 'end'.");
            report_message("Parsing completed.");
            return;
        }
        parse_line(state, words, line, n);
    }
    if (state.loop_open)
        report_error("Loops is missing an 'end'.");
    if (state.repeat_open)
        report_error("Repeat is missing an 'end'.");
    if (body_.empty())
        report_error("There is nothing in this script to run.");
    else
        report_message("Parsing completed.");
}

// Hands one line to the handler of its first word. The header lines (script_name, results_dir,
// write_header, open) change the Script directly, while the others build a command and return true
// if it is to be stored. An end line closes the block and stores no command of its own.
void Script::parse_line(parse_state& state, const std::vector<wxString>& words, const wxString& line, long n)
{
    const wxString& word = words[0];
    script_command command;
    bool produced = false;
    if (word == wxS("script_name")) {
        parse_results_name(words, n);
    } else if (word == wxS("results_dir")) {
        parse_results_dir(words, n);
    } else if (word == wxS("write_header")) {
        parse_write_header(words, n);
    } else if (word == wxS("open")) {
        parse_open(words, line, n);
    } else if (word == wxS("func")) {
        produced = parse_function_line(words, n, command);
    } else if (word == wxS("param")) {
        produced = parse_param_line(words, line, n, command);
    } else if (word == wxS("write")) {
        produced = parse_write_line(words, n, command);
    } else if (word == wxS("loop") || word == wxS("repeat")) {
        // Returning here leaves the flags alone, so the block already open still waits for its own
        // end.
        if (state.loop_open || state.repeat_open) {
            report_error("Nested loops or repeats are not supported.");
            return;
        }
        // The flag below is raised even when the loop or repeat line itself was refused. Its end
        // line then still finds an open block and does not cause a second, misleading error.
        produced = word == wxS("loop") ? parse_loop_line(words, command) : parse_repeat_line(words, command);
        (word == wxS("loop") ? state.loop_open : state.repeat_open) = true;
    } else if (word == wxS("end")) {
        close_block(state);
        return;
    } else {
        report_error("Command not recognised.", n);
        return;
    }
    if (produced)
        store_command(state, command);
}

void Script::store_command(parse_state& state, const script_command& command)
{
    // Once ok_ is false, parsing goes on to find further mistakes but the body no longer grows.
    if (!ok_)
        return;
    state.pending.push_back(command);
    // The total feeds the progress display. A func counts one step and a loop two, as many as the
    // selections run_loop makes for one name.
    if (command[0] == wxS("func"))
        steps_total_ += 1;
    else if (command[0] == wxS("loop"))
        steps_total_ += 2;
    if (!state.loop_open && !state.repeat_open) {
        body_.push_back(state.pending);
        state.pending.clear();
    }
}

void Script::close_block(parse_state& state)
{
    if (state.loop_open) {
        state.loop_open = false;
    } else if (state.repeat_open) {
        state.repeat_open = false;
        // The first round was counted while its lines were stored, so the other rounds are added
        // here. A repeat of 3 around two func lines has a pending size of 3 and adds (3 - 1) * 2 =
        // 4 to the 2 already counted. A repeat of 0 adds -2 and so takes the first round off
        // again.
        if (!state.pending.empty())
            steps_total_ += (repeat_count_ - 1) * static_cast<std::int32_t>(state.pending.size() - 1);
    } else {
        report_error("End command is not at end of loop or repeat.");
        return;
    }
    // pending can be empty here when the head line was refused or ok_ was already false.
    if (ok_ && !state.pending.empty())
        body_.push_back(state.pending);
    // Cleared even if the block was not stored, so that nothing of it runs into the next one.
    state.pending.clear();
}

void Script::parse_results_name(const std::vector<wxString>& words, long n)
{
    if (!body_.empty() || !files_.empty())
        report_error("results_name is not before the script body.", n);
    // A missing name is just a warning and leaves the results name empty; a name of several words
    // is an error.
    if (words.size() < 2) {
        report_warning("Missing name. Default to empty string.", n);
        results_name_.clear();
    } else if (words.size() > 2) {
        report_error("Spaces are not allowed in result name.", n);
    } else if (ok_) {
        results_name_ = words[1];
    }
}

// Takes a folder and then an optional list of sub-directory numbers, such as 2,-1, which must be a
// single word because nothing after words[next] is read. The folder goes into the resource during
// the parse, and the numbers replace folder_parts_.
void Script::parse_results_dir(const std::vector<wxString>& words, long n)
{
    if (!body_.empty() || !files_.empty())
        report_error("results_dir is not before the script body.", n);
    std::size_t next = 1;
    const quoted_value folder = read_quoted_value(words, next);
    if (!check_quoted(folder, " internal quote in open dir string: ", n))
        return;
    if (!script_folder_exists(folder.text))
        report_error("Directory path doesn't exist." + folder.text, n);
    if (ok_)
        res->script_results_dir->write(folder.text);
    if (next >= words.size())
        return;
    folder_parts_.clear();
    for (const wxString& piece : wxSplit(words[next].Strip(wxString::both), ',', '\0')) {
        // is_whole_number accepts no sign, so the minus is taken off for the test alone; ToLong
        // then reads the whole piece and "-2" gives -2. A lone minus leaves an empty text and is
        // refused.
        const bool negative = piece.StartsWith(wxS("-"));
        if (is_whole_number(negative ? piece.Mid(1) : piece)) {
            long value = 0;
            piece.ToLong(&value);
            folder_parts_.push_back(static_cast<std::int32_t>(value));
        } else {
            report_error("Unable to parse sub-directory list.", n);
        }
    }
}

void Script::parse_write_header(const std::vector<wxString>& words, long n)
{
    // The waiting heading doubles as the sign that an earlier write_header line was accepted.
    if (!pending_lines_.empty()) {
        report_error("Multiple 'write_header' calls made. Only one supported.", n);
        return;
    }
    if (!body_.empty()) {
        report_error("write_header does not preceed the first body command.", n);
        return;
    }
    wxString heading = "File number,Full file name,Results file name,Current surface";
    std::vector<wxString> labels;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const wxString label = with_res_prefix(words[i]);
        if (base_res_t::find_resource(label) == nullptr) {
            report_error("Invalid LABEL: " + label, n);
            return;
        }
        heading += "," + label;
        labels.push_back(label);
    }
    // Labels and heading are kept only after the whole line has passed, so one bad label leaves
    // neither behind. write_results_row later adds a value for each label in this same order.
    header_labels_ = labels;
    // The heading is queued, not written, because an open line further down may still settle the
    // results folder. flush_results sends it out ahead of the first row.
    pending_lines_.push_back(heading + "\n");
}

// Adds the files of one open line, which holds an optional selection, a folder and an optional
// filter, to files_ and file_numbers_. Several open lines add up, in script order.
void Script::parse_open(const std::vector<wxString>& words, const wxString& line, long n)
{
    if (!body_.empty())
        report_error("Open does not preceed the first body command.", n);
    const wxString rest = text_after_words(line, 1);
    // A selection is told from a folder by its leading number. In "open 2-5 ..." the piece before
    // the first separator is "2", so the whole word "2-5" is the selection; a word such as "2nd"
    // does not qualify and is read as the folder.
    const wxString first_piece = rest.substr(0, rest.find_first_of(" ,;-:"));
    std::size_t next = 1;
    wxString selection;
    if (is_whole_number(first_piece) && next < words.size())
        selection = words[next++];
    const quoted_value folder = read_quoted_value(words, next);
    if (!check_quoted(folder, "Internal quote in open dir string: ", n))
        return;
    if (!script_folder_exists(folder.text))
        report_error("Directory path doesn't exist." + folder.text, n);
    const quoted_value filter = read_quoted_value(words, next);
    // This also stops the line when ok_ is already false, which spares a walk through the folder
    // for a script that will not run.
    if (!check_quoted(filter, "Internal quote in filter string: ", n) || !ok_)
        return;
    // The extension is added here, so a filter is written without it: scan* becomes scan*.qv, and
    // no filter gives *.qv.
    std::vector<wxString> found =
        find_script_files(folder.text, (filter.text.empty() ? wxString("*") : filter.text) + ".qv");
    // Numbers carry on from the files already listed and are given before the selection is
    // applied. With 3 files listed and 4 found they run from 4 to 7, and choosing the second and
    // fourth keeps 5 and 7.
    std::vector<std::int32_t> numbers(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        numbers[i] = static_cast<std::int32_t>(files_.size() + i + 1);
    if (!selection.empty()) {
        const file_selection chosen = select_files(selection, static_cast<int>(found.size()));
        if (!chosen.valid) {
            report_error("Invalid file selection: " + selection, n);
            return;
        }
        // Items that are not numbers cost a warning only; the rest of the selection still applies.
        for (const wxString& bad : chosen.bad_items)
            report_warning("File selection item '" + bad + "' is not a number and was skipped.", n);
        std::vector<wxString> kept;
        std::vector<std::int32_t> kept_numbers;
        // marks is read at each found index, so it needs an entry for each found file. Paths and
        // numbers are filtered together because files_ and file_numbers_ must stay parallel:
        // write_results_row looks up the number by the index of the file.
        for (std::size_t i = 0; i < found.size(); ++i)
            if (chosen.marks[i]) {
                kept.push_back(found[i]);
                kept_numbers.push_back(numbers[i]);
            }
        found.swap(kept);
        numbers.swap(kept_numbers);
    }
    files_.insert(files_.end(), found.begin(), found.end());
    file_numbers_.insert(file_numbers_.end(), numbers.begin(), numbers.end());
    report_message(wxString::Format("Parsed %zu qv files:", found.size()), n);
    for (std::size_t i = 0; i < found.size(); ++i)
        report_message(wxString::Format("File %3li - ", static_cast<long>(numbers[i])) + found[i] + ".", n);
    // If no results folder has been set, the value still reads INITIAL_STATE and the data folder
    // of this line takes its place.
    if (res->script_results_dir->current_value() == wxS("INITIAL_STATE"))
        res->script_results_dir->write(folder.text);
}

bool Script::parse_function_line(const std::vector<wxString>& words, long n, script_command& command)
{
    if (words.size() < 2) {
        report_error("Missing FUNC_LABEL. Format should be 'FUNC_LABEL args' where args are space separated.", n);
        return false;
    }
    // The prefixes are dropped before the lookup and the stored command, so run_function sees the
    // bare label however the script wrote it.
    const wxString label = without_function_prefixes(words[1]);
    // A negative count marks a label that scripts may not call.
    const int least = least_arguments(label);
    if (least < 0) {
        report_error("unsupported function call: " + label, n);
        return false;
    }
    command = {"func", label};
    std::size_t next = 2;
    while (ok_) {
        const quoted_value value = read_quoted_value(words, next);
        // Any empty well-formed value ends the list, whether or not words are left on the line.
        if (value.text.empty() && value.well_formed())
            break;
        command.push_back(value.text);
        if (!check_quoted(value, " internal quote in function argument: ", n))
            break;
    }
    // The command word and the label are not arguments, hence the 2: a function needing 2
    // arguments needs a command of at least 4 entries.
    if (static_cast<int>(command.size()) - 2 < least) {
        report_error(" not enough arguments in function: " + label);
        return false;
    }
    return true;
}

bool Script::parse_param_line(const std::vector<wxString>& words, const wxString& line, long n,
                              script_command& command)
{
    if (words.size() < 2) {
        report_error("Missing LABEL and value(s). Format should be 'LABEL value(s)'.", n);
        return false;
    }
    if (words.size() < 3) {
        report_error("Missing value(s). Format should be 'LABEL value(s)'.", n);
        return false;
    }
    const wxString label = with_res_prefix(words[1]);
    if (base_res_t::find_resource(label) == nullptr) {
        report_error(label + " is invalid: it does not match any existing LABEL.", n);
        return false;
    }
    // The value comes from the line and not from words, so that a value of several words keeps its
    // inner spacing.
    wxString values = text_after_words(line, 2);
    values.Trim(false).Trim(true);
    const wxString refusal = param_value_refusal(label, values);
    if (!refusal.empty()) {
        report_error(words[1] + refusal, n);
        return false;
    }
    // Label and value travel as one string, which set_resource_from_line takes apart again at the
    // first blank.
    command = {"param", label + " " + values};
    return true;
}

bool Script::parse_write_line(const std::vector<wxString>& words, long n, script_command& command)
{
    if (words.size() > 2) {
        report_error("The 'write' command should be followed by a single tag for this write.", n);
        return false;
    }
    // A write without a tag is valid and stores an empty one.
    command = {"write", words.size() == 2 ? words[1] : wxString()};
    return true;
}

// Reads the single argument of a loop or repeat line and refuses anything after it. These callers
// have no line number to pass on, hence the -1.
bool Script::read_only_value(const std::vector<wxString>& words, const wxString& internal_quote_message,
                             const wxString& too_many_message, quoted_value& value)
{
    std::size_t next = 1;
    value = read_quoted_value(words, next);
    if (!check_quoted(value, internal_quote_message, -1))
        return false;
    if (next < words.size()) {
        report_error(too_many_message);
        return false;
    }
    return true;
}

bool Script::parse_loop_line(const std::vector<wxString>& words, script_command& command)
{
    quoted_value filter;
    if (!read_only_value(words, "Internal quote in current surface filter: ",
                         "Too many filters included: should only be one.", filter))
        return false;
    // A missing filter becomes *, which makes run_loop walk the surfaces instead of matching
    // object names.
    command = {"loop", filter.text.empty() ? wxString("*") : filter.text};
    return ok_;
}

bool Script::parse_repeat_line(const std::vector<wxString>& words, script_command& command)
{
    quoted_value count;
    if (!read_only_value(words, "Internal quote in repeat: ", "Too many repeat arguments: should only be one.", count))
        return false;
    if (!is_whole_number(count.text)) {
        report_error("Repeat must have a numerical argument.");
        return false;
    }
    long value = 0;
    count.text.ToLong(&value);
    // Kept for the step count in close_block alone; run_repeat reads the number from the stored
    // command. One member is enough because repeats do not nest.
    repeat_count_ = static_cast<std::int32_t>(value);
    command = {"repeat", count.text};
    return ok_;
}
