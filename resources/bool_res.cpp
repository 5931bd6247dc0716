#include "resources/bool_res.h"

#include "resources/resource_text.h"
#include "resources/settings_initial_value.h"

#include <wx/txtstrm.h>

namespace {

const char* bool_text(bool value)
{
    return value ? "true" : "false";
}

// The first character decides alone (t/T or f/F); otherwise an integer 1 or 0.
std::optional<bool> parse_bool_text(const wxString& text)
{
    if (!text.empty()) {
        const wxUniChar first = text[0];
        if (first == 't' || first == 'T')
            return true;
        if (first == 'f' || first == 'F')
            return false;
    }
    const auto number = parse_long_text(text);
    if (number == 1)
        return true;
    if (number == 0)
        return false;
    return std::nullopt;
}

}  // namespace

bool_res_t::bool_res_t(bool default_value, const char16_t* name, std::uint32_t flags, std::int32_t group)
    : base_res_t(name, flags, group), current(settings_initial_value(*this, default_value)), pending(current),
      previous(current)
{
    if (keeps_saved_value())
        saved = current;
}

bool bool_res_t::read(base_functor* proc)
{
    add_proc(proc);
    return current;
}

void bool_res_t::write_no_changeprocs(bool value)
{
    mark_written();
    if (value == current && value == pending)
        return;
    pending = value;
    queue_change();
}

void bool_res_t::write(bool value)
{
    write_no_changeprocs(value);
    make_pending_writes_happen();
}

bool bool_res_t::commit_pending_write()
{
    previous = current;
    if (pending == current)
        return false;
    current = pending;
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

bool bool_res_t::parse_value_no_changeprocs(const wxString& text)
{
    const auto value = parse_bool_text(text);
    if (!value)
        return false;
    write_no_changeprocs(*value);
    return true;
}

wxString bool_res_t::get_value_as_string()
{
    return bool_text(current);
}

void bool_res_t::write_out_value(wxTextOutputStream& out)
{
    out.WriteString(name_text() + " " + bool_text(current) + "\n");
}

void bool_res_t::cancel_pending_write()
{
    pending = current;
}

void bool_res_t::restore_saved_value()
{
    if (keeps_saved_value())
        write_no_changeprocs(saved);
}

void bool_res_t::save_current_value()
{
    if (keeps_saved_value())
        saved = current;
}
