// Resource lines of data files, templates and scripts; unsaved groups; saved values.
#include "resources/base_res.h"

#include "resources/bool_res.h"
#include "resources/resource_text.h"
#include "resources/shared_constants.h"

#include <wx/log.h>
#include <wx/stream.h>
#include <wx/txtstrm.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

// Separators between a line's name and its value.
bool is_name_separator(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool shares_bit(std::uint32_t flags, std::int32_t mask)
{
    return (flags & static_cast<std::uint32_t>(mask)) != 0;
}

// While a script runs, lines also lose their trailing white space.
bool script_is_running()
{
    const auto* in_script = dynamic_cast<const bool_res_t*>(base_res_t::find_resource(u"RES_IN_SCRIPT"));
    return in_script && in_script->current_value();
}

// The value text after the separator ending the name, without leading white space. One
// trailing carriage return is always dropped, so files edited with CRLF line ends still read.
wxString value_text_of(const wxString& line, std::size_t name_end)
{
    std::size_t first = name_end < line.length() ? name_end + 1 : line.length();
    while (first < line.length() && is_value_space(line[first]))
        ++first;
    wxString text = line.substr(first);
    if (!text.empty() && text.Last() == '\r')
        text.RemoveLast();
    if (script_is_running())
        text = trim_value_space(text);
    return text;
}

// Writes each line as UTF-8 through one buffer kept for the whole section: every line of a
// file passes here, and the toolkit's writer copied and converted each through new buffers.
// A text without a UTF-8 form is reported and not written, so that its value fails the
// write rather than leaving its line empty.
class utf8_line_writer final : public wxTextOutputStream {
public:
    utf8_line_writer(wxOutputStream& out, bool& failed)
        : wxTextOutputStream(out, wxEOL_UNIX, wxConvUTF8), out_(out), failed_(failed)
    {
    }

    void WriteString(const wxString& text) override
    {
        const wchar_t* units = text.wc_str();
        const std::size_t length = text.length();
        if (!std::all_of(units, units + length, [](wchar_t c) { return is_unicode_scalar(static_cast<std::uint32_t>(c)); })) {
            failed_ = true;
            return;
        }
        bytes_.resize(4 * length);  // the longest UTF-8 form of a scalar value
        const std::size_t written = wxConvUTF8.FromWChar(bytes_.data(), bytes_.size(), units, length);
        if (written == wxCONV_FAILED) {
            failed_ = true;
            return;
        }
        out_.Write(bytes_.data(), written);
    }

private:
    wxOutputStream& out_;
    bool& failed_;
    std::string bytes_;
};

// The resource named by the line's characters [start, end), looked up through a buffer on the
// stack instead of a copy of the name on the heap: every line of a file passes here. Long
// names and characters beyond the first plane (two UTF-16 units) are left to the lookup by
// text.
base_res_t* resource_named_in(const wxString& line, std::size_t start, std::size_t end)
{
    std::array<char16_t, 128> units;
    if (end - start > units.size())
        return base_res_t::find_resource(line.substr(start, end - start));
    for (std::size_t i = start; i < end; ++i) {
        const std::uint32_t code = line[i].GetValue();
        if (code > 0xffff)
            return base_res_t::find_resource(line.substr(start, end - start));
        units[i - start] = static_cast<char16_t>(code);
    }
    return base_res_t::find_resource(std::u16string_view(units.data(), end - start));
}

}  // namespace

base_res_t* base_res_t::parse_line(const wxString& line, std::int32_t mask, bool& accepted)
{
    accepted = true;
    std::size_t name_start = 0;
    while (name_start < line.length() && is_name_separator(line[name_start]))
        ++name_start;
    if (name_start == line.length())
        return nullptr;
    std::size_t name_end = name_start;
    while (name_end < line.length() && !is_name_separator(line[name_end]))
        ++name_end;

    base_res_t* const r = resource_named_in(line, name_start, name_end);
    if (!r) {
        wxLogDebug("parse_no_changeprocs: Unable to parse %s", line_for_log(line));
        return nullptr;
    }
    if (mask != res_mask_all && !shares_bit(r->flags, mask)) {
        wxLogDebug("parse_no_changeprocs: Unexpected input in this sort of file: %s", line_for_log(line));
        return nullptr;
    }
    const wxString value_text = value_text_of(line, name_end);
    accepted = r->parse_callback ? r->parse_callback(value_text) : r->parse_value_no_changeprocs(value_text);
    return r;
}

