#pragma once
// The common base of every resource: a named, typed, observable value with file flags,
// a parameter group, change procedures and watchers of their number.
//
// All resources live in one class-wide registry (a list newest first and a 512-bucket
// name table), take part in the class-wide commit pass and are read from and written to
// text lines. Everything here runs on the GUI thread only; nothing is locked.
#include "resources/base_functor.h"

#include <wx/string.h>

#include <cstdint>
#include <string_view>
#include <vector>

class wxOutputStream;
class wxTextOutputStream;

// Bits of a resource's flags: where its value is stored. Masks of the line operations
// use the same bits; res_mask_all matches every resource, also one with flags 0.
inline constexpr std::uint32_t res_flag_data_header = 1;
inline constexpr std::uint32_t res_flag_data_body = 2;
inline constexpr std::uint32_t res_flag_template_header = 4;
inline constexpr std::uint32_t res_flag_template_body = 8;
inline constexpr std::uint32_t res_flag_settings_file = 16;
inline constexpr std::int32_t res_mask_all = -1;

// One registration of a change procedure on one resource. The run-queue link lives in the
// entry itself, so queueing a procedure never allocates.
struct worry_entry {
    base_functor* functor = nullptr;
    // Unregistered while the run queue passed through it: it keeps its place (and its
    // functor, so the running procedure is still known), but runs only while the procedure
    // still watches a resource of the pass.
    bool removed = false;
    worry_entry* next = nullptr;
    worry_entry* next_in_queue = nullptr;
};

// One watcher of the length of a resource's worry list.
struct worry_length_entry {
    base_functor* functor = nullptr;  // none once removed during a notification
    worry_length_entry* next = nullptr;
};

class base_res_t {
public:
    // Custom line codecs: the reader gets the value text after the name, the writer
    // writes the resource's whole line; each returns success.
    using parse_callback_t = bool (*)(const wxString& value_text);
    using write_callback_t = bool (*)(wxOutputStream& out);

    // The name is kept as given, not copied: it must outlive the resource.
    base_res_t(const char16_t* name, std::uint32_t flags, std::int32_t group);
    virtual ~base_res_t();
    base_res_t(const base_res_t&) = delete;
    base_res_t& operator=(const base_res_t&) = delete;

    // --- Value operations of the kinds, in slot order --------------------------------
    // previous := current, current := pending, persistence; true when the value changed.
    virtual bool commit_pending_write() = 0;
    // Takes a value text into the pending value and queues the change; false if refused.
    virtual bool parse_value_no_changeprocs(const wxString& text) = 0;
    // The current value as text; empty when the kind has no text form.
    virtual wxString get_value_as_string();
    // Writes the resource's line: name, blank, value, line end.
    virtual void write_out_value(wxTextOutputStream& out) = 0;
    // pending := current.
    virtual void cancel_pending_write() = 0;
    // Writes the saved value back as a pending write (only resources that keep one).
    virtual void restore_saved_value() = 0;
    // saved := current (only resources that keep a saved value).
    virtual void save_current_value() = 0;
    // Back to the state the resource was made in: nothing written, changed or unsaved and, in
    // the kinds, the value it was made with (a settings-file resource reads its value from the
    // store again, as when it was made). Change procedures and watchers stay registered.
    virtual void return_to_start();

    void set_parse_callback(parse_callback_t callback);
    void set_write_callback(write_callback_t callback);
    parse_callback_t get_parse_callback() const { return parse_callback; }
    write_callback_t get_write_callback() const { return write_callback; }

    // --- Change procedures and watchers ------------------------------------------------
    // Registers a change procedure (newest first); null or already registered: nothing.
    void add_proc(base_functor* functor);
    // Unregisters a change procedure. One still waiting in the running pass runs there only
    // while it still watches another resource of that pass.
    void remove_proc(base_functor* functor);
    // Registers a watcher of the worry list's length (unless null or already registered)
    // without calling it; returns the number of change procedures.
    std::int32_t read_worrylist_length(base_functor* watcher);
    void remove_worrylist_watcher(base_functor* watcher);
    // Calls the watchers in registration order; skipped while a notification of this
    // resource is running.
    void notify_worrylist_watchers();
    // Queues this resource and its procedures in the pass; the tail of every write.
    void queue_change();

    // Committed with a change in the current pass.
    bool has_changed() const { return changed_in_pass; }
    // Written since the resource last took part in a pass.
    bool was_written() const { return written; }
    // The committed value has not been saved to its file yet.
    bool is_unsaved() const { return unsaved; }
    // A pending value waits to be committed.
    bool is_queued() const { return queued; }

    // --- Flags --------------------------------------------------------------------------
    bool in_data_file() const { return (flags & (res_flag_data_header | res_flag_data_body)) != 0; }
    bool in_template_or_settings_file() const
    {
        return (flags & (res_flag_template_header | res_flag_template_body | res_flag_settings_file)) != 0;
    }
    bool in_settings_file() const { return (flags & res_flag_settings_file) != 0; }
    // Only a resource both in a data file and in a template or the settings file keeps a
    // saved value, the one that returns when a data set is closed.
    bool keeps_saved_value() const { return in_data_file() && in_template_or_settings_file(); }
    bool matches_mask(std::int32_t mask) const
    {
        return mask == res_mask_all || (flags & static_cast<std::uint32_t>(mask)) != 0;
    }
    // The name as a toolkit string, for messages and settings keys (empty when none).
    wxString name_text() const;
    // The same appended to a text: every line written starts with it.
    void append_name_text(wxString& text) const;

