/*
 * Turns the kind of data in memory and the dialog's answer into a plan, words the questions that
 * plan calls for, and carries it out. The kind from current_data_kind feeds save_as_dialog_for and
 * plan_save_as; a question function returns an empty text when there is nothing to ask, and
 * save_data_set_as asks nothing itself, so the questions belong before it. Everything works on the
 * shared frame_buffer and res, so a conversion changes the data set in memory as well as the file.
 */
#include "files/save_as_plan.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "files/binary_image_file.h"
#include "files/data_set_io.h"
#include "files/writable_check.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

constexpr const char* quorvane_filter = "Quorvane file|*.qv";
// The leading bar joins this to quorvane_filter in one wildcard string, which makes it the second
// entry, index 1, the index plan_save_as takes as the wish to convert.
constexpr const char* raw_data_filter = "|Quorvane raw data file|*.qv";

// 8-bit copies of every frame's display image (derived from RF or 16-bit samples with the
// current display settings); none when a frame has no display image to copy.
std::optional<std::vector<image_handle>> eight_bit_frames()
{
    // Built beside the live frames and returned whole, so a frame without an image or a failed
    // allocation leaves frame_buffer as it was.
    std::vector<image_handle> frames;
    frames.reserve(frame_buffer->images.size());
    for (std::size_t i = 0; i < frame_buffer->images.size(); ++i) {
        const image_handle& frame = frame_buffer->images[i];
        const std::uint8_t* image = frame.image();
        const std::int32_t size = frame.image_size();
        if (!image || size <= 0) {
            wxLogError("Frame %zu has no image to convert; the data set was not saved.", i);
            return std::nullopt;
        }
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
        if (!copy) {
            wxLogError("There is not enough memory to convert the frames; the data set was not saved.");
            return std::nullopt;
        }
        std::copy_n(image, size, copy.get());
        frames.push_back(make_image_handle(std::move(copy), size));
    }
    return frames;
}

bool convert_rf_frames()
{
    auto frames = eight_bit_frames();
    if (!frames)
        return false;
    frame_buffer->images = std::move(*frames);
    // With one byte per pixel a frame takes height times width bytes: 480 rows of 640 give 307200.
    res->frame_size->write(res->buf_height->current_value() * res->buf_width->current_value());
    res->buf_rf->write(false);
    return true;
}

bool convert_dicom_frames()
{
    auto frames = eight_bit_frames();
    if (!frames)
        return false;
    frame_buffer->images = std::move(*frames);
    std::vector<std::int32_t>* dicom_frames = res->dicom_frame_list->current_value();
    dicom_frames->clear();
    res->dicom_frame_list->write_no_changeprocs(dicom_frames);
    res->buf_dicom->write_no_changeprocs(false);
    base_res_t::make_pending_writes_happen();
    return true;
}

bool convert_frames(data_kind kind)
{
    return kind == data_kind::rf ? convert_rf_frames() : convert_dicom_frames();
}

} // namespace

data_kind current_data_kind()
{
    // RF is tested first, so a data set with both flags set counts as RF.
    if (res->buf_rf->current_value())
        return data_kind::rf;
    return res->buf_dicom->current_value() ? data_kind::dicom : data_kind::plain;
}

save_as_dialog_text save_as_dialog_for(data_kind kind)
{
    switch (kind) {
    case data_kind::rf:
        return {"Save RF file as", wxString(quorvane_filter) + raw_data_filter};
    case data_kind::dicom:
        return {"Save image file as", wxString(quorvane_filter) + raw_data_filter};
    case data_kind::plain:
        break;
    }
    return {"Save file as", quorvane_filter};
}

save_as_plan plan_save_as(data_kind kind, int filter_index, const wxString& chosen_path)
{
    save_as_plan plan;
    plan.kind = kind;
    // Plain data is offered a single filter, so index 1 has no meaning for it and convert stays
    // false.
    plan.convert = kind != data_kind::plain && filter_index == 1;
    // DICOM with filter 0 is the one case without an image file. With filter 1 it gets one, since
    // the converted frames need somewhere to go; RF gets one with either filter.
    plan.write_image = kind != data_kind::dicom || plan.convert;
    plan.names = data_set_names(chosen_path);
    return plan;
}

wxString overwrite_original_question(const save_as_plan& plan)
{
    if (!plan.convert || plan.names.image_name != res->bin_im_filename->current_value())
        return wxString();
    const wxString data = plan.kind == data_kind::rf ? "RF data" : "DICOM/Image data";
    return "Saving " + data
           + " as a Quorvane raw data file with the same name\n"
             "will permanently overwrite the original data. Do you want to continue?";
}

wxString sixteen_bit_conversion_question(const save_as_plan& plan)
{
    // The empty test must stay ahead of front(), which may not be called on an empty vector.
    if (plan.kind != data_kind::dicom || !plan.convert || frame_buffer->images.empty()
        || !frame_buffer->images.front().data16())
        return wxString();
    return "Saving 16-bit Dicom/image data as a Quorvane raw data file will\n"
           "save the new data as 8-bit using current windowing settings.\n"
           "Do you want to continue?";
}

bool save_data_set_as(const save_as_plan& plan)
{
    // Checked before the conversion, because convert_frames replaces the samples in memory and
    // nothing here can bring them back.
    const bool writable = plan.write_image ? can_write_files({plan.names.data_path, plan.names.image_path})
                                           : can_write_files({plan.names.data_path});
    if (!writable)
        return false;
    if (plan.convert && !convert_frames(plan.kind))
        return false;
    // The names change after the check and the conversion, so a refusal by either keeps the old
    // ones.
    if (plan.write_image) {
        res->bin_im_filename->write_no_changeprocs(plan.names.image_name);
    } else if (plan.kind == data_kind::dicom) {
        res->bin_im_filename->write_no_changeprocs(dicom_source_name_from(plan.names.data_path));
    }
    res->ascii_filename->write(wxFileName(plan.names.data_path));
    return try_write_quorvane_file(plan.names.data_path);
}
