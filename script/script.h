#pragma once
// A batch script: its parser, its runner and the results it writes.
//
// One Script lives as long as the main window. parse() turns the text of a script into the
// header state and the body; run() parses and then carries the body out on each listed data
// file, reporting every step to the output. While it runs RES_IN_SCRIPT is true, and what
// other parts of the program write to RES_SCRIPT_WRITE_MESSAGE reaches the output too.
#include "resources/base_functor.h"
#include "script/quoted_value_reader.h"
#include "script/script_command.h"
#include "script/script_services.h"

#include <wx/string.h>

#include <cstdint>
#include <map>
#include <vector>

class Script {
public:
    explicit Script(script_services services);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // Parses and runs the script text; true when it ran without error.
    bool run(const wxString& text);
    // Clears the parsed state; a set flag also makes the script ok again.
    void reset(bool make_ok);
    // Fills the header state and the body from the text; success is ok() afterwards.
    void parse(const wxString& text);

    // The report lines; line_number -1 names no line of the script.
    void report_error(const wxString& text, long line_number = -1);
    void report_warning(const wxString& text, long line_number = -1);
    void report_message(const wxString& text, long line_number = -1);

    // Runs one script function, then counts a progress step and yields.
    void run_function(const wxString& label, const std::vector<wxString>& arguments);
    void run_function_with_value(const wxString& label, const wxString& value);
    // Writes the composed results name to RES_SCRIPT_RESULTS_NAME and returns it.
    wxString compose_results_name();

    // The least number of arguments of a function label; -1 when there is no such function.
    static int least_arguments(const wxString& label);
    // The key code of an argument word ("left", "up", "right", "down"); 0 when none.
    static int key_code(const wxString& word);
    // The next number of an image base name, counted per run from 0.
    int next_image_number(const wxString& base_name) { return image_counters[base_name]++; }

    bool ok() const { return ok_; }
    const std::vector<script_block>& body() const { return body_; }
    const std::vector<wxString>& files() const { return files_; }
    const std::vector<std::int32_t>& file_numbers() const { return file_numbers_; }
    const std::vector<std::int32_t>& folder_parts() const { return folder_parts_; }
    const wxString& results_name() const { return results_name_; }
    const std::vector<wxString>& header_labels() const { return header_labels_; }
    const std::vector<wxString>& pending_lines() const { return pending_lines_; }
    std::int32_t steps_total() const { return steps_total_; }
    std::int32_t repeat_count() const { return repeat_count_; }

private:
    struct parse_state;

    // Parsing, one handler per command word.
    void parse_line(parse_state& state, const std::vector<wxString>& words, const wxString& line, long n);
    void store_command(parse_state& state, const script_command& command);
    void close_block(parse_state& state);
    void parse_results_name(const std::vector<wxString>& words, long n);
    void parse_results_dir(const std::vector<wxString>& words, long n);
    void parse_write_header(const std::vector<wxString>& words, long n);
    void parse_open(const std::vector<wxString>& words, const wxString& line, long n);
    bool parse_function_line(const std::vector<wxString>& words, long n, script_command& command);
    bool parse_param_line(const std::vector<wxString>& words, const wxString& line, long n,
                          script_command& command);
    bool parse_write_line(const std::vector<wxString>& words, long n, script_command& command);
    bool parse_loop_line(const std::vector<wxString>& words, script_command& command);
    bool parse_repeat_line(const std::vector<wxString>& words, script_command& command);
    // The line's one value after its command word.
    bool read_only_value(const std::vector<wxString>& words, const wxString& internal_quote_message,
                         const wxString& too_many_message, quoted_value& value);
    // Reports an ill-formed value: an inner quote after the command's own message.
    bool check_quoted(const quoted_value& value, const wxString& internal_quote_message, long n);

    // Running.
    void run_files();
    void run_body();
    void run_command(const script_command& command);
    void run_loop(const script_block& block);
    void run_repeat(const script_block& block);
    void set_resource_from_line(const wxString& text);
    // A script's write of the view page: the page is shown through the notebook.
    void show_view_page(const wxString& value);
    // A script's write of the RF display, by keyword or number.
    void set_rf_display(const wxString& value);
    bool may_set_resource(const wxString& label);
    void close_file();
    void write_results_row(const wxString& tag);
    void flush_results();
    void start_progress();
    void step_progress(bool file_step);
    void close_progress();
    void message_changed();
    void report(const wxString& grade, const wxString& text, long line_number);

    script_services services;
    pmf_functor<Script> message_watcher;

    std::vector<script_block> body_;
    std::vector<wxString> files_;
    std::vector<std::int32_t> file_numbers_;
    std::vector<std::int32_t> folder_parts_;
    wxString results_name_;
    wxString write_tag;
    std::vector<wxString> pending_lines_;
    std::vector<wxString> header_labels_;
    bool ok_ = true;
    bool progress_open = false;
    bool cancelled = false;  // reported once, however many steps follow
    std::int32_t steps_done = 0;
    std::int32_t steps_total_ = 0;
    std::int32_t file_index = 0;
    std::int32_t repeat_count_ = 0;
    std::map<wxString, int> image_counters;
};
