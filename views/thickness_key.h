#pragma once
// The centre view's picture on the Thickness view page when it shows no image: the colour key
// of the thickness map on the surfaces at the right, and the last thickness measurement's
// profile, fitted function and step model at the left. Call with the view's GL context
// current and its projection in window pixels, y upwards.
void draw_thickness_key(int width, int height);
