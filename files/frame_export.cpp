/*
 * Turns the data set in memory into the chosen subset of its frames and writes that subset under a
 * new name. The checks come first and change nothing; then a snapshot is taken, the resources,
 * frame buffer, contours and sweeps are reduced by the same selection, and the data file is
 * written from the result. If the write fails the snapshot is restored; if it succeeds the
 * surfaces detached on the way are destroyed.
 */
#include "files/frame_export.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <vector>

#include "files/binary_image_file.h"
#include "files/data_set_io.h"
#include "files/dicom_services.h"
#include "files/export_rollback.h"
#include "files/file_naming.h"
#include "files/frame_keeping.h"
#include "files/segmentation_filing.h"
#include "files/volume_selection.h"
#include "files/writable_check.h"
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"

namespace {

int objects_in_use()
{
    // Kept within the fixed number of objects, as the result bounds the loop over the object
    // array; a negative value gives 0.
    return static_cast<int>(std::clamp<long>(res->current_max_objects->current_value(), 0, user_object_count));
}

bool selection_matches_buffer(const frame_selection& selection)
{
    // A negative count is raised to 0 before it becomes unsigned, where -1 would turn into a huge
    // number.
    const auto frames = static_cast<std::size_t>(std::max<long>(res->buf_frames->current_value(), 0));
    if (selection.size() == frames && frame_buffer->images.size() == frames)
        return true;
    wxLogError("The frame selection (%zu frames) does not match the data set (%zu frames); nothing was exported.",
               selection.size(), frame_buffer->images.size());
    return false;
}

void write_frames_per_volume(const frame_selection& selection)
{
    const long frames_per_volume = res->frames_in_vol->current_value();
    if (frames_per_volume <= 1)
        return;
    const long exported = exported_frames_per_volume(check_volume_selection(selection, frames_per_volume));
    if (exported != frames_per_volume)
        res->frames_in_vol->write_no_changeprocs(exported);
}

// The surfaces no longer match the reduced contours; they are detached now and destroyed
// only after the export has succeeded.
void reduce_segmentation(const frame_selection& selection, int object_count)
{
    contour_object* objects = res->object->current_value();
    const auto frames = static_cast<std::int32_t>(selection.size());
    for (int k = 0; k < object_count; ++k) {
        keep_frames(objects[k], selection, frames);
        if (res->surface(k)->current_value())
            res->surface(k)->write_no_changeprocs(nullptr);
    }
}

void destroy_detached_surfaces(const export_rollback& before)
{
    // The pointers come from the snapshot, since the resources themselves were set to null. After
    // this the snapshot must not be restored: it would bring back destroyed surfaces.
    for (surface_interp* surface : before.surfaces())
        late_bound_delete<surface_interp>::destroy(surface);
}

} // namespace

bool export_frames_as_data_set(const frame_selection& selection, const wxString& chosen_path,
                               std::optional<long> paired_scan)
{
    const bool dicom = res->buf_dicom->current_value();
    dicom_services* reader = installed_dicom_services();
    if (dicom && !reader) {
        wxLogError("Frames of DICOM or medical-image data cannot be exported: the DICOM reader is not available.");
        return false;
    }
    const data_file_names names = data_set_names(chosen_path);
    // A DICOM-backed data set writes no image file of its own.
    const bool writable =
        dicom ? can_write_files({names.data_path}) : can_write_files({names.data_path, names.image_path});
    if (!selection_matches_buffer(selection) || !writable)
        return false;

    const int object_count = objects_in_use();
    // Taken before the first write below, so that the old file names and counts are part of what
    // restore can bring back.
    const export_rollback before = export_rollback::take(object_count);
    const long kept = kept_frame_count(selection);

    res->bin_im_filename->write_no_changeprocs(dicom ? dicom_source_name_from(names.data_path) : names.image_name);
    res->ascii_filename->write_no_changeprocs(wxFileName(names.data_path));
    write_frames_per_volume(selection);
    if (paired_scan)
        res->flap_pairedscan->write_no_changeprocs(*paired_scan);
    if (dicom) {
        std::vector<std::int32_t> kept_indices = kept_frame_indices(selection);
        reader->reorder_dicom_frames(kept_indices);
    }
    keep_frames(*frame_buffer, selection);
    reduce_segmentation(selection, object_count);
    keep_sweep_frames(*res->sweeps->current_value(), selection);
    res->object_flag->write_no_changeprocs();
    res->cont->write_no_changeprocs();
    // The old frame number may lie beyond the frames kept, so the current frame goes back to the
    // first.
    res->buf_current_frame->write_no_changeprocs(0);
    res->buf_frames->write_no_changeprocs(kept);
    base_res_t::make_pending_writes_happen();

    if (!try_write_quorvane_file(names.data_path)) {
        // The detached surfaces still exist at this point, so the restored resources can point to
        // them again.
        before.restore();
        wxLogError("The frames were not exported; the data set is as it was.");
        return false;
    }
    destroy_detached_surfaces(before);
    return true;
}
