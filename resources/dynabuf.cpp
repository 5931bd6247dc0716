/*
 * Stores frames as three parallel arrays and checks each lookup against the size of the one array
 * it reads. Entries are appended to one array at a time, so the caller must push them in step for
 * an index to mean the same frame in each. erase_frames turns its two numbers into a full clear, a
 * tail cut or a middle cut and applies that to the arrays separately.
 */
#include "resources/dynabuf.h"

#include <wx/log.h>

#include <algorithm>

dynabuf* frame_buffer = nullptr;

namespace {

template <class T>
bool index_is_valid(const std::vector<T>& entries, std::int32_t index)
{
    // The sign is tested first, since a negative index cast to size_t would become a huge number.
    return index >= 0 && static_cast<std::size_t>(index) < entries.size();
}

template <class T>
void keep_first(std::vector<T>& entries, std::size_t count)
{
    if (entries.size() > count) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(count), entries.end());
    }
}

// A range ending exactly at the end of the array cuts its tail; one reaching beyond the end
// names frames that do not exist and removes nothing.
template <class T>
void erase_range(std::vector<T>& entries, std::size_t first, std::size_t last)
{
    // Testing last is enough, because erase_frames calls this only with first < last.
    if (last <= entries.size()) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(first),
                      entries.begin() + static_cast<std::ptrdiff_t>(last));
    }
}

} // namespace

dynabuf::dynabuf()
{
    images.reserve(reserved_frames);
    positions.reserve(reserved_frames);
    timestamps.reserve(reserved_frames);
}

image_handle dynabuf::imagecp(std::int32_t index) const
{
    if (!index_is_valid(images, index)) {
        wxLogDebug("dynabuf::imagecp(long index), index %d out of range.", index);
        return {};
    }
    return images[static_cast<std::size_t>(index)];
}

pose_handle dynabuf::positioncp(std::int32_t index) const
{
    if (!index_is_valid(positions, index)) {
        wxLogDebug("dynabuf::positioncp(long index), index %d out of range.", index);
        return {};
    }
    return positions[static_cast<std::size_t>(index)];
}

std::uint64_t dynabuf::timestamp(std::int32_t index) const
{
    if (!index_is_valid(timestamps, index)) {
        wxLogDebug("dynabuf::timestamp(long index), index %d out of range.", index);
        return 0;
    }
    return timestamps[static_cast<std::size_t>(index)];
}

void dynabuf::push_image(const image_handle& image)
{
    images.push_back(image);
}

void dynabuf::push_position(const pose_handle& pose)
{
    positions.push_back(pose);
}

void dynabuf::push_timestamp(std::uint64_t stamp)
{
    timestamps.push_back(stamp);
}

void dynabuf::erase_frames(std::int32_t first, std::int32_t last)
{
    if (first < 0) {
        return;
    }
    if (first == 0 && last == 0) {
        images.clear();
        positions.clear();
        timestamps.clear();
        return;
    }
    const auto from = static_cast<std::size_t>(first);
    // Here a last of 0 means the end of the data, so this case must come before the last <= first
    // test, which would reject it.
    if (last == 0) {
        keep_first(images, from);
        keep_first(positions, from);
        keep_first(timestamps, from);
        return;
    }
    // This also stops a negative last before it is cast to an unsigned size.
    if (last <= first) {
        return;
    }
    // With 10 images and no positions, (2, 5) removes images 2, 3 and 4 and leaves the empty
    // positions array as it is, since 5 exceeds its size.
    const auto to = static_cast<std::size_t>(last);
    erase_range(images, from, to);
    erase_range(positions, from, to);
    erase_range(timestamps, from, to);
}
