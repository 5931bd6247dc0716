/*
 * Translates settings that are choices from a list between their lines in a file and their
 * resource values. Reading looks a keyword up in a table, or range-checks a number, and queues the
 * result with write_no_changeprocs(); writing goes from the current value back to the keyword or
 * number. An unknown choice gives a warning or a default and the reading goes on, while malformed
 * text for a video standard or a Polaris tool makes the parser return false.
 */
#include "files/enumerated_setting_lines.h"

#include <algorithm>
#include <array>

#include <wx/log.h>

#include "files/line_tokens.h"
#include "files/line_writer.h"
#include "resources/resource_record.h"

namespace {

// Image-source keywords by type number; type 0 has none.
constexpr std::array<const char*, 13> source_keywords = {
    "",           "DIRECT_SHOW",    "V4L2",           "GAGE_RF",        "TERASON", "TERASON_RF", "ULTRASONIX",
    "ULTRASONIX_RF", "ULTRASONIXP", "ULTRASONIXP_RF", "ULTRASONIXT_RF", "ULAOP",   "TELEMED"};

// The position in this table is the pos_detect_t value itself, so the order must follow that type.
constexpr std::array<const char*, 9> position_keywords = {"AUTO",  "FASTRAK", "PATRIOT",   "FLOCK", "MINI",
                                                          "LASER", "POLARIS", "OPTITRACK", "STAR"};

// Modes count from 1, so each keyword stands one place before its mode number.
constexpr std::array<const char*, 3> rf_display_keywords = {"BSCAN", "PHASE", "STRAIN"};

// Returns the table position of the word, or `otherwise` when it is absent. Empty table entries
// are skipped, so an empty word cannot match the unnamed type 0.
template <std::size_t N>
int keyword_index(const std::array<const char*, N>& keywords, const wxString& word, int otherwise)
{
    for (std::size_t i = 0; i < N; ++i)
        if (*keywords[i] && word == keywords[i])
            return static_cast<int>(i);
    return otherwise;
}

bool write_checked_line(wxOutputStream& out, const wxString& line, const char* error)
{
    line_writer writer(out);
    writer.line(line);
    if (writer.ok())
        return true;
    wxLogError(error);
    return false;
}

} // namespace

// Picks the listed source whose type and name both match the line. Failing that, it takes the last
// source of the same type, and with none of that type it keeps the present setting.
bool parse_vid_card(const wxString& value)
{
    line_tokens tokens(value);
    const wxString keyword = tokens.next();
    const wxString requested = tokens.rest_as_name();
    const int type = keyword_index(source_keywords, keyword, 0);

    const auto* sources = res->vid_card_list->current_value();
    int candidate = -1;
    if (sources)
        for (std::size_t i = 0; i < sources->size(); ++i) {
            const vid_card_list_t& source = (*sources)[i];
            if (source.type != type)
                continue;
            // Remembered before the name is compared, so it doubles as the fallback: with sources
            // of the right type at 0 and 3 and neither name matching, the loop ends with 3.
            candidate = static_cast<int>(i);
            if (source.name == requested)
                break;
        }
    // A missing list leaves the candidate at -1, so the first test also keeps the null pointer
    // from being used. Returning true lets the rest of the file load.
    if (candidate < 0 || (*sources)[candidate].name.empty()) {
        wxLogWarning("No image source found to match template `%s'.", requested);
        return true;
    }
    const wxString& found = (*sources)[candidate].name;
    res->vid_card->write_no_changeprocs(candidate);
    // Only types 1 to 3 announce a substitute; for the others it is used without a message.
    if (type >= 1 && type <= 3 && found != requested)
        wxLogWarning("Template image source `%s' is not available:\nusing `%s' instead.", requested, found);
    return true;
}

bool write_out_vid_card(wxOutputStream& out)
{
    const auto* sources = res->vid_card_list->current_value();
    const std::int32_t index = res->vid_card->current_value();
    // With no valid selection there is nothing to record, and leaving the line out is not a failed
    // save.
    if (!sources || index < 0 || std::size_t(index) >= sources->size())
        return true;
    const vid_card_list_t& source = (*sources)[index];
    wxString line = "RES_VID_CARD ";
    if (source.type > 0 && std::size_t(source.type) < source_keywords.size())
        line << source_keywords[source.type] << ' ';
    line << sanitised_line_text(source.name);
    return write_checked_line(out, line, "Error writing out RES_VID_CARD lines to ascii data file.");
}

