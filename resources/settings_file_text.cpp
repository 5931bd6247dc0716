#include "resources/settings_file_text.h"

#include <wx/wxcrt.h>

#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A line of the text: where it starts, its length, and the length of the end it had in the
// file ("\r\n", "\n", "\r" or none for the last line). Lines are kept as places in the text:
// a settings file of thousands of lines is mostly kept whole, and copying each line cost more
// than all the rest of the look.
struct settings_line {
    std::size_t start;
    std::size_t length;
    std::size_t end_length;
};

// The lines as the configuration splits them: a lone carriage return ends a line too.
std::vector<settings_line> lines_of(std::wstring_view text)
{
    std::vector<settings_line> lines;
    std::size_t start = 0;
    while (start < text.length()) {
        const std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) {
            lines.push_back({start, text.length() - start, 0});
            break;
        }
        const std::size_t end_length = text[end] == '\r' && end + 1 < text.length() && text[end + 1] == '\n' ? 2 : 1;
        lines.push_back({start, end - start, end_length});
        start = end + end_length;
    }
    return lines;
}

// The configuration reads a line as a C string: up to a NUL, and from its first non-blank.
std::wstring_view read_part(std::wstring_view line)
{
    line = line.substr(0, line.find(L'\0'));
    while (!line.empty() && wxIsspace(line.front()))
        line.remove_prefix(1);
    return line;
}

// A name as the configuration takes it: a backslash makes the character after it plain, and a
// backslash at the end is dropped.
wxString unescaped(std::wstring_view text)
{
    wxString name;
    for (std::size_t i = 0; i < text.length(); ++i) {
        if (text[i] == '\\' && ++i == text.length())
            break;
        name += text[i];
    }
    return name;
}

wxString escaped(const wxString& name)
{
    wxString text;
    for (const wxUniChar c : name) {
        if (c == '\\' || c == ']')
            text += '\\';
        text += c;
    }
    return text;
}

// Blanks the configuration trims from the end of a key: plain ASCII ones only.
bool trimmed_blank(wchar_t c)
{
    return c < 127 && wxIsspace(c);
}

struct group_header {
    bool closed = false;       // the "]" was found
    std::size_t end = 0;       // where the "]" is
    bool text_after = false;   // something other than blanks or a comment follows it
    bool above_top = false;    // a ".." part climbs above the top group
    std::vector<wxString> parts;  // the group's path, as the configuration resolves it
};

// The group's path as the configuration resolves it: empty parts dropped, ".." going up (or,
// above the top, ignored). A "." part is dropped only where the name ends; before a slash it
// stays and joins the next part ("./b" names the group ".b").
void resolve_group(const wxString& name, group_header& header)
{
    wxString part;
    for (std::size_t i = 0; i <= name.length(); ++i) {
        if (i < name.length() && name[i] != '/') {
            part += name[i];
        } else if (part == "..") {
            if (header.parts.empty())
                header.above_top = true;
            else
                header.parts.pop_back();
            part.clear();
        } else if (!part.empty() && part != ".") {
            header.parts.push_back(part);
            part.clear();
        }
    }
}

group_header read_group_header(std::wstring_view line)
{
    group_header header;
    std::size_t end = 0;
    for (;;) {
        ++end;
        if (end < line.length() && line[end] == ']')
            break;
        if (end < line.length() && line[end] == '\\')
            ++end;
        if (end >= line.length())
            return header;
    }
    header.closed = true;
    header.end = end;
    for (std::size_t i = end + 1; i < line.length() && line[i] != '#' && line[i] != ';'; ++i) {
        if (line[i] != ' ' && line[i] != '\t') {
            header.text_after = true;
            break;
        }
    }
    resolve_group(unescaped(line.substr(1, end - 1)), header);
    return header;
}

// The groups are told apart without regard to case.
wxString path_key(const std::vector<wxString>& parts)
{
    wxString path;
    for (const wxString& part : parts)
        path << '/' << part.Lower();
    return path;
}

struct key_entry {
    bool has_equals = false;
    wxString name;                // without the marks below
    std::size_t mark_length = 0;  // of the "!" marks the name begins with, escaped or not
};

key_entry read_key_entry(std::wstring_view line)
{
    key_entry entry;
    std::size_t end = 0;
    while (end < line.length() && line[end] != '=') {
        if (line[end] == '\\' && ++end == line.length())
            break;
        ++end;
    }
    entry.has_equals = end < line.length();
    std::wstring_view raw = line.substr(0, end);
    while (!raw.empty() && trimmed_blank(raw.back()))
        raw.remove_suffix(1);
    // The configuration takes one "!" off the name as its mark; a second would be its first
    // character, and marked again when the file is read once more: all of them go.
    for (;;) {
        const std::size_t mark = entry.mark_length;
        if (mark < raw.length() && raw[mark] == '!')
            entry.mark_length += 1;
        else if (mark + 1 < raw.length() && raw[mark] == '\\' && raw[mark + 1] == '!')
            entry.mark_length += 2;
        else
            break;
    }
    entry.name = unescaped(raw.substr(entry.mark_length));
    return entry;
}

