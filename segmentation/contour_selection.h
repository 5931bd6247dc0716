#pragma once
// The Erase tool's contour gestures in the review view, without a window: an unmoved click
// erases a vertex; a drag gathers the contours it touches, shows their concavities and on
// release offers the group operations (delete, delete those inside, remove concavities,
// re-assign to another object). Gathered contours are held by (object, frame, index).
#include "views/review_mouse.h"

#include <wx/arrstr.h>

#include <functional>

class review_state;

struct contour_selection_hooks {
    // The modal group question over the choices; the chosen line, or -1 for Cancel.
    std::function<int(const wxArrayString&)> choose;
    std::function<void()> refresh;
};

class contour_selection {
public:
    explicit contour_selection(review_state& state);

    contour_selection_hooks hooks;

    // An Erase press that no landmark or target point took.
    void press(const image_point& point, bool leave, double tolerance);
    // Every event while gathering.
    void selection_event(const mouse_input& event, const image_point& point, bool leave, double tolerance);

private:
    struct held_contour {
        int object = -1;
        std::int32_t frame = -1;
        std::size_t index = 0;
        bool operator==(const held_contour&) const = default;
    };

    void gather(const image_point& point, double tolerance);
    bool erase_vertex(const image_point& point, double tolerance);
    bool group_operation();
    bool delete_selected();
    bool delete_inside(const held_contour& outer);
    bool remove_concavities();
    bool reassign_to(int object);
    void mark_changed(int object);
    void clean_up();
    void end();
    void publish();
    contour* resolve(const held_contour& held) const;

    review_state& state;
    std::vector<held_contour> selected;
    std::vector<int> changed_objects;
    bool single_click_erase = false;
    bool group_dialog_shown = false;
};
