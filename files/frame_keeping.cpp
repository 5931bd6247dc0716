/*
 * Reduces per-frame data to the frames a selection marks and renumbers what is left from 0. The
 * buffer's lists go by position, contours by the frame number each entry carries, and sweeps by
 * the last frame each one ends on. All of them must be given the same selection, or their numbers
 * no longer refer to the same frames.
 */
#include "files/frame_keeping.h"

#include <wx/log.h>

#include <algorithm>

#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "segmentation/contour_object.h"

namespace {

template <typename T>
void keep_selected(std::vector<T>& entries, const frame_selection& selection)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (selection[i])
            entries[kept++] = std::move(entries[i]);
    }
    entries.resize(kept);
}

long kept_between(const frame_selection& selection, long first, long last)
{
    first = std::max<long>(first, 0);
    last = std::min<long>(last, static_cast<long>(selection.size()) - 1);
    if (last < first)
        return 0;
    return static_cast<long>(std::count(selection.begin() + first, selection.begin() + last + 1, std::uint8_t{1}));
}

} // namespace

bool keep_frames(dynabuf& buffer, const frame_selection& selection)
{
    // A list shorter than the selection is accepted; a longer one would read past the selection's
    // end. All three are tested before the first is changed.
    if (buffer.images.size() > selection.size() || buffer.positions.size() > selection.size()
        || buffer.timestamps.size() > selection.size()) {
        wxLogError("The frame selection covers %zu frames but the frame buffer holds more.", selection.size());
        return false;
    }
    keep_selected(buffer.images, selection);
    keep_selected(buffer.positions, selection);
    keep_selected(buffer.timestamps, selection);
    return true;
}

void keep_frames(contour_object& object, const frame_selection& selection, std::int32_t frame_count)
{
    const std::int32_t count = std::min<std::int32_t>(frame_count, static_cast<std::int32_t>(selection.size()));
    // Old numbers are visited in increasing order and new <= old, so a renumbered entry is
    // never found again under a number still to be visited.
    std::int32_t next = 0;
    auto& entries = object.frames;
    for (std::int32_t old = 0; old < count; ++old) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [old](const frame_contours& e) { return e.frame == old; });
        if (selection[static_cast<std::size_t>(old)]) {
            if (entry != entries.end())
                entry->frame = next;
            // Counted for a kept frame without contours too, since the numbers follow the frames:
            // with 0, 2 and 3 kept, frame 3 becomes 2 even if frame 2 has no entry.
            ++next;
        } else if (entry != entries.end()) {
            entries.erase(entry);
        }
    }
}

void keep_sweep_frames(multi_sweeps& sweeps, const frame_selection& selection)
{
    long previous_end = -1;   // last old frame of the sweeps visited
    long previous_new = -1;   // new number of the last kept frame up to there
    std::vector<sweep_record> kept;
    // With sweeps ending at 1, 3 and 5 and frames 0, 4 and 5 kept, the first now ends at 0, the
    // second keeps nothing and is dropped, and the third ends at 2.
    for (sweep_record& sweep : sweeps.sweeps) {
        const long end = sweep.last_frame;
        const long last_new = previous_new + kept_between(selection, previous_end + 1, end);
        if (last_new > previous_new) {
            sweep.last_frame = static_cast<std::int32_t>(last_new);
            kept.push_back(std::move(sweep));
        }
        // An end before the previous one does not move the mark back, so no frame is counted
        // twice.
        if (end >= previous_end + 1)
            previous_end = end;
        previous_new = last_new;
    }
    sweeps.sweeps = std::move(kept);
}
