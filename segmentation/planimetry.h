#pragma once
// The volume of an object from its cross-sections, without a surface: along each sweep the
// path of the cross-section centres and the area vectors are interpolated by Catmull-Rom
// splines, and each stretch's volume is the integral of the area vector along the path. Each
// sweep's object is closed beyond its end sections by the end-cap estimate.
#include <vector>

#include "resources/point3.h"
#include "segmentation/contour_object.h"

struct cross_section {
    point3 centre;       // world centimetres
    point3 area_vector;  // square centimetres times the unit normal of the frame plane
    point3 centre_spline[4];  // t^3, t^2, t, 1 of the stretch that ends here
    point3 area_spline[4];
};

// Cubic coefficients (t^3, t^2, t, 1) of the Catmull-Rom segment from q1 (t = 0) to q2 (t = 1).
void catmull_rom_coefficients(const point3& q0, const point3& q1, const point3& q2, const point3& q3, point3 out[4]);
// Fills the splines of the stretches of one sweep's cross-sections (at least three).
void fit_section_splines(std::vector<cross_section>& sections);
// The signed volume of the stretch that ends at this cross-section.
double segment_volume(const cross_section& section);

// Cubic centimetres; 0 when it cannot be measured. Measures the entries whose area is unknown.
double planimetry_volume(contour_object& object);

// The stored volume of every Draw page object (0 to 199) without a surface, measured anew.
void refresh_planimetry_volumes();
