#pragma once
// A resource over any value type T (enumerations, records, file names, object pointers):
// a write of a value equal to the current and pending ones is no change. Pointer values
// are held, never owned. The kind has no text form and is never in the settings file.
#include "resources/base_res.h"
#include "resources/res_value_equality.h"

#include <wx/log.h>

template <typename T>
class gen_res_t final : public base_res_t {
public:
    gen_res_t(const T& default_value, const char16_t* name, std::uint32_t flags, std::int32_t group)
        : base_res_t(name, flags, group), current(default_value), pending(default_value),
          previous(default_value), saved(default_value)
    {
    }

    // Registers proc (when given) as a change procedure, then returns (a copy of) the value.
    T read(base_functor* proc = nullptr)
    {
        add_proc(proc);
        return current;
    }

    void write_no_changeprocs(const T& value)
    {
        mark_written();
        if (equal(value, current) && equal(value, pending))
            return;
        pending = value;
        queue_change();
    }

    void write(const T& value)
    {
        write_no_changeprocs(value);
        make_pending_writes_happen();
    }

    const T& current_value() const { return current; }
    const T& pending_value() const { return pending; }
    const T& previous_value() const { return previous; }
    const T& saved_value() const { return saved; }

    bool commit_pending_write() override
    {
        previous = current;
        if (equal(pending, current))
            return false;
        current = pending;
        if (persistence_is_suppressed())
            return true;
        if (keeps_saved_value())
            saved = current;
        mark_unsaved();
        return true;
    }

    bool parse_value_no_changeprocs(const wxString&) override
    {
        wxLogError("Use of the parse_value_no_changeprocs in a template resource.\n");
        return false;
    }

    wxString get_value_as_string() override
    {
        wxLogError("Use of the get_value_as_string in a template resource.\n");
        return wxString();
    }

    void write_out_value(wxTextOutputStream&) override
    {
        wxLogError("Use of the write_out_value in a template resource.\n");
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

private:
    static bool equal(const T& a, const T& b) { return res_value_equality<T>::equal(a, b); }

    T current;
    T pending;
    T previous;
    T saved;
};
