#pragma once
// The Draw tool's contour gestures in the review view, without a window: freehand outlines,
// click-by-click polygons (tracing along an existing contour), circles from two clicks,
// dragging vertices with a trail of dropped vertices, closing, splitting and merging. The
// same drawing gestures outline a mask region for the Select tool. Contours being edited are
// held by (object, frame, index) and looked up again after every change, so that entries
// growing under them never leave a stale address behind.
#include "segmentation/grassfire.h"
#include "views/review_mouse.h"

#include <wx/string.h>

#include <functional>
#include <optional>

class review_state;

struct contour_editor_hooks {
    // A modal Yes/No question (caption, text): true for Yes.
    std::function<bool(const wxString&, const wxString&)> ask_yes_no;
    // Masks the recorded data by the region in the gestures (mask contours or working contour).
    std::function<void()> mask_region;
    // Clips a new or edited contour to the shown frame's sweep cell; unset: nothing clipped.
    std::function<void(contour&)> clip_to_sweep;
    std::function<void()> refresh;
    // Segments the volume from a seed in the frame (frame, x, y, gap jump, simplification),
    // writing the current object's contours itself; unset: no volume segmentation.
    std::function<void(std::int32_t, int, int, int, double, const pixel_class_table&)> segment_volume;
};

class contour_editor {
public:
    explicit contour_editor(review_state& state);

    contour_editor_hooks hooks;

    // A Draw press, or a Select press on recorded data (the gestures' mask mode set).
    void press(const mouse_input& event, const image_point& point, bool leave, double tolerance);
    // Every event while drawing freehand or dragging a vertex.
    void drawing_event(const mouse_input& event, const image_point& point, bool leave, double tolerance);

private:
    // Where a contour of RES_OBJECT lives.
    struct held_contour {
        int object = -1;
        std::int32_t frame = -1;
        std::size_t index = 0;
    };

    contour* resolve(const held_contour& held) const;
    contour* working();
    // Points the gestures' contour pointers at the contours now held, for the paint.
    void publish();
    void grab_or_start(const image_point& point, double tolerance);
    void polygon_click(const image_point& point, double tolerance);
    void finish_polygon();
    void start_tracing(const image_point& point, double tolerance);
    void continue_tracing(const image_point& point, double tolerance);
    void drop_vertex(const image_point& point);
    void end_freehand(double tolerance);
    // Whether a click segments the shown frame: an 8-bit recorded image under the binary map.
    bool segmentation_shown() const;
    void segmentation_click(const image_point& point);
    void end_vertex_drag(const image_point& point, double tolerance);
    bool split_at_dragged(contour& outline, std::size_t a, double tolerance);
    bool merge_at_dragged(std::size_t a, const image_point& point, double tolerance);
    void clip(contour& outline) const;
    // Adds the contour to the current object in the current frame, drops the object's surface
    // and raises CONT; false (nothing kept) below 3 vertices.
    bool keep(const contour& outline);
    void finish_mask(contour& outline);
    void refresh() const;

    review_state& state;
    std::optional<contour> fresh;  // a contour being drawn, not yet any object's
    held_contour grabbed;          // the dragged contour, or the contour traced along
};

// The 32-vertex circle round `centre` through `rim`.
contour circle_contour(point2 centre, point2 rim);
// Which side of a dragged vertex dropped vertices go: -1 before it when the edge before is
// the straighter one, else +1.
int straighter_side(const contour& outline, std::size_t vertex);
// Merges contour p into q at q's vertex j, p's vertex i taking q[j]'s place, in the
// orientation whose joining quadrilateral is larger; q gets every vertex of p.
void merge_contours(const contour& p, std::size_t i, contour& q, std::size_t j);

// The pixel classes the colour map's threshold mode paints, from its settings.
pixel_class_table colour_map_pixel_classes();