// A line of a file: the value read is the file's, so it counts as saved.
bool base_res_t::parse_no_changeprocs(const wxString& line, std::int32_t mask)
{
    bool accepted = false;
    base_res_t* const r = parse_line(line, mask, accepted);
    if (r && accepted)
        r->unsaved = false;
    return accepted;
}

bool base_res_t::parse_as_change(const wxString& line)
{
    bool accepted = false;
    parse_line(line, res_mask_all, accepted);
    return accepted;
}

bool base_res_t::write_out_to_file(wxOutputStream& out, std::int32_t mask)
{
    bool unencodable = false;
    utf8_line_writer text(out, unencodable);
    for (base_res_t* r = all_resources; r; r = r->next_all) {
        if (!shares_bit(r->flags, mask))
            continue;
        bool written_ok = false;
        if (r->write_callback) {
            written_ok = r->write_callback(out);
        } else {
            r->write_out_value(text);
            written_ok = out.GetLastError() == wxSTREAM_NO_ERROR && !unencodable;
        }
        if (!written_ok) {
            wxLogError("Error writing out resource: %s\n", r->name_text());
            return false;
        }
        r->unsaved = false;
    }
    return true;
}

wxString base_res_t::get_as_string(const wxString& wanted)
{
    base_res_t* const r = find_resource(wanted);
    if (!r) {
        wxLogDebug("get_as_string: Unable to parse RES_NAME: %s", wanted);
        return wxString();
    }
    const wxString text = r->get_value_as_string();
    if (text.empty())
        wxLogDebug("get_as_string: Unable to convert RES_NAME '%s' value to string.", wanted);
    return text;
}

bool base_res_t::list_changed_groups(std::int32_t mask, wxString& text)
{
    std::array<bool, parameter_group_count> unsaved_in_group{};
    for (const base_res_t* r = all_resources; r; r = r->next_all) {
        if (r->unsaved && shares_bit(r->flags, mask) && r->group >= 0 && r->group < parameter_group_count)
            unsaved_in_group[static_cast<std::size_t>(r->group)] = true;
    }
    constexpr int miscellaneous_group = parameter_group_count - 1;  // never listed
    bool appended = false;
    for (int g = 0; g < miscellaneous_group; ++g) {
        if (!unsaved_in_group[static_cast<std::size_t>(g)])
            continue;
        text << " - " << parameter_group_names[static_cast<std::size_t>(g)] << "\n";
        appended = true;
    }
    return appended;
}

void base_res_t::clear_changed(std::int32_t mask)
{
    for (base_res_t* r = all_resources; r; r = r->next_all) {
        if (shares_bit(r->flags, mask))
            r->unsaved = false;
    }
}

base_res_t::unsaved_marks base_res_t::take_unsaved_marks(std::int32_t mask)
{
    unsaved_marks marks;
    for (base_res_t* r = all_resources; r; r = r->next_all) {
        if (r->unsaved && shares_bit(r->flags, mask))
            marks.push_back(r);
    }
    return marks;
}

void base_res_t::put_back_unsaved_marks(const unsaved_marks& marks)
{
    for (base_res_t* r : marks)
        r->unsaved = true;
}

void base_res_t::restore_all_saved()
{
    for (base_res_t* r = all_resources; r; r = r->next_all)
        r->restore_saved_value();
}

void base_res_t::save_all_current()
{
    for (base_res_t* r = all_resources; r; r = r->next_all) {
        if (!r->in_settings_file())
            r->save_current_value();
    }
}
