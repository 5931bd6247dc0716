#include "resources/resource_record.h"

#include "files/line_codec_slots.h"
#include "reslice/multi_sweeps.h"
#include "reslice/reslice_info.h"
#include "resources/late_bound_delete.h"
#include "resources/object_surface.h"
#include "segmentation/contour_object.h"
#include "segmentation/curve_set.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model.h"
#include "surfaces/wrl_object.h"
#include "thickness/thickness.h"
#include "views/graphics_power.h"

#include <wx/log.h>

#include <cstddef>
#include <type_traits>
#include <utility>

resource_record* res = nullptr;

// Code that has an index reaches the runs of RES_SURFACE0.. and RES_TMD_TGC0.. by offset
// from their first member, so each run must be laid out without gaps.
static_assert(std::is_standard_layout_v<resource_record>);
static_assert(offsetof(resource_record, surface200) - offsetof(resource_record, surface0) ==
              (surface_resource_count - 1) * sizeof(genflag_res_t<surface_interp*>*));
static_assert(offsetof(resource_record, tmd_tgc4) - offsetof(resource_record, tmd_tgc0) ==
              (tmd_tgc_resource_count - 1) * sizeof(long_res_t*));

namespace {

// Creates one resource of its kind; an event flag takes no default.
template <typename kind, typename value_t>
kind* make_resource(value_t&& default_value, const char16_t* name, std::uint32_t flags, std::int32_t group)
{
    if constexpr (std::is_same_v<kind, flag_res_t>)
        return new flag_res_t(name, flags, group);
    else
        return new kind(std::forward<value_t>(default_value), name, flags, group);
}

template <typename member_t>
member_t* member_of_run(member_t* const& first, int index, int count, const char* run_name)
{
    if (index < 0 || index >= count) {
        wxLogDebug("resource_record: index %d outside the %s resources", index, run_name);
        return nullptr;
    }
    return (&first)[index];
}

// Frees the object a pointer resource holds.
template <typename resource_t>
void delete_held_object(resource_t* resource)
{
    delete resource->read();
}

}  // namespace

resource_record::resource_record()
{
    // In declaration order: the registry then lists the resources newest first, which is
    // the order of every file written from it.
#define QV_RESOURCE(number, member, identifier, name, kind, default_value, flags, group) \
    identifier = make_resource<kind>(default_value, name, flags, group);
#include "resources/resource_catalogue.def"
#undef QV_RESOURCE
    hook_line_codecs();
}

resource_record::~resource_record()
{
    // The engines and the panorama detach change procedures from resources, so they go
    // while every resource still exists.
    late_bound_delete<panorama_internals>::destroy(panorama->read());
    destroy_reslice_engines();
    delete[] reslice->read();
    release_objects_and_surfaces();
    delete_held_object(vid_card_list);
    delete_held_object(landmarks);
    delete_held_object(thickness);
    delete_held_object(sweeps);
    delete_held_object(comment);
    delete_held_object(utx_preset_list);
    delete_held_object(terason_preset_list);
    delete_held_object(ulaop_sequence_list);
    delete_held_object(dicom_frame_list);
    free_owned_objects();
    base_res_t::delete_all_resources();
}

genflag_res_t<surface_interp*>* resource_record::surface(int index) const
{
    return member_of_run(surface0, index, surface_resource_count, "surface");
}

void drop_object_surface(int object_index)
{
    genflag_res_t<surface_interp*>* surface = res->surface(object_index);
    surface_interp* built = surface->current_value();
    if (built == nullptr)
        return;
    surface->write(nullptr);
    // While writes are suspended the resource still holds it: leaving it allocated is safe.
    if (surface->current_value() != built)
        late_bound_delete<surface_interp>::destroy(built);
}

long_res_t* resource_record::tmd_tgc(int index) const
{
    return member_of_run(tmd_tgc0, index, tmd_tgc_resource_count, "Telemed time-gain");
}

void resource_record::hook_line_codecs()
{
    const std::pair<base_res_t*, line_codec_id> hooks[] = {
        {end_header, line_codec_id::end_header},
        {dicom_frame_list, line_codec_id::dicom_frame_list},
        {comment, line_codec_id::comment},
        {curve_flag, line_codec_id::curve},
        {cont, line_codec_id::contour},
        {object_flag, line_codec_id::object},
        {fiducial, line_codec_id::fiducial},
        {landmark, line_codec_id::landmark},
        {sweeps_flag, line_codec_id::sweeps},
        {im, line_codec_id::image},
        {bin_im_filename, line_codec_id::bin_im_filename},
        {rf_display, line_codec_id::rf_display},
        {polaris_pointer, line_codec_id::polaris_pointer},
        {polaris_port, line_codec_id::polaris_port},
        {pos_detect, line_codec_id::pos_detect},
        {video_standard, line_codec_id::video_standard},
        {vid_card, line_codec_id::vid_card},
    };
    static_assert(std::size(hooks) == line_codec_count);
    for (const auto& [resource, id] : hooks) {
        resource->set_parse_callback(line_codec_parse_dispatcher(id));
        if (line_codec_has_writer(id))
            resource->set_write_callback(line_codec_write_dispatcher(id));
    }
}

void resource_record::destroy_reslice_engines()
{
    reslice_info* views = reslice->read();
    if (views == nullptr)
        return;
    for (int view : {3, 4, 2, 1, 0}) {
        late_bound_delete<reslice_internals>::destroy(views[view].owner);
        views[view].owner = nullptr;
    }
}

void resource_record::release_objects_and_surfaces()
{
    contour_object* objects = object->read();
    for (int k = 0; k < object_record_count; ++k) {
        if (objects != nullptr)
            objects[k].clear();
        late_bound_delete<surface_interp>::destroy(surface(k)->read());
    }
}

// Left allocated by the original teardown, as the process ends right after; freed here so
// that a teardown leaves nothing behind.
void resource_record::free_owned_objects()
{
    delete[] object->read();
    delete_held_object(curve);
    delete_held_object(fit_model);
    delete_held_object(wrl_object);
}
