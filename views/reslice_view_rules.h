#pragma once
// The plain rules of the centre and corner views: which reslice entry and whether the panorama
// is shown, what an arrow key does to the shown plane, and the plane a turn or move gives.
// No window and no engine is needed, so tests reach every rule directly.
#include <array>

struct reslice_info;

inline constexpr int no_shown_entry = -1;
inline constexpr int corner_entry = 1;

// The centre view's entry: the first present (engine attached) of 0, 3, 4, 2; -1 when none.
// `entries` holds the five entries of RES_RESLICE.
int centre_shown_entry(const reslice_info* entries);
// The corner view's entry: 1 while its engine is present, else -1.
int corner_shown_entry(const reslice_info* entries);

// The panorama replaces the reslice when it exists and no entry is shown or it is panoramic.
bool panorama_is_shown(bool panorama_present, int shown_entry, bool panoramic);

// A view zoom setting that is 0, negative or not finite counts as 1.
double usable_zoom(double zoom);

// FINDING_LOCATION centres content larger than the window; -1 leaves an axis alone.
int centred_scroll(int zoomed, int client);

enum class plane_arrow { left, right, up, down };

// What one arrow key does: turn the plane (radians about its up direction `a`, its horizontal
// axis `t`, or in its plane `q`), move it along its normal by `move` (cm), or step frames.
struct plane_step {
    double a = 0.0, t = 0.0, q = 0.0, move = 0.0;
    int frame_step = 0;  // -1 previous frame, +1 next, when no plane is shown
    bool is_nothing() const { return a == 0.0 && t == 0.0 && q == 0.0 && move == 0.0 && frame_step == 0; }
};

// What the key settings say: RES_CURSOR_ROTATION (degrees), RES_CURSOR_MOVEMENT (pixel sizes),
// the mean pixel size (cm) and the imported slice spacing (cm, 0 or below when unknown).
struct key_settings {
    double rotation_degrees = 5.0;
    double movement_pixels = 5.0;
    double mean_pixel_size = 0.01;
    double dicom_slice_spacing = 0.0;  // used only for imported volume data
};

// The centre view: entry 0 turns, entries 2, 3 and 4 move, none steps frames.
plane_step centre_arrow_step(int shown_entry, plane_arrow key, bool shift, const key_settings& settings);
// The corner view: entry 1 moves by one pixel size, none steps frames.
plane_step corner_arrow_step(int shown_entry, plane_arrow key, const key_settings& settings);

// A plane as the reslice engine takes it.
struct plane_pose {
    std::array<double, 3> normal{};
    double plane_constant = 0.0;
    std::array<double, 3> centre{};
    std::array<double, 3> up_point{};
};

// The plane after a turn or move of `step` from the entry's normal, centre and up point.
plane_pose stepped_plane(const reslice_info& entry, const plane_step& step);

// The frame a frame step reaches, or -1 when it would leave 0 .. frames - 1.
long stepped_frame(long current, long frames, int step);