namespace {

// An integer setting that indexes a table or a dialog choice: malformed text refuses the
// line, a number outside the choices is refused with a warning and the value kept.
bool parse_checked_choice(const wxString& value, const char* name, long highest, long& number)
{
    // False here means text that is no integer, which the callers pass on as a refused line.
    if (!parse_int32_token(value, number))
        return false;
    if (number >= 0 && number <= highest)
        return true;
    // The number stays in `number` although it is refused, so each caller must test the range
    // again before using it.
    wxLogWarning("Ignoring %s %ld: it must lie between 0 and %ld.", name, number, highest);
    return true;
}

bool write_integer_line(wxOutputStream& out, const char* name, std::int32_t value)
{
    line_writer(out).line(wxString::Format("%s %d", name, value));
    return true;
}

} // namespace

bool parse_video_standard(const wxString& value)
{
    long number = 0;
    if (!parse_checked_choice(value, "RES_VIDEO_STANDARD", video_standard_ntsc_4_3, number))
        return false;
    // Skips the write for a number that was only warned about; casting it would store a value
    // outside the enumeration.
    if (number >= 0 && number <= video_standard_ntsc_4_3)
        res->video_standard->write_no_changeprocs(static_cast<video_standard_t>(number));
    return true;
}

bool write_out_video_standard(wxOutputStream& out)
{
    return write_integer_line(out, "RES_VIDEO_STANDARD", res->video_standard->current_value());
}

namespace {

// Shared by the port and the pointer, which take the same range of tool ports; `name` serves the
// warning only.
bool parse_tool_port(const wxString& value, const char* name, gen_res_t<polaris_port_t>* resource)
{
    long number = 0;
    if (!parse_checked_choice(value, name, polaris_port_tool_10, number))
        return false;
    if (number >= 0 && number <= polaris_port_tool_10)
        resource->write_no_changeprocs(static_cast<polaris_port_t>(number));
    return true;
}

} // namespace

bool parse_polaris_port(const wxString& value)
{
    return parse_tool_port(value, "RES_POLARIS_PORT", res->polaris_port);
}

bool write_out_polaris_port(wxOutputStream& out)
{
    return write_integer_line(out, "RES_POLARIS_PORT", res->polaris_port->current_value());
}

bool parse_polaris_pointer(const wxString& value)
{
    return parse_tool_port(value, "RES_POLARIS_POINTER", res->polaris_pointer);
}

bool write_out_polaris_pointer(wxOutputStream& out)
{
    return write_integer_line(out, "RES_POLARIS_POINTER", res->polaris_pointer->current_value());
}

bool parse_pos_detect(const wxString& value)
{
    // The keyword is tried first, then a plain number: "LASER" and "5" both give 5, while "9" is
    // past the last entry, 8, and falls back to automatic detection with a warning.
    const wxString word = line_tokens(value).next();
    int kind = keyword_index(position_keywords, word, -1);
    long number = 0;
    // A number names a kind only within the keyword table: it indexes the detection choices.
    if (kind < 0 && parse_int32_token(word, number) && number >= 0 && number < long(position_keywords.size()))
        kind = static_cast<int>(number);
    if (kind < 0) {
        wxLogWarning("No position source found to match template `%s'.\nReverting to auto-detection.", word);
        kind = pos_detect_auto;
    }
    res->pos_detect->write_no_changeprocs(static_cast<pos_detect_t>(kind));
    return true;
}

bool write_out_pos_detect(wxOutputStream& out)
{
    const std::int32_t kind = res->pos_detect->current_value();
    wxString line = "RES_POS_DETECT ";
    if (kind >= 0 && std::size_t(kind) < position_keywords.size())
        line << position_keywords[kind];
    return write_checked_line(out, line, "Error writing out RES_POS_DETECT lines to ascii data file.");
}

// Turns a keyword into its mode number: "PHASE" is at position 1 and gives 2, and an unknown word
// gives -1 + 1 = 0, which callers can test for.
int rf_display_of_keyword(const wxString& word)
{
    return keyword_index(rf_display_keywords, word, -1) + 1;
}

bool parse_rf_display(const wxString& value)
{
    // Lifts the 0 of an unknown or missing keyword to 1, the BSCAN mode, so the line is accepted
    // either way.
    res->rf_display->write_no_changeprocs(std::max(rf_display_of_keyword(line_tokens(value).next()), 1));
    return true;
}

bool write_out_rf_display(wxOutputStream& out)
{
    const std::int32_t mode = res->rf_display->current_value();
    // The range test guards the table index; a mode outside 1 to 3 is written as BSCAN, matching
    // what the parser falls back to.
    const char* keyword = (mode >= 1 && mode <= 3) ? rf_display_keywords[mode - 1] : rf_display_keywords[0];
    return write_checked_line(out, wxString("RES_RF_DISPLAY ") + keyword,
                              "Error writing out RES_RF_DISPLAY lines to ascii data file.");
}
