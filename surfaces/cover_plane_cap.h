#pragma once
// The field of a cover plane: the plane one contour step beyond an object's end section, where
// nothing was drawn. The surface closes between the end section and the cover plane by a dome
// over the end section, as high at its deepest point as the end-cap estimate says the object
// reaches and falling to nothing at the end contour, so that a surface holds the same cap as
// planimetry does.
struct surface_plane;

// Fills `cover`'s distance grid and raster from the end plane's prepared (not yet chamfered)
// grid; `next_in` is the contour plane next inward. Leaves the cover plane without a grid (simply
// outside) when the end plane has none.
void shape_cover_plane(surface_plane& cover, const surface_plane& end, const surface_plane& next_in, double x_scale,
                       double y_scale);
