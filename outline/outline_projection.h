#pragma once
// The outline view's projection: the window spans left..right and bottom..top at the depth of
// the centre of gravity; a perspective angle pulls the near plane to the front of the scene
// sphere, never nearer than 1/16 of the eye distance.
struct projection_inputs {
    double zoom = 1.0;          // pixels per RES_XSCALE centimetres
    double xscale = 0.01;       // cm per pixel
    int client_width = 1;
    int client_height = 1;
    int scroll_x = 0;
    int scroll_y = 0;
    double scene_size = 10.0;   // cm
    long view_angle = 0;        // degrees, 0 = orthographic
};

struct outline_frustum {
    bool perspective = false;
    double left = 0, right = 0, bottom = 0, top = 0, near_plane = 0, far_plane = 0;
    double eye_distance = 0;    // distance of the eye from the centre of gravity
};

outline_frustum compute_outline_frustum(const projection_inputs& in);