// The fate of one line.
struct line_fate {
    bool dropped = false;
    bool mended = false;
    wxString text;  // the mended line
    wxString reason;
};

class settings_mender {
public:
    explicit settings_mender(const wxString& text)
        : text_(text), all_(text.wx_str(), text.length()), lines_(lines_of(all_)), fates_(lines_.size())
    {
    }

    mended_settings_text mend()
    {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            read_line(i);
        mended_settings_text result;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const line_fate& fate = fates_[i];
            if (fate.dropped || fate.mended)
                result.changed_lines.push_back({i + 1, original(i), fate.reason, fate.dropped ? wxString() : fate.text});
        }
        result.text = result.changed_lines.empty() ? text_ : assembled();
        return result;
    }

private:
    wxString original(std::size_t i) const { return text_.substr(lines_[i].start, lines_[i].length); }
    std::wstring_view view(std::size_t i) const { return all_.substr(lines_[i].start, lines_[i].length); }
    // The blanks before the part of line i that the configuration reads.
    std::size_t leading_length(std::size_t i, std::wstring_view read) const
    {
        return static_cast<std::size_t>(read.data() - view(i).data());
    }

    // A line mended first and dropped later keeps both reasons.
    void drop(std::size_t i, const wxString& reason)
    {
        line_fate& fate = fates_[i];
        fate.dropped = true;
        fate.reason = fate.reason.empty() ? reason : fate.reason + "; " + reason;
    }

    void mend(std::size_t i, const wxString& text, const wxString& reason)
    {
        fates_[i].mended = true;
        fates_[i].text = text;
        fates_[i].reason = reason;
    }

    void read_line(std::size_t i)
    {
        const std::wstring_view line = read_part(view(i));
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            sections_[current_].push_back(i);
            return;
        }
        if (line.front() == '[')
            read_header(i, line);
        else
            read_entry(i, line);
    }

    void read_header(std::size_t i, std::wstring_view line)
    {
        const group_header header = read_group_header(line);
        if (!header.closed) {
            drop(i, "a group name without its closing \"]\"");
            return;
        }
        const std::size_t leading = leading_length(i, line);
        if (header.above_top) {
            wxString path;
            for (const wxString& part : header.parts)
                path << '/' << escaped(part);
            mend(i, original(i).substr(0, leading) + "[" + (path.empty() ? wxString("/") : path) + "]",
                 "\"..\" above the top group");
        } else if (header.text_after) {
            mend(i, original(i).substr(0, leading + header.end + 1), "text after the group name");
        }
        group_ = path_key(header.parts);
        const auto [known, added] = section_of_group_.try_emplace(group_, sections_.size());
        if (!added && !group_.empty()) {
            drop(i, "the group is named before: its entries join it there");
            current_ = known->second;
            return;
        }
        if (added)
            sections_.emplace_back();
        current_ = known->second;
        sections_[current_].push_back(i);
    }

    void read_entry(std::size_t i, std::wstring_view line)
    {
        const key_entry entry = read_key_entry(line);
        if (!entry.has_equals) {
            drop(i, "no \"=\" after the name");
            return;
        }
        if (entry.name.empty()) {
            drop(i, "an entry without a name");
            return;
        }
        if (entry.mark_length > 0) {
            wxString text = original(i);
            text.erase(leading_length(i, line), entry.mark_length);
            mend(i, text, "the \"!\" before the name would keep the setting from ever changing");
        }
        const auto [earlier, added] = line_of_key_.try_emplace({group_, entry.name.Lower()}, i);
        if (!added) {
            drop(earlier->second, wxString::Format("set again on line %zu, whose value is used", i + 1));
            earlier->second = i;
        }
        sections_[current_].push_back(i);
    }

    wxString assembled() const
    {
        wxString text;
        for (const std::vector<std::size_t>& section : sections_) {
            for (const std::size_t i : section) {
                const line_fate& fate = fates_[i];
                if (fate.dropped)
                    continue;
                const settings_line& line = lines_[i];
                text << (fate.mended ? fate.text : original(i))
                     << (line.end_length == 0 ? wxString("\n") : text_.substr(line.start + line.length, line.end_length));
            }
        }
        return text;
    }

    const wxString& text_;
    std::wstring_view all_;
    std::vector<settings_line> lines_;
    std::vector<line_fate> fates_;
    // The lines of each group, in the order the configuration meets the group: the top
    // group's (before any header, or after a header of the top) first.
    std::vector<std::vector<std::size_t>> sections_{1};
    std::map<wxString, std::size_t> section_of_group_{{wxString(), 0}};
    std::map<std::pair<wxString, wxString>, std::size_t> line_of_key_;
    wxString group_;
    std::size_t current_ = 0;
};

} // namespace

mended_settings_text mend_settings_text(const wxString& text)
{
    return settings_mender(text).mend();
}
