#pragma once
// The resource record: the one object through which every part of the program reaches
// the resources, with one pointer member per resource of the catalogue
// (resources/resource_catalogue.def), named after the resource in lower case without
// "RES_": res->position_source is RES_POSITION_SOURCE.
//
// Exactly one record exists, created by the application's start-up and reached through
// the global res. Its constructor creates every resource in declaration order (settings-
// file resources take their values from the settings store), the objects that some
// pointer resources own from the start, and hooks the line codecs of the special lines.
// Its destructor frees the owned objects and deletes every resource.
#include "resources/qv_resource.h"
#include "resources/resource_value_types.h"

#include "acquisition/image_source_types.h"
#include "positions/position_source_types.h"
#include "views/calipers.h"
#include "views/tool_selection.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// Objects held by address only; their classes belong to later subsystems.
class calib_internals;
class image_correlation;
class panorama_internals;
class surface_interp;
struct pos_stat_t;
struct sensor_volume_t;
struct vid_stat_t;
struct vidpos_stat_t;
// Objects the record creates and owns (definitions in their subsystems' types libraries).
struct contour_object;
struct curve_set;
struct fit_model;
struct landmarks;
struct multi_sweeps;
struct reslice_info;
struct thickness;
struct wrl_object;

inline constexpr int resource_count = 604;
inline constexpr int surface_resource_count = 201;  // RES_SURFACE0 .. RES_SURFACE200
inline constexpr int tmd_tgc_resource_count = 5;    // RES_TMD_TGC0 .. RES_TMD_TGC4

struct resource_record {
    resource_record();
    ~resource_record();
    resource_record(const resource_record&) = delete;
    resource_record& operator=(const resource_record&) = delete;

    // The surface resource of object record index (0 to 200).
    genflag_res_t<surface_interp*>* surface(int index) const;
    // The Telemed time-gain resource of slider index (0 to 4).
    long_res_t* tmd_tgc(int index) const;

    // The members, in member order.
#define QV_RESOURCE(number, member, identifier, name, kind, default_value, flags, group) \
    kind* identifier = nullptr;
#include "resources/resource_catalogue_by_member.def"
#undef QV_RESOURCE

private:
    void hook_line_codecs();
    void destroy_reslice_engines();
    void release_objects_and_surfaces();
    void free_owned_objects();
};

// The one record: null until the constructor has returned; it stays set while the
// destructor runs, whose steps reach resources through it.
extern resource_record* res;
