/*
 * Checks whether a frame selection keeps the same pattern in the volumes it touches, and derives
 * from that the volume size of the exported data. check_volume_selection does the comparison,
 * exported_frames_per_volume turns its result into a size, and partial_volumes_question words the
 * warning with example ranges.
 */
#include "files/volume_selection.h"

#include <algorithm>

namespace {

bool keeps_any(frame_selection::const_iterator begin, frame_selection::const_iterator end)
{
    return std::find(begin, end, std::uint8_t{1}) != end;
}

wxString volume_ranges_sentence(long whole_volumes, long v)
{
    if (whole_volumes <= 1)
        return wxString::Format("Complete volume range is %d-%li.\n\n", 0, v - 1);
    if (whole_volumes == 2)
        return wxString::Format("Complete volume ranges are %d-%li and %li-%li.\n\n", 0, v - 1, v, 2 * v - 1);
    return wxString::Format("Complete volume ranges are %d-%li, %li-%li, ...\n\n", 0, v - 1, v, 2 * v - 1);
}

} // namespace

volume_selection check_volume_selection(const frame_selection& selection, long frames_per_volume)
{
    volume_selection check;
    if (frames_per_volume < 2)
        return check;
    const auto v = static_cast<std::size_t>(frames_per_volume);
    const std::size_t whole_volumes = selection.size() / v;
    // The end iterator stands for "no reference yet"; a whole volume has at least 2 frames, so its
    // begin cannot equal it.
    auto reference = selection.end();
    for (std::size_t w = 0; w < whole_volumes; ++w) {
        const auto begin = selection.begin() + static_cast<std::ptrdiff_t>(w * v);
        const auto end = begin + static_cast<std::ptrdiff_t>(v);
        if (!keeps_any(begin, end))
            continue;
        // Positions count, not just totals: with 3 frames per volume, 000 011 011 is consistent
        // with 2 kept, while 000 011 110 is not.
        if (reference == selection.end()) {
            reference = begin;
            check.reference_kept = static_cast<long>(std::count(begin, end, std::uint8_t{1}));
        } else if (!std::equal(begin, end, reference)) {
            check.consistent = false;
            break;
        }
    }
    return check;
}

long exported_frames_per_volume(const volume_selection& check)
{
    return check.consistent && check.reference_kept > 0 ? check.reference_kept : 1;
}

wxString partial_volumes_question(long frames, long frames_per_volume)
{
    // A size of 0 or less gives no whole volumes instead of a division by zero.
    const long whole_volumes = frames_per_volume > 0 ? frames / frames_per_volume : 0;
    return "Warning: the specified range of frames in inconsistent over volumes.\n"
           "The data will be saved without volume information.\n"
           + volume_ranges_sentence(whole_volumes, frames_per_volume) + "Select OK to continue with partial volumes";
}
