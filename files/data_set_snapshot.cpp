/*
 * Copies the containers a read fills in place, and puts them back on request. The frame buffer is
 * remembered by its three lengths only, so restoring it can cut off added entries but cannot bring
 * back removed ones.
 */
#include "files/data_set_snapshot.h"

#include <algorithm>

#include "files/file_ui.h"
#include "files/segmentation_filing.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

data_set_snapshot data_set_snapshot::take()
{
    data_set_snapshot snapshot;
    snapshot.images = frame_buffer->images.size();
    snapshot.positions = frame_buffer->positions.size();
    snapshot.timestamps = frame_buffer->timestamps.size();
    snapshot.comments = *res->comment->current_value();
    snapshot.dicom_frames = *res->dicom_frame_list->current_value();
    const contour_object* objects = res->object->current_value();
    snapshot.objects.assign(objects, objects + user_object_count);
    snapshot.curves = *res->curve->current_value();
    snapshot.landmark_list = *res->landmarks->current_value();
    snapshot.sweeps = *res->sweeps->current_value();
    return snapshot;
}

void data_set_snapshot::restore() const
{
    // The smaller length wins: with 10 images before and 14 now, 4 are dropped; with 6 now, it
    // stays at 6 and no blank frames are added.
    frame_buffer->images.resize(std::min(frame_buffer->images.size(), images));
    frame_buffer->positions.resize(std::min(frame_buffer->positions.size(), positions));
    frame_buffer->timestamps.resize(std::min(frame_buffer->timestamps.size(), timestamps));
    *res->comment->current_value() = comments;
    *res->dicom_frame_list->current_value() = dicom_frames;
    // The snapshot holds user_object_count objects, so any object beyond them in the array is left
    // untouched.
    std::copy(this->objects.begin(), this->objects.end(), res->object->current_value());
    *res->curve->current_value() = curves;
    *res->landmarks->current_value() = landmark_list;
    *res->sweeps->current_value() = sweeps;
    current_file_ui().segmentation_lists_changed();
}
