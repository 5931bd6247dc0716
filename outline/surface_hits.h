#pragma once
// Picking the object surfaces along the line of sight under the mouse: every crossing of the
// visible surfaces ordered from the front, with the object each belongs to, and the nearest
// crossing of one line. A surface is visible when its object has one and an opacity above 0.
#include "resources/point3.h"
#include "segmentation/curve_set.h"

#include <wx/string.h>

#include <functional>
#include <optional>
#include <vector>

struct surface_hit {
    double depth = 0;  // mm from the near point
    point3 point;      // world cm
    point3 normal;     // unit
    wxString text;     // read-out
    int object = -1;
};

struct nearest_surface {
    int object = -1;
    curve_vertex vertex;
    double distance = 0;  // mm
};

// Objects below CURRENT_MAX_OBJECTS whose surface can be picked.
bool surface_visible(int object);

// Every crossing of segment near-far with a visible surface, nearest first; a crossing within
// 1e-10 mm of the depth before it is dropped. The segment starts `lead` cm in front of near:
// the depth buffer's point may lie just behind the surface drawn there, which must still count.
// Depths stay measured from near.
std::vector<surface_hit> surface_hits_under(const point3& near, const point3& far, double lead = 0);

// The crossing of the line through near and far nearest to near, over the visible surfaces
// that `also` accepts; a tie keeps the lower object.
std::optional<nearest_surface> nearest_surface_under(const point3& near, const point3& far,
                                                     const std::function<bool(int)>& also = {});

// Steps through coincident hits: a press with a modifier key held takes the next one deeper,
// any other press starts again at the front.
class hit_cycle {
public:
    void press(bool modifier_held) { count = modifier_held ? count + 1 : 0; }
    template <typename T>
    const T& pick(const std::vector<T>& hits) const
    {
        return hits[static_cast<std::size_t>(count) % hits.size()];
    }
    int value() const { return count; }

private:
    int count = 0;
};
