#pragma once
// Surfaces as the measurement services see them: each fake holds its volume, centre, plane
// cuts and covered runs, and the services are installed for the life of the fixture.
#include <map>
#include <memory>

#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"
#include "segmentation/surface_measure_services.h"

// A stand-in for the surface, whose library sits above this one.
class surface_interp {
public:
    double volume = 0;
    std::optional<point3> centroid;
    std::map<int, frame_contours> cuts;      // by frame
    std::map<int, covered_rows> covered;     // by frame
    int source = -1;
};

class fake_surfaces {
public:
    fake_surfaces()
    {
        late_bound_delete<surface_interp>::install([](surface_interp* s) { delete s; });
        surface_measure_services& services = installed_surface_measure_services();
        services.plane_contour = [](surface_interp* s, int frame, double) -> std::unique_ptr<frame_contours> {
            const auto found = s->cuts.find(frame);
            return found == s->cuts.end() ? nullptr : std::make_unique<frame_contours>(found->second);
        };
        services.covered = [](surface_interp* s, int frame) {
            const auto found = s->covered.find(frame);
            return found == s->covered.end() ? covered_rows{} : found->second;
        };
        services.volume = [](surface_interp* s) { return s->volume; };
        services.centroid = [](surface_interp* s) { return s->centroid; };
        services.derived_from = [](surface_interp* s) { return s->source; };
    }
    // The resource record frees the surfaces through the deleter installed here.
    ~fake_surfaces() { installed_surface_measure_services() = {}; }
    fake_surfaces(const fake_surfaces&) = delete;
    fake_surfaces& operator=(const fake_surfaces&) = delete;

    // A new surface for the object, freed with the resource record.
    surface_interp& add(int object)
    {
        auto* s = new surface_interp;
        res->surface(object)->write(s);
        return *s;
    }
};
