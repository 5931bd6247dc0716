/*
 * Signals events by counting raises, with no value to compare and no pending copy.
 * write_no_changeprocs raises the counter at once and queues the resource, so a read before the
 * commit already sees the new count.
 */
#include "resources/flag_res.h"

#include <wx/log.h>
#include <wx/txtstrm.h>

flag_res_t::flag_res_t(const char16_t* name, std::uint32_t flags, std::int32_t group) : base_res_t(name, flags, group)
{
}

std::uint32_t flag_res_t::read(base_functor* proc)
{
    add_proc(proc);
    return raise_count;
}

void flag_res_t::write_no_changeprocs()
{
    ++raise_count;  // unsigned: wraps after 2^32 raisings
    mark_written();
    queue_change();
}

void flag_res_t::write()
{
    write_no_changeprocs();
    make_pending_writes_happen();
}

bool flag_res_t::commit_pending_write()
{
    // No comparison is made: the counter has already moved, so the commit only marks the resource
    // unsaved and reports a change.
    mark_unsaved();
    return true;
}

bool flag_res_t::parse_value_no_changeprocs(const wxString&)
{
    write_no_changeprocs();
    return true;
}

wxString flag_res_t::get_value_as_string()
{
    wxLogError("Use of the get_value_as_string in a flag resource.\n");
    return wxString();
}

void flag_res_t::write_out_value(wxTextOutputStream& out)
{
    wxString line;
    append_name_text(line);
    line += L'\n';
    out.WriteString(line);
}

void flag_res_t::return_to_start()
{
    base_res_t::return_to_start();
    raise_count = 0;
}
