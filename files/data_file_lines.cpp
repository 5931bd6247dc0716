/*
 * Reads and writes the data file's comment, end-of-header, per-frame IM and DICOM frame-list
 * lines. While a file is read, header lines leave their sizes in pending resource values;
 * parse_end_header fills in defaults, checks the sizes and derives the frame size that later
 * loading depends on. The IM lines then append time stamps and, if positions are recorded, poses
 * to the shared frame_buffer. The writers work from current values and report failure through the
 * line writer's state.
 */
#include "files/data_file_lines.h"

#include <algorithm>
#include <memory>

#include <wx/log.h>

#include "files/frame_geometry.h"
#include "files/line_tokens.h"
#include "files/line_writer.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "resources/resource_text.h"

// Adds to the list in place and writes the same pointer back, so repeated comment lines accumulate
// in file order.
bool parse_comment(const wxString& value)
{
    auto* comments = res->comment->current_value();
    comments->push_back(value);
    res->comment->write_no_changeprocs(comments);
    return true;
}

bool write_out_comment(wxOutputStream& out)
{
    line_writer writer(out);
    for (const wxString& comment : *res->comment->current_value())
        writer.line("# " + sanitised_line_text(comment));
    if (writer.ok())
        return true;
    wxLogError("Error writing out comment lines to ascii data file.");
    return false;
}

namespace {

bool both_written(const base_res_t* a, const base_res_t* b)
{
    return a->was_written() && b->was_written();
}

// The header's sizes, taken from the pending values the header lines have just set.
frame_geometry pending_geometry(bool rf)
{
    // A size whose line was absent still gets whatever its pending value holds, so
    // parse_end_header first makes sure that the pair it needs was written.
    frame_geometry geometry;
    geometry.rf = rf;
    geometry.width = res->buf_width->pending_value();
    geometry.height = res->buf_height->pending_value();
    geometry.rf_vectors = res->rf_vectors->pending_value();
    geometry.rf_samples = res->rf_samples->pending_value();
    return geometry;
}

} // namespace

// Checks only sizes that the file itself gave; an absent line passes. RF sizes in an image file
// are checked as well, though its frame size does not need them.
bool written_header_sizes_acceptable()
{
    const struct {
        const char* name;
        const long_res_t* size;
        long limit;
    } sizes[] = {{"RES_BUF_WIDTH", res->buf_width, frame_geometry::max_image_side},
                 {"RES_BUF_HEIGHT", res->buf_height, frame_geometry::max_image_side},
                 {"RES_RF_VECTORS", res->rf_vectors, frame_geometry::max_rf_vectors},
                 {"RES_RF_SAMPLES", res->rf_samples, frame_geometry::max_rf_samples}};
    for (const auto& size : sizes)
        if (size.size->was_written() && !frame_size_acceptable(size.name, size.size->pending_value(), size.limit))
            return false;
    return !res->buf_frames->was_written() || frame_count_acceptable(res->buf_frames->pending_value());
}

bool parse_end_header(const wxString&)
{
    // A missing RF or DICOM line means no. Both defaults must be set before the pending values are
    // read below.
    if (!res->buf_rf->was_written())
        res->buf_rf->write_no_changeprocs(false);
    if (!res->buf_dicom->was_written())
        res->buf_dicom->write_no_changeprocs(false);

    const bool rf = res->buf_rf->pending_value();
    if (rf) {
        // RF data need only the RF pair at this point, and other data only the width and height.
        if (!both_written(res->rf_samples, res->rf_vectors)) {
            wxLogError("File specifies RF data, but either rf_samples or rf_vectors is missing.\n");
            return false;
        }
    } else if (!both_written(res->buf_width, res->buf_height)) {
        if (res->buf_dicom->pending_value())
            wxLogError("File specifies DICOM data, but either buf_width or buf_height is missing.\n");
        else
            wxLogError("File specifies image data, but either buf_width or buf_height is missing.\n");
        return false;
    }
    // Sizes from a file decide allocations later on: refuse any that is out of range.
    const std::optional<long> samples = pending_geometry(rf).samples_per_frame();
    if (!samples || !written_header_sizes_acceptable())
        return false;
    // parse_bin_im_filename reads this pending value to size its buffers, so it is written only
    // once the sizes have passed.
    res->frame_size->write_no_changeprocs(static_cast<std::int32_t>(*samples));
    if (!res->pos_rec->was_written())
        res->pos_rec->write_no_changeprocs(false);
    // Marked last, so a header refused by one of the checks above is not recorded as ended.
    res->end_header->write_no_changeprocs();
    return true;
}