    // --- Registry (class-wide) ----------------------------------------------------------
    // The resource of exactly this name (case-sensitive), the newest when two share it.
    static base_res_t* find_resource(const wxString& name);
    static base_res_t* find_resource(std::u16string_view name);
    // Logs the occupancy of each used bucket of the name table at debug level.
    static void check_out_hash_table();
    // Destroys every resource, newest first, and returns the registry to its first state.
    static void delete_all_resources();
    // Walks all resources newest first (reverse order of construction).
    static base_res_t* first_resource() { return all_resources; }
    base_res_t* next_resource() const { return next_all; }

    // --- The commit pass (class-wide) ---------------------------------------------------
    // Commits every queued resource, most recently queued first, then runs the queued
    // procedures in queue order. Called from inside a procedure it only commits.
    static void make_pending_writes_happen();
    // Drops everything queued: pending values return to the current ones. Inside a running
    // pass only the uncommitted values are dropped; the procedures queued so far still run.
    static void discard_pending_writes();
    // While suspended, writes still queue but nothing commits.
    static void suspend_writes(bool suspend);
    // While suppressed, commits leave saved values, the settings file and unsaved marks alone.
    static void suppress_persistence(bool suppress);
    static bool writes_are_suspended() { return writes_suspended; }
    static bool persistence_is_suppressed() { return persistence_suppressed; }

    // --- Text lines and saved values (class-wide) ---------------------------------------
    // Reads one line "NAME value" into its resource as a pending write. Unknown names and
    // resources outside the mask are skipped with success; false when the value is refused.
    static bool parse_no_changeprocs(const wxString& line, std::int32_t mask);
    // The same for a line given by hand (a script's parameter): the value has reached no file,
    // so an unsaved mark stays; the commit marks a value that changes.
    static bool parse_as_change(const wxString& line);
    // Writes the lines of all resources matching the mask, newest declared first, UTF-8,
    // each ended by one line feed. Stops with false at the first failure.
    static bool write_out_to_file(wxOutputStream& out, std::int32_t mask);
    // The named resource's current value as text, or an empty text.
    static wxString get_as_string(const wxString& name);
    // Appends " - <group name>\n" for each group 0..11 holding an unsaved resource of the
    // mask; true when it appended a line.
    static bool list_changed_groups(std::int32_t mask, wxString& text);
    static void clear_changed(std::int32_t mask);
    // The resources of the mask that are unsaved now. Writing lines clears the marks of the
    // resources written; a save that fails after some of them puts the marks back with
    // put_back_unsaved_marks, so that nothing counts as saved that did not reach its file.
    using unsaved_marks = std::vector<base_res_t*>;
    static unsaved_marks take_unsaved_marks(std::int32_t mask);
    static void put_back_unsaved_marks(const unsaved_marks& marks);
    // Every resource with a saved value writes it back as a pending write.
    static void restore_all_saved();
    // Every resource outside the settings file snapshots its current value as saved.
    static void save_all_current();
    // Drops everything pending, then returns every resource to its start, oldest first as they
    // were made, so that the settings store sees the same reads and writes as when they were
    // made. Not from inside a pass.
    static void return_all_to_start();

    const char16_t* const name;
    const std::uint32_t flags;
    const std::int32_t group;

protected:
    void mark_written() { written = true; }
    void mark_unsaved() { unsaved = true; }

private:
    // Reads one line into its resource; the resource read, or null for a line that names none
    // of the mask (then `accepted` is true).
    static base_res_t* parse_line(const wxString& line, std::int32_t mask, bool& accepted);
    static constexpr std::uint32_t bucket_count = 512;

    static std::uint32_t bucket_of(std::u16string_view name);
    void link_into_registry();
    void unlink_from_registry();
    void release_registrations();
    void release_worry_entry(worry_entry* entry);
    static void release_released_entries();
    void sweep_removed_watchers();
    static void append_to_run_queue(worry_entry* entry, worry_entry* search_start);
    static void commit_queued_resources();
    static void run_queued_procedures();
    static bool may_run(const worry_entry* entry);
    static bool watches_a_resource_of_the_pass(const base_functor* functor);
    static void cancel_uncommitted_writes();
    static void end_pass();
    static void report_stuck_write(const base_res_t* resource);

    bool written = false;
    bool changed = false;
    bool queued = false;
    bool changed_in_pass = false;
    worry_entry* procs = nullptr;
    worry_length_entry* watchers = nullptr;
    std::int32_t proc_count = 0;
    worry_length_entry* watcher_cursor = nullptr;  // the watcher being called, if any
    base_res_t* next_queued = nullptr;
    base_res_t* next_all = nullptr;
    parse_callback_t parse_callback = nullptr;
    write_callback_t write_callback = nullptr;
    bool unsaved = false;
    bool on_queued_list = false;
    base_res_t* next_in_bucket = nullptr;

    static base_res_t* all_resources;
    static base_res_t** name_table;
    static worry_entry* run_queue;
    static worry_entry* run_queue_tail;
    static worry_entry* run_cursor;
    static worry_entry* released_entries;
    static base_res_t* queued_resources;
    static bool nothing_pending;
    static bool writes_suspended;
    static bool persistence_suppressed;
};
