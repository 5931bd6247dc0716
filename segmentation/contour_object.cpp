/*
 * Files contours under objects and frames and gives the objects their default names and colours.
 * The entries of an object stay sorted by frame because add_contour inserts each new one at its
 * place. Adding or removing a contour resets the entry's area to -1.0, so that a stale measurement
 * is not taken for a current one.
 */
#include "segmentation/contour_object.h"

#include <algorithm>

void frame_contours::clear()
{
    contours.clear();
    frame = -1;
    area = -1.0;
}

double contour_length(const frame_contours& entry, double s)
{
    // -1.0 tells an entry without contours from one whose contours have length 0.
    if (entry.contours.empty())
        return -1.0;
    double total = 0;
    for (const contour& c : entry.contours)
        total += c.length(s);
    return total;
}

frame_contours& contour_object::add_contour(std::int32_t frame, const contour& outline)
{
    // Finds the entry or its insertion point: with frames 2, 5 and 9, frame 5 is reused and frame
    // 7 goes before 9.
    auto entry = std::find_if(frames.begin(), frames.end(), [frame](const frame_contours& e) { return e.frame >= frame; });
    if (entry == frames.end() || entry->frame != frame) {
        frame_contours fresh;
        fresh.frame = frame;
        entry = frames.insert(entry, std::move(fresh));
    }
    entry->contours.push_back(outline);
    entry->area = -1.0;
    return *entry;
}

void contour_object::remove_last_contour(std::int32_t frame)
{
    const auto entry =
        std::find_if(frames.begin(), frames.end(), [frame](const frame_contours& e) { return e.frame == frame; });
    if (entry == frames.end())
        return;
    if (!entry->contours.empty())
        entry->contours.pop_back();
    entry->area = -1.0;
    if (entry->contours.empty())
        frames.erase(entry);
}

void contour_object::clear()
{
    cap = true;
    opacity = 1.0;
    volume = 0;
    for (frame_contours& entry : frames)
        entry.clear();
    frames.clear();
    frames.shrink_to_fit();
}

const wxString& default_object_name(int object)
{
    static const std::vector<wxString> names = [] {
        std::vector<wxString> formatted;
        formatted.reserve(shape_model_object);
        for (int i = 0; i < shape_model_object; ++i)
            formatted.push_back(wxString::Format("Object %i", i));
        return formatted;
    }();
    // at throws for 200 and above, and for negative numbers, which convert to huge indices.
    return names.at(static_cast<std::size_t>(object));
}

void init_object_list(contour_object* objects)
{
    if (!objects)
        return;
    static constexpr double hues[6][3] = {{1.0, 1.0, 0.2}, {0.2, 1.0, 0.0}, {0.1, 0.7, 1.0},
                                          {0.4, 0.3, 1.0}, {0.9, 0.1, 0.2}, {1.0, 0.5, 0.0}};
    static constexpr double brightness[5][2] = {{1.0, 0.0}, {0.4, 0.6}, {0.7, 0.0}, {0.7, 0.3}, {0.4, 0.0}};
    for (int i = 0; i < shape_model_object; ++i) {
        const double* hue = hues[i % 6];
        const double* pair = brightness[(i / 6) % 5];
        // Scale times hue plus offset, fraction cut off: object 12 takes hue 0 and pair 2, giving
        // 178, 178, 35. Colours repeat after 30 objects.
        const auto channel = [&](int c) { return static_cast<std::uint8_t>((pair[0] * hue[c] + pair[1]) * 255); };
        objects[i].name = default_object_name(i);
        objects[i].colour = object_colour{channel(0), channel(1), channel(2), 255};
    }
}
