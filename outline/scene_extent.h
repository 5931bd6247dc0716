#pragma once
// The outline view's scene extent: a cloud of world points (cm) summarised by their sum, count
// and per-axis bounds, fitted to a centre of gravity and a scene diameter.
#include "resources/mtx.h"
#include "resources/point3.h"

struct fitted_scene {
    point3 cog;
    double size = 10.0;
};

class scene_extent {
public:
    scene_extent() { reset(); }

    void reset();
    void add_point(const point3& p);
    // The four corners of a width x height (cm) image carried by a transform.
    void add_image_corners(const mtx& transform, double width_cm, double height_cm);

    // Centre at the centroid; diameter 2 x factor x the half-extent's length (10 when empty or flat).
    fitted_scene fit(double factor) const;
    // Whether the box centre +/- size / 2 still holds every point on every axis.
    bool contained_in(const fitted_scene& scene) const;

    double count() const { return points; }
    point3 minimum() const { return low; }
    point3 maximum() const { return high; }

private:
    point3 sum;
    point3 low;
    point3 high;
    double points = 0;
};
