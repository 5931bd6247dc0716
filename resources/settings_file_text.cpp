#include "resources/settings_file_text.h"

#include <wx/tokenzr.h>
#include <wx/wxcrt.h>

#include <map>
#include <vector>

namespace {

// A line with the end it had in the file ("\r\n", "\n", "\r" or none for the last line).
struct settings_line {
    wxString text;
    wxString end;
};

// A group header (from its own line to the next header) or the lines before the first one.
struct settings_section {
    std::vector<const settings_line*> lines;
};

wxString without_leading_space(const wxString& line)
{
    std::size_t start = 0;
    while (start < line.length() && wxIsspace(line[start]))
        ++start;
    return line.substr(start);
}

// The text up to the first unescaped `stop`, with its escapes removed; `found` tells
// whether `stop` was there.
wxString unescaped_until(const wxString& text, wxUniChar stop, bool& found)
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

// The group's absolute path as the configuration resolves it: case folded, empty and "."
// parts dropped, ".." going up. The root is an empty path.
wxString group_path(const wxString& name)
{
    std::vector<wxString> parts;
    wxStringTokenizer tokens(name.Lower(), "/");
    while (tokens.HasMoreTokens()) {
        const wxString part = tokens.GetNextToken();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    wxString path;
    for (const wxString& part : parts)
        path << '/' << part;
    return path;
}

// The lines as the configuration splits them: a lone carriage return ends a line too.
std::vector<settings_line> lines_of(const wxString& text)
{
    std::vector<settings_line> lines;
    std::size_t start = 0;
    while (start < text.length()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == wxString::npos) {
            lines.push_back({text.substr(start), wxString()});
            break;
        }
        const std::size_t end_length = text[end] == '\r' && end + 1 < text.length() && text[end + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(start, end - start), text.substr(end, end_length)});
        start = end + end_length;
    }
    return lines;
}

bool is_header(const wxString& trimmed, wxString& path)
{
    if (!trimmed.StartsWith("["))
        return false;
    bool closed = false;
    const wxString name = unescaped_until(trimmed.substr(1), ']', closed);
    if (!closed)
        return false;  // refused by the configuration itself, with its own message
    path = group_path(name);
    return true;
}

bool is_nameless_entry(const wxString& trimmed)
{
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
        return false;
    bool has_equals = false;
    wxString key = unescaped_until(trimmed, '=', has_equals);
    return has_equals && key.Trim().empty();
}

} // namespace

usable_settings_text drop_unusable_settings_lines(const wxString& text)
{
    usable_settings_text result;
    const std::vector<settings_line> lines = lines_of(text);
    std::vector<settings_section> sections(1);
    std::map<wxString, std::size_t> section_of_group;
    std::size_t current = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const settings_line& line = lines[i];
        const wxString trimmed = without_leading_space(line.text);
        wxString path;
        if (is_header(trimmed, path) && !path.empty()) {
            const auto [known, added] = section_of_group.try_emplace(path, sections.size());
            if (!added) {
                result.skipped_lines.push_back({i + 1, line.text});
                current = known->second;
                continue;
            }
            current = sections.size();
            sections.emplace_back();
        } else if (is_nameless_entry(trimmed)) {
            result.skipped_lines.push_back({i + 1, line.text});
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
            result.text << line->text << (line->end.empty() ? wxString("\n") : line->end);
    }
    return result;
}
