/*
 * Moves a text value between its copies: a write goes to pending and is queued, and a commit moves
 * current to previous and pending to current. Where the resource keeps a saved value, a commit
 * that may persist refreshes that too, then writes the setting or marks the resource unsaved.
 */
#include "resources/wxString_res.h"

#include "resources/resource_text.h"
#include "resources/settings_initial_value.h"

#include <wx/txtstrm.h>

namespace {

// A control character would split the value's line or hide in it: it is written as a blank.
// Tabs stay, since they neither split a line nor change how the value reads back.
wxString single_line_text(const wxString& value)
{
    // Works on a copy, so current keeps its line breaks and only the written line loses them.
    wxString text(value);
    for (auto it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if ((c.GetValue() < 0x20 && c != '\t') || c.GetValue() == 0x7f)
            *it = ' ';
    }
    return text;
}

}  // namespace

wxString_res_t::wxString_res_t(const wxString& default_value, const char16_t* name, std::uint32_t flags,
                               std::int32_t group)
    : base_res_t(name, flags, group), current(settings_initial_value(*this, default_value)), pending(current),
      previous(current)
{
    if (keeps_saved_value())
        saved = current;
}

wxString wxString_res_t::read(base_functor* proc)
{
    add_proc(proc);
    return current;
}

void wxString_res_t::write_no_changeprocs(const wxString& value)
{
    mark_written();
    // Both copies count: with current "a" and pending "b", a write of "a" must still replace the
    // "b" that waits.
    if (value == current && value == pending)
        return;
    pending = value;
    queue_change();
}

void wxString_res_t::write(const wxString& value)
{
    write_no_changeprocs(value);
    make_pending_writes_happen();
}

bool wxString_res_t::commit_pending_write()
{
    // Set before the comparison, so a commit that changes nothing leaves previous equal to
    // current.
    previous = current;
    if (pending == current)
        return false;
    current = pending;
    // The value has changed, hence true, but the saved copy, the settings file and the unsaved
    // mark stay untouched.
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

bool wxString_res_t::parse_value_no_changeprocs(const wxString& text)
{
    write_no_changeprocs(trim_value_space(text));
    return true;
}

wxString wxString_res_t::get_value_as_string()
{
    return current;
}

void wxString_res_t::write_out_value(wxTextOutputStream& out)
{
    out.WriteString(name_text() + " " + single_line_text(current) + "\n");
}

void wxString_res_t::cancel_pending_write()
{
    // Removes nothing from the queue; a later commit finds pending equal to current and returns
    // false.
    pending = current;
}

void wxString_res_t::restore_saved_value()
{
    if (keeps_saved_value())
        write_no_changeprocs(saved);
}

void wxString_res_t::save_current_value()
{
    if (keeps_saved_value())
        saved = current;
}