namespace {

// Reads up to six pose numbers; the numbers not read stay 0 and the line still counts.
void read_pose_numbers(line_tokens& tokens, pose_t& pose)
{
    // The order is that of the numbers in the line and must match pose_text, or saved poses would
    // come back with their fields exchanged.
    float* const fields[6] = {&pose.x, &pose.y, &pose.z, &pose.azimuth, &pose.elevation, &pose.roll};
    for (float* field : fields) {
        // Running out of numbers ends the pose but not the load: a line with three numbers gives
        // x, y and z and leaves the angles 0.
        if (tokens.at_end()) {
            wxLogError("Not enough numbers reading position information in image IM line");
            return;
        }
        double number = 0.0;
        if (!tokens.next_real(number)) {
            wxLogError("Problem reading position information numbers in image IM line");
            return;
        }
        *field = static_cast<float>(number);
    }
}

} // namespace

bool parse_image_dat(const wxString& value)
{
    // The frame count limits the number of IM lines below, so it has to be known before the first
    // of them.
    if (!res->buf_frames->was_written()) {
        wxLogError("Header of data file does not contain RES_BUF_FRAMES line but body contains IM lines.\n");
        return false;
    }
    line_tokens tokens(value);
    if (tokens.at_end()) {
        wxLogError("Problem: not enough numbers reading timestamp information in image IM line");
        return false;
    }
    const wxString stamp_token = tokens.next();
    const std::optional<std::uint64_t> stamp = parse_timestamp_token(stamp_token);
    if (!stamp) {
        wxLogError("Problem reading timestamp in image IM line");
        return false;
    }
    // More frame lines than frames can only fail the read at its end: stop before they
    // take memory without bound.
    if (frame_buffer->timestamps.size() >= static_cast<std::size_t>(std::max(res->buf_frames->pending_value(), 0))) {
        wxLogError("Inconsistent frame count vs RES_BUF_FRAMES value when reading file.\n");
        return false;
    }
    frame_buffer->push_timestamp(*stamp);
    // Pushes a pose for each line, even one with missing numbers, so that poses and time stamps
    // keep the same index.
    if (res->pos_rec->pending_value()) {
        auto pose = std::make_unique<pose_t>();
        read_pose_numbers(tokens, *pose);
        const pose_handle handle = make_pose_handle(std::move(pose));
        frame_buffer->push_position(handle);
    }
    res->im->write_no_changeprocs();
    return true;
}

namespace {

wxString pose_text(const pose_t& pose)
{
    wxString text;
    // Each number brings its own leading space, so the text can be appended straight to the time
    // stamp; 1.5 becomes " 1.500000".
    for (float number : {pose.x, pose.y, pose.z, pose.azimuth, pose.elevation, pose.roll})
        text << ' ' << format_fixed(number, 6);
    return text;
}

} // namespace

bool write_out_image_dat(wxOutputStream& out)
{
    const std::int32_t frames = res->buf_frames->current_value();
    const bool with_poses = res->pos_rec->current_value();
    // A data set read with fewer frame lines than frames (no poses recorded) still saves:
    // the frame buffer gives such frames the time stamp 0 and no pose.
    const dynabuf& buffer = *frame_buffer;
    line_writer writer(out);
    // Stops at the first failed write; the error is logged once after the loop.
    for (std::int32_t i = 0; i < frames && writer.ok(); ++i) {
        wxString line = "IM " + format_ullong(buffer.timestamp(i));
        if (with_poses) {
            const pose_handle pose = buffer.positioncp(i);
            // A frame without a pose is written as six zeros, so each line has the full set of
            // numbers that read_pose_numbers expects.
            line += pose_text(pose.pose() ? *pose.pose() : pose_t{});
        }
        writer.line(line);
    }
    if (writer.ok())
        return true;
    wxLogError("Error writing out IM lines to ascii data file.\n");
    return false;
}

bool parse_dicom_frame_list(const wxString& value)
{
    line_tokens tokens(value);
    long number = 0;
    // The line must hold at least one number. It is read here and stored by the first pass of the
    // loop below.
    if (!tokens.next_int(number)) {
        wxLogError("Problem reading frame number in RES_DICOM_FRAME_LIST line");
        return false;
    }
    // Appends to the current list, so the numbers of several such lines run on. The loop ends at
    // the first token that next_int does not accept.
    auto* list = res->dicom_frame_list->current_value();
    do {
        list->push_back(number);
    } while (tokens.next_int(number));
    return true;
}

bool write_out_dicom_frame_list(wxOutputStream& out)
{
    line_writer writer(out);
    const auto* list = res->dicom_frame_list->current_value();
    // An empty list writes no line at all, because parse_dicom_frame_list would refuse one without
    // numbers.
    if (!list->empty()) {
        wxString line = "RES_DICOM_FRAME_LIST";
        for (const auto number : *list)
            line << ' ' << static_cast<long>(number);
        writer.line(line);
    }
    if (writer.ok())
        return true;
    wxLogError("Error writing out RES_DICOM_FRAME_LIST line to ascii data file.");
    return false;
}
