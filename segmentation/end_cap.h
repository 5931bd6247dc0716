#pragma once
// How far an object reaches beyond its outermost cross-section. Nothing was drawn on the next
// section the user would have looked at, so the object ends within one section spacing; its
// area is taken to fall linearly to nothing at the rate of the last stretch, and within that
// spacing: a cylinder gains half a spacing, a sphere the cap its last sections point to.
// Planimetry and the surfaces built from contours close every object by this one estimate.

// The length (in the units of `spacing`) over which the end section's area falls to nothing;
// `next_area` is the area of the section next inward, `spacing` the distance between the two.
double end_cap_length(double end_area, double next_area, double spacing);
