#include "files/segmentation_filing.h"

#include <algorithm>

#include "resources/shared_constants.h"

namespace segmentation_filing {

frame_contours& add_contour(contour_object& object, std::int32_t frame, const contour& outline)
{
    auto entry = std::find_if(object.frames.begin(), object.frames.end(),
                              [frame](const frame_contours& e) { return e.frame >= frame; });
    if (entry == object.frames.end() || entry->frame != frame) {
        frame_contours fresh;
        fresh.frame = frame;
        entry = object.frames.insert(entry, std::move(fresh));
    }
    entry->contours.push_back(outline);
    return *entry;
}

void remove_last_contour(contour_object& object, std::int32_t frame)
{
    const auto entry = std::find_if(object.frames.begin(), object.frames.end(),
                                    [frame](const frame_contours& e) { return e.frame == frame; });
    if (entry == object.frames.end())
        return;
    if (!entry->contours.empty())
        entry->contours.pop_back();
    if (entry->contours.empty())
        object.frames.erase(entry);
}

void init_object_list(contour_object* objects)
{
    if (!objects)
        return;
    static constexpr double hues[6][3] = {{1.0, 1.0, 0.2}, {0.2, 1.0, 0.0}, {0.1, 0.7, 1.0},
                                          {0.4, 0.3, 1.0}, {0.9, 0.1, 0.2}, {1.0, 0.5, 0.0}};
    static constexpr double brightness[5][2] = {{1.0, 0.0}, {0.4, 0.6}, {0.7, 0.0}, {0.7, 0.3}, {0.4, 0.0}};
    for (int i = 0; i < user_object_count; ++i) {
        const double* hue = hues[i % 6];
        const double* pair = brightness[(i / 6) % 5];
        const auto channel = [&](int c) { return static_cast<std::uint8_t>((pair[0] * hue[c] + pair[1]) * 255); };
        objects[i].name = wxString::Format("Object %i", i);
        objects[i].colour = object_colour{channel(0), channel(1), channel(2), 255};
    }
}

bool is_spine_label(const wxString& name)
{
    for (const wchar_t* side : spine_side_names)
        if (name == wxString("Spine ") + side)
            return true;
    for (const wchar_t* vertebra : vertebra_labels)
        for (const wchar_t* part : spine_landmark_names)
            if (name == wxString(vertebra) + " " + part)
                return true;
    return false;
}

void add(landmarks& list, const std::array<double, 3>& position, const wxString& name, std::int32_t type)
{
    if (type == landmark_surface || type == landmark_spine)
        return;
    landmark entry;
    entry.position = position;
    entry.name = name;
    entry.type = (type == landmark_3d && is_spine_label(name)) ? landmark_spine : type;
    list.entries.push_back(entry);
}

void add_surface(landmarks& list, const std::array<double, 3>& position, const std::array<double, 3>& normal,
                 std::int32_t surface, const wxString& name)
{
    landmark entry;
    entry.position = position;
    entry.surface_point = normal;
    entry.surface = surface;
    entry.name = name;
    entry.type = landmark_surface;
    list.entries.push_back(entry);
}

landmark* find_by_label(landmarks& list, const wxString& label)
{
    for (landmark& entry : list.entries) {
        if (entry.name == label)
            return &entry;
        if (entry.type == landmark_surface && wxString::Format("%i:%s", entry.surface, entry.name) == label)
            return &entry;
    }
    return nullptr;
}

landmark* find_surface_landmark(landmarks& list, const wxString& name, std::int32_t surface)
{
    for (landmark& entry : list.entries)
        if (entry.type == landmark_surface && entry.surface == surface && entry.name == name)
            return &entry;
    return nullptr;
}

void remove_data_landmarks(landmarks& list)
{
    std::erase_if(list.entries, [](const landmark& entry) { return entry.type != landmark_fiducial; });
}

} // namespace segmentation_filing
