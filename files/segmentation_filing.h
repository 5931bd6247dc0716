#pragma once
// The filing operations the segmentation lines need of the plain segmentation records:
// contours filed by frame, the default object list, and the landmark list's look-ups.
#include <array>
#include <cstdint>
#include <optional>

#include <wx/string.h>

#include "reslice/multi_sweeps.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"

// The Draw page's objects: records 0 .. user_object_count - 1 of RES_OBJECT.
inline constexpr int user_object_count = shape_model_object;

namespace segmentation_filing {

// Files a copy of the contour under the frame: appended to that frame's entry, or in a new
// entry inserted in frame order. Returns the entry, whose last contour is the copy.
frame_contours& add_contour(contour_object& object, std::int32_t frame, const contour& outline);

// Removes the last contour of the frame's entry, and the entry itself when that leaves it empty.
void remove_last_contour(contour_object& object, std::int32_t frame);

// Names objects 0 .. 199 "Object %i" and gives each its default colour; nothing for none.
void init_object_list(contour_object* objects);

// Landmark types.
inline constexpr std::int32_t landmark_3d = 0;
inline constexpr std::int32_t landmark_fiducial = 1;
inline constexpr std::int32_t landmark_in_frame = 2;
inline constexpr std::int32_t landmark_surface = 3;
inline constexpr std::int32_t landmark_spine = 4;

// A vertebra label, a blank and a vertebra part ("L4 Spinous Process"), or "Spine " and a
// side ("Spine Left Lower").
bool is_spine_label(const wxString& name);

// Appends a landmark; nothing for surface and spine types; a 3-D landmark named with a
// spine label becomes a spine landmark.
void add(landmarks& list, const std::array<double, 3>& position, const wxString& name, std::int32_t type);
void add_surface(landmarks& list, const std::array<double, 3>& position, const std::array<double, 3>& normal,
                 std::int32_t surface, const wxString& name);
// The first landmark whose name, or for a surface landmark whose "%i:%s" label, equals the label.
landmark* find_by_label(landmarks& list, const wxString& label);
landmark* find_surface_landmark(landmarks& list, const wxString& name, std::int32_t surface);
// Removes every landmark that is not a fiducial.
void remove_data_landmarks(landmarks& list);

} // namespace segmentation_filing
