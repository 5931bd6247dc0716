#pragma once
// The Mark and Erase tools' work on landmarks and fit-model target points in the review view:
// placing, dragging and erasing landmarks (in world coordinates with a pose, in the frame
// without one), adding target points, and gathering target points to remove them together.
#include "views/review_gestures.h"

class review_state;
class review_window_port;
struct fit_model;

// Whether two records are the same landmark as it was pressed: position, name and type.
bool same_landmark(const landmark& a, const landmark& b);
// Raises FIDUCIAL after a change to a fiducial, LANDMARK after one to any other landmark.
void announce_landmark_change(const landmark& mark);

class review_landmark_tools {
public:
    review_landmark_tools(review_state& state, review_window_port& port);

    // A Mark press (not a leave) at an image point, with the pick tolerance in image pixels.
    void mark_press(const image_point& point, double tolerance);
    // The landmark drag's events: a drag moves it on screen, the end writes it.
    void drag_step(const image_point& point);
    void end_drag(const image_point& point);
    // An Erase press: true when it belonged to landmarks or target points, false when it goes
    // on to the contours.
    bool erase_press(const image_point& point, double tolerance);
    // The target selection's events: a moved drag gathers more, the end removes them.
    void gather_step(const image_point& point, double tolerance);
    void end_gathering();

private:
    // The first landmark of the list on the shown frame within the tolerance; -1 none.
    long landmark_hit(const image_point& point, double tolerance) const;
    // Target points on the shown frame within the tolerance, in index order.
    std::vector<std::int32_t> targets_hit(const fit_model& model, const image_point& point, double tolerance) const;
    // The position a landmark takes at an image point: world with a pose, in-frame without
    // (and always for an in-frame landmark).
    void store_position(landmark& mark, const image_point& point) const;

    review_state& state;
    review_window_port& port;
};
