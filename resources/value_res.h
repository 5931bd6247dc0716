#pragma once
// The resource kinds that hold a value of type T, in one template: the four copies of the
// value (current, pending, previous, saved) and how writes, commits and saved values move
// them. A kind's rules give what differs between kinds:
//   pass_type            how values are passed in and handed out (by value or const reference)
//   every_write_changes  a write of an equal value still queues and commits as a change
//   stored_as_text       the kind has a text form: lines are read and written with the rules'
//                        parse(text) -> std::optional<T> and text(value) -> wxString, and a
//                        resource with the settings-file flag keeps its value there
//   kind_name            (kinds without a text form) how misuse messages name the kind
// Equality is res_value_equality<T>. Pointer values are held, never owned.
#include "resources/base_res.h"
#include "resources/res_value_equality.h"
#include "resources/resource_text.h"
#include "resources/settings_initial_value.h"

#include <wx/log.h>
#include <wx/txtstrm.h>

#include <optional>

template <typename T, typename Rules>
class value_res_t : public base_res_t {
public:
    using pass_type = typename Rules::pass_type;

    // A settings-file resource (flag 16) of a kind with a text form starts from the settings
    // file's value, or the default.
    value_res_t(pass_type default_value, const char16_t* name, std::uint32_t flags, std::int32_t group)
        : base_res_t(name, flags, group), start(default_value), current(initial_value(default_value)),
          pending(current), previous(current), saved(current)
    {
    }

    // Registers proc (when given) as a change procedure, then returns (a copy of) the value.
    T read(base_functor* proc = nullptr)
    {
        add_proc(proc);
        return current;
    }

    // Stores the value as pending and queues it, unless it equals both the current and the
    // pending value (the kind's rules may make every write a change); commits nothing.
    void write_no_changeprocs(pass_type value)
    {
        mark_written();
        if (same_value(value, current) && same_value(value, pending))
            return;
        pending = value;
        queue_change();
    }

    // write_no_changeprocs, then make_pending_writes_happen.
    void write(pass_type value)
    {
        write_no_changeprocs(value);
        make_pending_writes_happen();
    }

    pass_type current_value() const { return current; }
    pass_type pending_value() const { return pending; }
    pass_type previous_value() const { return previous; }
    pass_type saved_value() const { return saved; }

    bool commit_pending_write() override
    {
        previous = current;
        if (same_value(pending, current))
            return false;
        current = pending;
        if (persistence_is_suppressed())
            return true;
        if (keeps_saved_value())
            saved = current;
        persist_committed_value();
        return true;
    }

    bool parse_value_no_changeprocs(const wxString& text) override
    {
        if constexpr (Rules::stored_as_text) {
            const std::optional<T> value = Rules::parse(text);
            if (!value)
                return false;
            write_no_changeprocs(*value);
            return true;
        } else {
            wxLogError("Use of the parse_value_no_changeprocs in a %s.\n", Rules::kind_name);
            return false;
        }
    }

    wxString get_value_as_string() override
    {
        if constexpr (Rules::stored_as_text) {
            return Rules::text(current);
        } else {
            wxLogError("Use of the get_value_as_string in a template resource.\n");
            return wxString();
        }
    }

    void write_out_value(wxTextOutputStream& out) override
    {
        if constexpr (Rules::stored_as_text) {
            // Built in one text: files are written (and fuzzed) line by line, and a
            // concatenation of narrow literals converts and allocates for every piece.
            wxString line;
            append_name_text(line);
            line += L' ';
            append_single_line_text(line, Rules::text(current));
            line += L'\n';
            out.WriteString(line);
        } else
            wxLogError("Use of the write_out_value in a %s.\n", Rules::kind_name);
    }

    void cancel_pending_write() override { pending = current; }

    void restore_saved_value() override
    {
        if (keeps_saved_value())
            write_no_changeprocs(saved);
    }

    void save_current_value() override
    {
        if (keeps_saved_value())
            saved = current;
    }

    void return_to_start() override
    {
        base_res_t::return_to_start();
        current = initial_value(start);
        pending = current;
        previous = current;
        saved = current;
    }

private:
    // Whether a write or commit of a would leave b as it is; never for a kind whose every
    // write is a change.
    static bool same_value(const T& a, const T& b)
    {
        if constexpr (Rules::every_write_changes)
            return false;
        else
            return res_value_equality<T>::equal(a, b);
    }

    T initial_value(pass_type default_value) const
    {
        if constexpr (Rules::stored_as_text)
            return settings_initial_value<T>(*this, default_value);
        else
            return default_value;
    }

    // A settings-file resource of a kind with a text form goes straight to the settings file,
    // which needs no saving; every other commit waits to be saved to its file.
    void persist_committed_value()
    {
        if constexpr (Rules::stored_as_text) {
            if (in_settings_file()) {
                write_setting(name_text(), current);
                return;
            }
        }
        mark_unsaved();
    }

    T start;  // the default it was made with
    T current;
    T pending;
    T previous;
    T saved;  // meaningful only where keeps_saved_value()
};

// The rules the kinds with a text form share; each adds pass_type, parse and text.
struct text_value_rules {
    static constexpr bool every_write_changes = false;
    static constexpr bool stored_as_text = true;
};
