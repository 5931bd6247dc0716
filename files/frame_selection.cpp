/*
 * Turns typed frame ranges into a selection of one byte per frame, and a selection into a count or
 * a list of indices. The text is split into items, each item into up to three optional numbers,
 * and the numbers that are present decide whether a frame, a range or a stepped range is marked.
 * Items only ever set bytes to 1, so their order and overlaps do not matter.
 */
#include "files/frame_selection.h"

#include <wx/tokenzr.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// A whole decimal number with an optional "+"; too large a number stands for the largest
// value, which every frame range clips to the buffer anyway.
std::optional<long> field_value(const wxString& field)
{
    wxString digits = field;
    if (digits.StartsWith("+"))
        digits.Remove(0, 1);
    if (digits.empty())
        return std::nullopt;
    long value = 0;
    for (const wxUniChar c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = static_cast<int>(c.GetValue() - '0');
        // Tests before multiplying, so the sum cannot overflow. With a largest value of
        // 2147483647, the last digit of 2147483648 meets 214748364 > 214748363 and the value is
        // capped; further digits keep it there.
        if (value > (std::numeric_limits<long>::max() - digit) / 10)
            value = std::numeric_limits<long>::max();
        else
            value = value * 10 + digit;
    }
    return value;
}

// The first three fields of an item; later ones do not count.
std::vector<std::optional<long>> item_fields(const wxString& item)
{
    std::vector<std::optional<long>> fields;
    // Empty fields are kept so that positions hold: "-5" has an empty first field and is ignored,
    // not read as frame 5.
    wxStringTokenizer parts(item, "-:", wxTOKEN_RET_EMPTY_ALL);
    while (parts.HasMoreTokens() && fields.size() < 3)
        fields.push_back(field_value(parts.GetNextToken()));
    fields.resize(3);
    return fields;
}

void keep_stepped_range(frame_selection& selection, long first, long step, long last)
{
    // An empty selection makes `last` -1, so the loop does not run.
    last = std::min<long>(last, static_cast<long>(selection.size()) - 1);
    for (long frame = first; frame <= last; frame += step) {
        selection[static_cast<std::size_t>(frame)] = 1;
        // Leaves before `frame += step` could overflow with a huge step. For 0:2:5, frames 0, 2
        // and 4 are set, then 2 > 5 - 4 ends the loop.
        if (step > last - frame)
            break;
    }
}

void apply_item(frame_selection& selection, const wxString& item)
{
    const auto fields = item_fields(item);
    const auto& first = fields[0];
    const auto& second = fields[1];
    const auto& third = fields[2];
    if (!first)
        return;
    if (!second) {
        if (*first < static_cast<long>(selection.size()))
            selection[static_cast<std::size_t>(*first)] = 1;
        return;
    }
    if (!third) {
        keep_stepped_range(selection, *first, 1, *second);
        return;
    }
    // A step of 0 would never advance the loop, hence the minimum of 1.
    keep_stepped_range(selection, *first, std::max<long>(*second, 1), *third);
}

} // namespace

frame_selection parse_frame_ranges(const wxString& text, long frame_count)
{
    frame_selection selection(static_cast<std::size_t>(std::max<long>(frame_count, 0)), 0);
    wxStringTokenizer items(text, " \t\r\n,;", wxTOKEN_STRTOK);
    while (items.HasMoreTokens())
        apply_item(selection, items.GetNextToken());
    return selection;
}

long kept_frame_count(const frame_selection& selection)
{
    // Counts bytes equal to 1, whereas kept_frame_indices takes any non-zero byte; the two agree
    // as long as selections hold just 0 and 1.
    return static_cast<long>(std::count(selection.begin(), selection.end(), std::uint8_t{1}));
}

std::vector<std::int32_t> kept_frame_indices(const frame_selection& selection)
{
    std::vector<std::int32_t> indices;
    for (std::size_t i = 0; i < selection.size(); ++i) {
        if (selection[i])
            indices.push_back(static_cast<std::int32_t>(i));
    }
    return indices;
}
