/*
 * Keeps landmarks and fiducials in one vector and gives them names, types and lookups. Free points
 * pass through append_classified, which may turn a 3D landmark into a spine landmark by its name,
 * while surface and spine landmarks are stored directly with their type. The lookups scan from the
 * front and hand back iterators into `entries`, so an append or erase can make an earlier result
 * invalid.
 */
#include "segmentation/landmarks.h"

#include <wx/log.h>

#include <algorithm>

#include "resources/shared_constants.h"

namespace {

// Compares the bare names of all types, so a surface landmark called "Landmark 1" also blocks that
// name for new_landmark.
bool name_taken(const std::vector<landmark>& entries, const wxString& name)
{
    return std::any_of(entries.begin(), entries.end(), [&](const landmark& e) { return e.name == name; });
}

// A negative vertebra makes `part` an index into the side names instead of the vertebra parts.
// Neither index is checked here, so callers must pass values in range.
wxString spine_name(std::int32_t part, std::int32_t vertebra)
{
    if (vertebra < 0)
        return wxString("Spine ") + spine_side_names[part];
    return wxString(vertebra_labels[vertebra]) + " " + spine_landmark_names[part];
}

bool is_white_space(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

wxString landmark::surface_label() const
{
    return wxString::Format("%i:%s", surface, name);
}

wxString landmark::label() const
{
    return type == landmark_surface ? surface_label() : name;
}

// Classifies before storing, so the stored entry already has its final type. The reference points
// into `entries` and holds until the next append or erase.
landmark& landmarks::append_classified(const point& position, const wxString& name, std::int32_t type)
{
    landmark entry;
    entry.position = position;
    entry.name = name;
    entry.type = type;
    classify_spine_name(entry);
    entries.push_back(entry);
    return entries.back();
}

// Surface and spine types are turned away because this call carries no surface index, part or
// vertebra. A spine landmark can still arise from type landmark_3d with a spine name.
void landmarks::add(const point& position, const wxString& name, std::int32_t type)
{
    if (type == landmark_surface || type == landmark_spine)
        return;
    append_classified(position, name, type);
}

void landmarks::add_surface(const point& position, const point& normal, std::int32_t surface, const wxString& name)
{
    landmark entry;
    entry.position = position;
    entry.normal = normal;
    entry.surface = surface;
    entry.name = name;
    entry.type = landmark_surface;
    entries.push_back(entry);
}

void landmarks::add_landmark(const point& position, std::int32_t type)
{
    new_landmark(position, type);
}

landmark& landmarks::new_landmark(const point& position, std::int32_t type)
{
    const wxString stem = type == landmark_fiducial ? "Fiducial %i" : "Landmark %i";
    wxString name;
    // Counts up from 1 to the first gap: with "Landmark 1" and "Landmark 3" present, the new one
    // becomes "Landmark 2".
    for (int n = 1;; ++n) {
        name = wxString::Format(stem, n);
        if (!name_taken(entries, name))
            break;
    }
    return append_classified(position, name, type);
}

void landmarks::add_surface_landmark(const point& position, const point& normal, std::int32_t surface)
{
    wxString name;
    position_t found;
    for (int n = 1;; ++n) {
        name = wxString::Format("Surface %i", n);
        // The search is limited to this surface, so surfaces 0 and 1 can each have a "Surface 1".
        // Their labels "0:Surface 1" and "1:Surface 1" keep them apart.
        if (!find_surface_landmark(name, surface, found))
            break;
    }
    add_surface(position, normal, surface, name);
}

void landmarks::set_spine_landmark(const point& position, std::int32_t part, std::int32_t vertebra)
{
    // The range check guards the table lookups in spine_name. Vertebra -1 passes, because it
    // selects the side names.
    if (part < 0 || part > 2 || vertebra < -1 || vertebra >= static_cast<std::int32_t>(vertebra_labels.size()))
        return;
    position_t found;
    if (find_spine_landmark(part, vertebra, found)) {
        // Only the position changes, so a pair of part and vertebra set again through here gets no
        // second entry.
        found->position = position;
        return;
    }
    landmark entry;
    entry.position = position;
    entry.name = spine_name(part, vertebra);
    entry.type = landmark_spine;
    entry.spine_part = part;
    entry.vertebra = vertebra;
    entries.push_back(entry);
}

bool landmarks::find_by_label(const wxString& label, position_t& found)
{
    found = std::find_if(entries.begin(), entries.end(), [&](const landmark& e) {
        // A surface landmark answers to its bare name as well as its label. With "Surface 1" on
        // two surfaces the bare name finds the one inserted first, so the full label is needed to
        // reach the other.
        return e.name == label || (e.type == landmark_surface && e.surface_label() == label);
    });
    return found != entries.end();
}

bool landmarks::find_surface_landmark(const wxString& name, std::int32_t surface, position_t& found)
{
    found = std::find_if(entries.begin(), entries.end(), [&](const landmark& e) {
        return e.type == landmark_surface && e.surface == surface && e.name == name;
    });
    return found != entries.end();
}

bool landmarks::find_spine_landmark(std::int32_t part, std::int32_t vertebra, position_t& found)
{
    found = std::find_if(entries.begin(), entries.end(), [&](const landmark& e) {
        return e.type == landmark_spine && e.spine_part == part && e.vertebra == vertebra;
    });
    return found != entries.end();
}

bool landmarks::nth_on_surface(std::size_t n, std::int32_t surface, position_t& found)
{
    std::size_t seen = 0;
    found = std::find_if(entries.begin(), entries.end(), [&](const landmark& e) {
        // `n` counts from zero. The counter comes last in the condition, so it advances just for
        // landmarks of this surface.
        return e.type == landmark_surface && e.surface == surface && seen++ == n;
    });
    return found != entries.end();
}

bool landmarks::check_name(const wxString& name, std::int32_t type) const
{
    const bool duplicate = std::any_of(entries.begin(), entries.end(), [&](const landmark& e) {
        // Every entry is compared, including one that is being renamed, so its present name counts
        // as a duplicate too.
        return (e.type == landmark_surface ? e.surface_label() : e.name) == name;
    });
    if (duplicate) {
        wxLogWarning("Landmark name must not be the same as another landmark name");
        return false;
    }
    // The test for an empty name guards name[0]; the empty name itself is refused in the next
    // step.
    if (!name.empty() && is_white_space(name[0])) {
        wxLogWarning("Landmark name must not begin with white space");
        return false;
    }
    if (name.empty()) {
        wxLogWarning("Landmark name must not be empty!");
        return false;
    }
    // Tested ahead of the type rules, so the reserved words are refused for fiducials and data
    // landmarks alike.
    if (name.StartsWith("Fiducial Isocentre")) {
        wxLogWarning("Landmarks starting with the words Fiducial Isocentre are reserved.");
        return false;
    }
    if (type == landmark_fiducial && !name.StartsWith("Fiducial")) {
        wxLogWarning("Fiducial landmark names must begin with the word Fiducial");
        return false;
    }
    if (type != landmark_fiducial && name.StartsWith("Fiducial")) {
        wxLogWarning("Data landmark names must not begin with the word Fiducial");
        return false;
    }
    return true;
}

void landmarks::classify_spine_name(landmark& entry)
{
    if (entry.type != landmark_3d && entry.type != landmark_spine)
        return;
    const wxString& name = entry.name;
    // The space after the label keeps a short label from matching a longer one that begins with
    // it. Text between the vertebra and the part is not looked at, and the first match in each
    // table wins.
    const auto vertebra = std::find_if(vertebra_labels.begin(), vertebra_labels.end(),
                                       [&](const wchar_t* label) { return name.StartsWith(wxString(label) + " "); });
    const auto part = std::find_if(spine_landmark_names.begin(), spine_landmark_names.end(),
                                   [&](const wchar_t* label) { return name.EndsWith(label); });
    if (vertebra != vertebra_labels.end() && part != spine_landmark_names.end()) {
        entry.type = landmark_spine;
        entry.vertebra = static_cast<std::int32_t>(vertebra - vertebra_labels.begin());
        entry.spine_part = static_cast<std::int32_t>(part - spine_landmark_names.begin());
        return;
    }
    for (std::int32_t side = 0; side < static_cast<std::int32_t>(spine_side_names.size()); ++side) {
        // A reference landmark must match its spine name exactly, unlike the vertebra names above.
        if (name == spine_name(side, -1)) {
            entry.type = landmark_spine;
            entry.vertebra = -1;
            entry.spine_part = side;
            return;
        }
    }
    // A spine landmark whose name no longer fits falls back to a data landmark. Its vertebra and
    // part keep their old values, so they mean something only while the type is landmark_spine.
    entry.type = landmark_3d;
}

void landmarks::remove_data_landmarks()
{
    // Everything but fiducials goes, which includes 2D, surface and spine landmarks.
    std::erase_if(entries, [](const landmark& e) { return e.type != landmark_fiducial; });
}

void landmarks::remove_fiducials()
{
    std::erase_if(entries, [](const landmark& e) { return e.type == landmark_fiducial; });
}
