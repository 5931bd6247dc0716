#include "resources/settings_file_text.h"

#include <wx/tokenzr.h>
#include <wx/wxcrt.h>

#include <map>
#include <vector>

namespace {

// A group header (from its own line to the next header) or the lines before the first one.
struct settings_section {
    std::vector<wxString> lines;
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

// The lines without their line feeds; a last line without one counts as well.
std::vector<wxString> lines_of(const wxString& text)
{
    std::vector<wxString> lines;
    std::size_t start = 0;
    while (start < text.length()) {
        std::size_t end = text.find('\n', start);
        if (end == wxString::npos)
            end = text.length();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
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
    std::vector<settings_section> sections(1);
    std::map<wxString, std::size_t> section_of_group;
    std::size_t current = 0;
    for (const wxString& line : lines_of(text)) {
        const wxString trimmed = without_leading_space(line);
        wxString path;
        if (is_header(trimmed, path) && !path.empty()) {
            const auto [known, added] = section_of_group.try_emplace(path, sections.size());
            if (!added) {
                ++result.skipped_lines;
                current = known->second;
                continue;
            }
            current = sections.size();
            sections.emplace_back();
        } else if (is_nameless_entry(trimmed)) {
            ++result.skipped_lines;
            continue;
        }
        sections[current].lines.push_back(line);
    }
    if (result.skipped_lines == 0) {
        result.text = text;
        return result;
    }
    for (const settings_section& section : sections) {
        for (const wxString& line : section.lines)
            result.text << line << '\n';
    }
    return result;
}
