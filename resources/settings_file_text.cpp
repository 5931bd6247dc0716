#include "resources/settings_file_text.h"

#include <wx/wxcrt.h>

#include <map>
#include <string_view>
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

// A group header (from its own line to the next header) or the lines before the first one.
struct settings_section {
    std::vector<const settings_line*> lines;
};

std::wstring_view without_leading_space(std::wstring_view line)
{
    while (!line.empty() && wxIsspace(line.front()))
        line.remove_prefix(1);
    return line;
}

// The text up to the first unescaped `stop`, with its escapes removed; `found` tells
// whether `stop` was there.
wxString unescaped_until(std::wstring_view text, wchar_t stop, bool& found)
{
    wxString name;
    for (std::size_t i = 0; i < text.length(); ++i) {
        if (text[i] == stop) {
            found = true;
            return name;
        }
        if (text[i] == '\\' && i + 1 < text.length())
            ++i;
        name += text[i];
    }
    found = false;
    return name;
}

// The group's absolute path as the configuration resolves it: case folded, empty parts
// dropped, ".." going up. A "." part is dropped only where the name ends; before a slash it
// stays and joins the next part ("./b" names the group ".b"). The root is an empty path.
wxString group_path(const wxString& name)
{
    std::vector<wxString> parts;
    wxString part;
    const wxString folded = name.Lower();
    for (std::size_t i = 0; i <= folded.length(); ++i) {
        if (i < folded.length() && folded[i] != '/') {
            part += folded[i];
        } else if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            part.clear();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
            part.clear();
        }
    }
    wxString path;
    for (const wxString& p : parts)
        path << '/' << p;
    return path;
}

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

bool is_header(std::wstring_view trimmed, wxString& path)
{
    if (trimmed.empty() || trimmed.front() != '[')
        return false;
    bool closed = false;
    const wxString name = unescaped_until(trimmed.substr(1), ']', closed);
    if (!closed)
        return false;  // refused by the configuration itself, with its own message
    path = group_path(name);
    return true;
}

bool is_nameless_entry(std::wstring_view trimmed)
{
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
        return false;
    // Most lines start with their name: no blank starts `trimmed`, so the name is not empty.
    if (trimmed[0] != '=' && trimmed[0] != '\\')
        return false;
    bool has_equals = false;
    wxString key = unescaped_until(trimmed, '=', has_equals);
    return has_equals && key.Trim().empty();
}

} // namespace

usable_settings_text drop_unusable_settings_lines(const wxString& text)
{
    usable_settings_text result;
    const std::wstring_view all(text.wx_str(), text.length());
    const std::vector<settings_line> lines = lines_of(all);
    std::vector<settings_section> sections(1);
    std::map<wxString, std::size_t> section_of_group;
    std::size_t current = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const settings_line& line = lines[i];
        const std::wstring_view trimmed = without_leading_space(all.substr(line.start, line.length));
        wxString path;
        if (is_header(trimmed, path) && !path.empty()) {
            const auto [known, added] = section_of_group.try_emplace(path, sections.size());
            if (!added) {
                result.skipped_lines.push_back({i + 1, text.substr(line.start, line.length)});
                current = known->second;
                continue;
            }
            current = sections.size();
            sections.emplace_back();
        } else if (is_nameless_entry(trimmed)) {
            result.skipped_lines.push_back({i + 1, text.substr(line.start, line.length)});
            continue;
        }
        sections[current].lines.push_back(&line);
    }
    if (result.skipped_lines.empty()) {
        result.text = text;
        return result;
    }
    for (const settings_section& section : sections) {
        for (const settings_line* line : section.lines)
            result.text << text.substr(line->start, line->length)
                        << (line->end_length == 0 ? wxString("\n") : text.substr(line->start + line->length, line->end_length));
    }
    return result;
}
