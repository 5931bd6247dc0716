/*
 * Turns the result of a tracker probe into one status line. A failure is looked up by the kind
 * that was probed for, a success by the tracker found, and tool suffixes are added only where the
 * table entry asks for them. Values outside the tables give an empty text and a debug message.
 */
#include "positions/init_outcome_text.h"

#include <wx/log.h>

namespace {

struct outcome {
    const char* text;
    // Set where the probe and pointer tool suffixes may follow the text.
    bool with_tools;
};

// Found nothing, by the kind probed for.
constexpr outcome failures[] = {
    {"No position sensor found", false},
    {"Fastrak initialisation failed", false},
    {"Liberty/Patriot initialisation failed", false},
    {"Flock of birds initialisation failed", true},
    {"MiniBird initialisation failed", true},
    {"LaserBird initialisation failed", true},
    {"Polaris initialisation failed", true},
    {"Optitrack initialisation failed", true},
    {"trakSTAR initialisation failed", true},
};

// Found, by the tracker found (index 5, the dedicated pointer, is never a tracker found).
constexpr outcome successes[] = {
    {nullptr, false},
    {"Fastrak successfully initialised", false},
    {"Bird or Star successfully initialised", true},
    {"Polaris successfully initialised", true},
    {"Liberty/Patriot successfully initialised", false},
    {nullptr, false},
    {"Optitrack successfully initialised", true},
};

// Indexed by tool minus 4, so the order must match tool values 4 to 9.
constexpr const char* relative_tools[] = {" on tool 1 re 2", " on tool 1 re 3", " on tool 2 re 1",
                                          " on tool 2 re 3", " on tool 3 re 1", " on tool 3 re 2"};

// Tools 1 to 3 and 10 to 16 name tools 1 to 10.
int plain_tool_number(int tool)
{
    if (tool >= 1 && tool <= 3)
        return tool;
    if (tool >= 10 && tool <= 16)
        return tool - 6;
    // Zero means not a plain tool, and callers test for it.
    return 0;
}

wxString probe_tool_suffix(int tool)
{
    if (tool == 0)
        return {};
    if (const int number = plain_tool_number(tool))
        return wxString::Format(" on tool %d", number);
    // Tool 6 takes entry 2, " on tool 2 re 1".
    if (tool >= 4 && tool <= 9)
        return relative_tools[tool - 4];
    wxLogDebug("Weird tool in display_init_outcome.\n");
    return {};
}

wxString pointer_tool_suffix(int tool)
{
    if (tool == 0)
        return {};
    if (const int number = plain_tool_number(tool))
        return wxString::Format(", pointer on tool %d", number);
    // A pointer has no relative form, so 4 to 9 add nothing and differ only in the message logged.
    if (tool >= 4 && tool <= 9)
        wxLogDebug("Weird pointer in display_init_outcome.\n");
    else
        wxLogDebug("Weird tool in display_init_outcome.\n");
    return {};
}

}  // namespace

wxString init_outcome_text(int found, int kind, int probe_tool, int pointer_tool)
{
    outcome chosen{nullptr, false};
    if (found == 0) {
        // The kind is checked against the table's size, so adding a row extends the accepted
        // range.
        if (kind >= 0 && kind < static_cast<int>(std::size(failures)))
            chosen = failures[kind];
        else
            wxLogDebug("Weird lookfor in display_init_outcome.\n");
    } else if (found > 0 && found < static_cast<int>(std::size(successes)) && successes[found].text) {
        chosen = successes[found];
    } else {
        wxLogDebug("Weird sensor in display_init_outcome.\n");
    }
    wxString text = chosen.text ? chosen.text : "";
    // With found 2, probe tool 10 and pointer tool 1 the line reads "Bird or Star successfully
    // initialised on tool 4, pointer on tool 1".
    if (chosen.with_tools)
        text << probe_tool_suffix(probe_tool) << pointer_tool_suffix(pointer_tool);
    return text;
}
