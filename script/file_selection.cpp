/*
 * Turns a selection text into one mark per listed file. The marks of good items add up, while an
 * item without a leading number marks every file and makes the result invalid until the next good
 * item clears the marks and starts afresh.
 */
#include "script/file_selection.h"

#include <wx/arrstr.h>

#include <algorithm>
#include <optional>

namespace {

std::optional<long long> whole_number(const wxString& text)
{
    // At most 18 digits keep the value below 10^18, so neither the sum below nor a later step can
    // overflow.
    if (text.empty() || text.length() > 18)
        return std::nullopt;
    long long value = 0;
    for (const wxUniChar c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c.GetValue() - '0');
    }
    return value;
}

void mark_item(const std::vector<long long>& numbers, std::vector<bool>& marks)
{
    const long long count = static_cast<long long>(marks.size());
    const long long first = std::max(1LL, numbers[0]);
    if (numbers.size() == 1) {
        if (numbers[0] >= 1 && numbers[0] <= count)
            marks[numbers[0] - 1] = true;
        return;
    }
    // Three numbers are start, step and end: "2-3-9" with ten files marks 2, 5 and 8. A step of 0
    // is raised to 1, or the loop would never end.
    const long long step = numbers.size() == 3 ? std::max(1LL, numbers[1]) : 1;
    const long long last = std::min(count, numbers.size() == 3 ? numbers[2] : numbers[1]);
    for (long long i = first; i <= last; i += step)
        marks[i - 1] = true;
}

}  // namespace

file_selection select_files(const wxString& selection, int file_count)
{
    file_selection result;
    result.marks.assign(static_cast<std::size_t>(std::max(0, file_count)), false);
    wxString separated = selection;
    separated.Replace(";", ",");
    const wxArrayString items = wxSplit(separated, ',', '\0');
    for (const wxString& item : items) {
        wxString pieces = item;
        pieces.Replace(":", "-");
        const wxArrayString parts = wxSplit(pieces, '-', '\0');
        std::vector<long long> numbers;
        // Reading stops at the first piece that is no number, so "4-x" selects file 4 alone.
        for (std::size_t i = 0; i < parts.size() && numbers.size() < 3; ++i) {
            const std::optional<long long> n = whole_number(parts[i]);
            if (!n)
                break;
            numbers.push_back(*n);
        }
        if (numbers.empty()) {
            std::fill(result.marks.begin(), result.marks.end(), true);
            result.valid = false;
            result.bad_items.push_back(item);
            continue;
        }
        // In "2,x,3" the "x" marks all files, then "3" clears them, so only 3 stays marked.
        if (!result.valid)
            std::fill(result.marks.begin(), result.marks.end(), false);
        result.valid = true;
        mark_item(numbers, result.marks);
    }
    return result;
}
