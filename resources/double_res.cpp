/*
 * Keeps a double in current, pending, previous and saved copies, so that a write is first queued
 * and takes effect only when it is committed. Direct writes, parsed text and restored values all
 * pass through write_no_changeprocs, which sets pending; commit_pending_write then moves pending
 * into current and reports whether the value changed.
 */
#include "resources/double_res.h"

#include "resources/resource_text.h"
#include "resources/settings_initial_value.h"

#include <wx/txtstrm.h>

double_res_t::double_res_t(double default_value, const char16_t* name, std::uint32_t flags, std::int32_t group)
    : base_res_t(name, flags, group), current(settings_initial_value(*this, default_value)), pending(current),
      previous(current)
{
    if (keeps_saved_value())
        saved = current;
}

double double_res_t::read(base_functor* proc)
{
    add_proc(proc);
    return current;
}

void double_res_t::write_no_changeprocs(double value)
{
    mark_written();
    // Both copies must match: with current 1 and pending 2, writing 1 has to replace the pending
    // 2.
    if (value == current && value == pending)
        return;
    pending = value;
    queue_change();
}

void double_res_t::write(double value)
{
    write_no_changeprocs(value);
    make_pending_writes_happen();
}

bool double_res_t::commit_pending_write()
{
    // Set before the equality test, so after a commit without a change previous equals current.
    previous = current;
    if (pending == current)
        return false;
    current = pending;
    // A suppressed commit still changes current and returns true, but leaves saved and the
    // settings file alone.
    if (persistence_is_suppressed())
        return true;
    if (keeps_saved_value())
        saved = current;
    if (in_settings_file())
        write_setting(name_text(), current);
    else
        mark_unsaved();
    return true;
}

bool double_res_t::parse_value_no_changeprocs(const wxString& text)
{
    const auto value = parse_double_text(text);
    if (!value)
        return false;
    write_no_changeprocs(*value);
    return true;
}

wxString double_res_t::get_value_as_string()
{
    return format_double_text(current);
}

void double_res_t::write_out_value(wxTextOutputStream& out)
{
    out.WriteString(name_text() + " " + format_double_text(current) + "\n");
}

void double_res_t::cancel_pending_write()
{
    pending = current;
}

void double_res_t::restore_saved_value()
{
    if (keeps_saved_value())
        write_no_changeprocs(saved);
}

void double_res_t::save_current_value()
{
    if (keeps_saved_value())
        saved = current;
}
