#pragma once
// The segmentation objects (RES_OBJECT): an array of 201 records owned by the resource
// record. Records 0 to 199 are the Draw page's objects, record 200 the fitted shape
// model's. Each holds its contours filed by frame: 2-D polylines in the pixels of one
// frame image (x to the right, y downwards, pixel centres at integer coordinates).
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr int object_record_count = 201;
inline constexpr int shape_model_object = 200;

struct point2 {
    double x = 0;
    double y = 0;
};

// Two vertex indices of a contour: equal for a vertex hit, consecutive (or last and first)
// for a segment hit.
struct vertex_pair {
    std::size_t first = 0;
    std::size_t second = 0;
};

// One outline in a frame. Operations that treat it as closed include the closing edge
// (last to first) whatever `closed` says.
struct contour {
    std::vector<point2> points;
    bool closed = false;
    // Empty, or one depth per vertex as last measured; editors of the vertices clear it.
    std::vector<double> concavity;

    // 1 near a, 2 near b, 3 near the inside of segment a-b, 0 none (t: strict tolerance).
    static int classify_point(point2 p, point2 a, std::optional<point2> b, double t);
    // The first vertex or segment, in vertex order, within t of p.
    std::optional<vertex_pair> find_segment_near(point2 p, double t) const;
    // The same walk with vertex v as the point, skipping the pairs v belongs to: finds where
    // a contour being edited runs into itself.
    std::optional<vertex_pair> find_segment_touching_vertex(std::size_t v, double t) const;
    // Called with each new point while drawing: true when the pen came back to the contour
    // (the lead-in is dropped and the contour closed) or still lies at its end.
    bool close_if_looped(point2 p, double t);
    // Drops the vertices within d pixels of the simplified line; may empty the contour.
    void simplify(double d);
    // Even-odd rule over the edges taken as closed; false for fewer than 3 vertices.
    bool contains_point(point2 p) const;
    // Square pixels, positive for a contour running anticlockwise on the screen.
    double signed_area() const;
    // The signed area; the centre is written only when the area is not 0.
    double area_and_centroid(point2& centre) const;
    // Pixels in x, with y pixels scaled by the aspect s.
    double length(double s) const;
    // One depth per vertex: how far the vertex lies in a bay of the contour.
    void measure_concavities();
    // Nudges vertices past self-crossings; bit 1 crossings found or a vertex moved, bit 2 some left.
    int untangle();
};

// Bits of the untangling results.
inline constexpr int untangle_moved = 1;
inline constexpr int untangle_self_left = 2;
inline constexpr int untangle_emptied = 4;
inline constexpr int untangle_pair_found = 8;
inline constexpr int untangle_pair_left = 16;

// Whether segment p1-p2 crosses segment p3-p4 (touching at an end does not count), and where.
std::optional<point2> segment_crossing(point2 p1, point2 p2, point2 p3, point2 p4);
// Repairs crossings between two contours; bits 4, 8 and 16.
int untangle_contour_pair(contour& a, contour& b);

// The contours of one object in one frame, with the measurements of the last rasterisation.
struct frame_contours {
    std::vector<contour> contours;
    std::int32_t frame = -1;  // -1: an entry being emptied
    std::int32_t grid_x0 = 0;
    std::int32_t grid_y0 = 0;
    std::int32_t grid_width = 0;
    std::int32_t grid_height = 0;
    std::int32_t fault_x = -1;
    std::int32_t fault_y = -1;
    double area = -1.0;  // square pixels; -1.0 while not computed
    double centroid_x = 0;
    double centroid_y = 0;

    // Removes every contour; frame -1, area -1.0; the entry keeps its place.
    void clear();
    // Measures area and centre and, unless measure-only, returns the inside grid
    // (grid_height rows of grid_width values; empty for none). `owner` names the object in
    // warnings about contours that cannot be rasterised.
    std::vector<std::int16_t> rasterise(int margin, bool measure_only, const wxString& owner = {});
    // Untangles the contours near the point (all of them for tolerance <= 0); bits 1 to 16.
    int remove_crossings(double tolerance, point2 point);
};

// Total length of the entry's contours; -1.0 when it has none.
double contour_length(const frame_contours& entry, double s);

struct object_colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

struct contour_object {
    std::vector<frame_contours> frames;  // ascending frame order, at most one entry per frame
    double volume = 0;                   // planimetry volume, cubic centimetres
    wxString name;                       // "Object %i", given at start-up
    std::optional<object_colour> colour; // unset until start-up gives the default colour
    double opacity = 1.0;
    bool cap = true;  // whether the outline view draws the cap of the object's surface

    // Files a copy of the contour under the frame (its entry, or a new one inserted in frame
    // order) and marks the entry's area unknown. Returns the entry.
    frame_contours& add_contour(std::int32_t frame, const contour& outline);
    // Removes the last contour of the frame's entry, and the entry when that empties it.
    void remove_last_contour(std::int32_t frame);
    // Every entry emptied and removed; cap true, opacity 1.0, volume 0; name and colour stay.
    void clear();
};

// Names objects 0 .. 199 "Object %i" and gives each its default colour; nothing for none.
void init_object_list(contour_object* objects);
// "Object %i" for an object 0 .. 199, formatted once: a fresh data set names all 200.
const wxString& default_object_name(int object);
