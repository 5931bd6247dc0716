/*
 * Snapshots the in-memory data set before an export and writes it back if the export fails. take()
 * copies the frame buffer, objects, DICOM data and resource values into the members, and restore()
 * writes those members back in the same shape. The resources come last and are written without
 * their change procedures, then committed together.
 */
#include "files/export_rollback.h"

#include <algorithm>

#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

constexpr std::int32_t data_file_mask = res_flag_data_header | res_flag_data_body;

bool data_set_unsaved()
{
    for (const base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource()) {
        if (r->matches_mask(data_file_mask) && r->is_unsaved())
            return true;
    }
    return false;
}

} // namespace

export_rollback export_rollback::take(int object_count)
{
    export_rollback before;
    before.images_ = frame_buffer->images;
    before.positions_ = frame_buffer->positions;
    before.timestamps_ = frame_buffer->timestamps;
    const contour_object* objects = res->object->current_value();
    // Only the first object_count entries are copied, so the array must hold at least that many.
    // restore() copies back the same number and leaves later entries as they are.
    before.objects_.assign(objects, objects + object_count);
    // Only the pointers are kept, so each surface must stay alive for as long as restore() may
    // still be called.
    for (int k = 0; k < object_count; ++k)
        before.surfaces_.push_back(res->surface(k)->current_value());
    before.sweeps_ = *res->sweeps->current_value();
    before.dicom_frames_ = *res->dicom_frame_list->current_value();
    if (const dicom_services* dicom = installed_dicom_services())
        before.dicom_tables_ = dicom->frame_tables();
    before.xscale_ = res->xscale->current_value();
    before.yscale_ = res->yscale->current_value();
    before.data_file_ = res->ascii_filename->current_value();
    before.image_file_ = res->bin_im_filename->current_value();
    before.frames_in_volume_ = res->frames_in_vol->current_value();
    before.paired_scan_ = res->flap_pairedscan->current_value();
    before.current_frame_ = res->buf_current_frame->current_value();
    before.frames_ = res->buf_frames->current_value();
    before.data_set_was_unsaved_ = data_set_unsaved();
    return before;
}

void export_rollback::restore() const
{
    frame_buffer->images = images_;
    frame_buffer->positions = positions_;
    frame_buffer->timestamps = timestamps_;
    std::copy(objects_.begin(), objects_.end(), res->object->current_value());
    for (std::size_t k = 0; k < surfaces_.size(); ++k)
        res->surface(static_cast<int>(k))->write_no_changeprocs(surfaces_[k]);
    *res->sweeps->current_value() = sweeps_;
    *res->dicom_frame_list->current_value() = dicom_frames_;
    // The tables are empty when no DICOM services were installed at take(), so both conditions are
    // needed before anything is put back.
    if (dicom_services* dicom = installed_dicom_services(); dicom && dicom_tables_)
        dicom->restore_frame_tables(*dicom_tables_);

    // Suppression has to span the commit as well as the writes, so it is lifted only after
    // make_pending_writes_happen().
    base_res_t::suppress_persistence(true);
    res->ascii_filename->write_no_changeprocs(data_file_);
    res->bin_im_filename->write_no_changeprocs(image_file_);
    res->frames_in_vol->write_no_changeprocs(frames_in_volume_);
    res->flap_pairedscan->write_no_changeprocs(paired_scan_);
    res->object_flag->write_no_changeprocs();
    res->cont->write_no_changeprocs();
    res->buf_current_frame->write_no_changeprocs(current_frame_);
    res->buf_frames->write_no_changeprocs(frames_);
    res->xscale->write_no_changeprocs(xscale_);
    res->yscale->write_no_changeprocs(yscale_);
    base_res_t::make_pending_writes_happen();
    base_res_t::suppress_persistence(false);
    // If the user already had unsaved edits before the export, the flags stay, or those edits
    // would pass for saved.
    if (!data_set_was_unsaved_)
        base_res_t::clear_changed(data_file_mask);
}
