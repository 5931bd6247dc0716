#pragma once
// What the measurement table, the label mask and the Draw page ask of an object's surface
// (RES_SURFACE0 + i). The surfaces library, which sits above this one, installs the real
// services when the program starts; until then a surface is cut by no plane and covers nothing.
#include "resources/point3.h"
#include "segmentation/contour_object.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class surface_interp;
class wxProgressDialog;

// The Draw page's surface settings for a build.
struct surface_build_settings {
    double step = 2;     // lattice step in pixels
    int strength = 0;    // "Strength:" selection
    int smoothing = 0;   // "Smoothing:" selection
    int connection = 0;  // 1 objects, plus 2 holes
    bool cover = false;  // triangulate the ends within the data
};

// Inclusive column range of one image row.
struct covered_run {
    int first = 0;
    int last = 0;
};
// One list of runs per image row of the frame.
using covered_rows = std::vector<std::vector<covered_run>>;

struct surface_measure_services {
    // The cut of the surface by frame `frame`'s plane, in image pixels; null or empty for none.
    std::function<std::unique_ptr<frame_contours>(surface_interp* surface, int frame, double tolerance)> plane_contour;
    // Where the surface covers frame `frame`'s plane; empty for nowhere.
    std::function<covered_rows(surface_interp* surface, int frame)> covered;
    // Cubic centimetres.
    std::function<double(surface_interp* surface)> volume;
    // World centimetres; none for an empty surface.
    std::function<std::optional<point3>(surface_interp* surface)> centroid;
    // The object a cortical layer was derived from; -1 for a surface of its own.
    std::function<int(surface_interp* surface)> derived_from;
    // The surfaces in order into the file at `path` as VRML (format 0) or PLY (format 1, one
    // surface): written beside it and put in its place only when complete, so a failed save
    // keeps the old file; false after the reason was logged.
    std::function<bool(const wxString& path, const std::vector<const surface_interp*>& surfaces, int format)> save;
    // Object `object`'s surface built from the model read into RES_WRL_OBJECT, smoothed with the
    // Draw page's strength and smoothing selections; null when nothing was built.
    std::function<surface_interp*(int object, int strength, int smoothing)> build_imported;
    // Object `object`'s surface built anew, reporting into `progress`: from its contours when
    // `source` is -1, else as a layer of object `source`'s surface; null when it encloses nothing.
    std::function<surface_interp*(const surface_build_settings& settings, int object, wxProgressDialog* progress,
                                  int source)>
        build;
    // Gives the surface its compounding depth (cm) and type (0 maximum, 1 minimum, 2 average).
    std::function<void(surface_interp* surface, double depth, int type)> set_compounding;
    // Colours the surface from per-vertex map `map`, or from the compounded images without one.
    std::function<void(surface_interp* surface, int map)> colour_thickness_map;
};

inline surface_measure_services& installed_surface_measure_services()
{
    static surface_measure_services services;
    return services;
}
