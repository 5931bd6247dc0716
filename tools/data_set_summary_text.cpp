/*
 * Turns the data set held in `res` and `frame_buffer` into labelled lines of plain text. One
 * public function puts the report together, and each helper returns its own part complete with
 * line breaks, or an empty string where it has nothing to tell. The code only reads the shared
 * state, so a data set must have been loaded before it is called.
 */
#include "tools/data_set_summary_text.h"

#include <algorithm>
#include <array>
#include <limits>

#include <wx/filename.h>

#include "files/binary_image_file.h"
#include "files/segmentation_filing.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/curve_set.h"

namespace {

// The DICOM flag is tested before the RF flag, so it decides when both are set; 8-bit images are
// what remains when neither is.
wxString kind_text()
{
    if (res->buf_dicom->current_value())
        return wxString::Format("DICOM-backed, %d x %d pixels", res->buf_width->current_value(),
                                res->buf_height->current_value());
    if (res->buf_rf->current_value())
        return wxString::Format("RF, %d vectors of %d samples (display %d x %d)", res->rf_vectors->current_value(),
                                res->rf_samples->current_value(), res->buf_width->current_value(),
                                res->buf_height->current_value());
    return wxString::Format("8-bit images, %d x %d pixels", res->buf_width->current_value(),
                            res->buf_height->current_value());
}

// Gives the smallest and largest value of each pose component on its own, so the six lows need not
// come from one frame. Angles are compared as plain numbers: a roll that swings between 179 and
// -179 shows as a range of 358 degrees.
wxString pose_range_text()
{
    if (!res->pos_rec->current_value() || frame_buffer->positions.empty())
        return "Poses:        not recorded\n";
    std::array<float, 6> low;
    std::array<float, 6> high;
    // Starting from the opposite extremes lets the first pose replace both limits. `lowest` is
    // needed because a float's `min` is its smallest positive normal value, which would hide
    // negative maxima.
    low.fill(std::numeric_limits<float>::max());
    high.fill(std::numeric_limits<float>::lowest());
    for (const pose_handle& handle : frame_buffer->positions)
        if (const pose_t* pose = handle.pose()) {
            const std::array<float, 6> values{pose->x, pose->y, pose->z, pose->azimuth, pose->elevation, pose->roll};
            for (std::size_t i = 0; i < values.size(); ++i) {
                low[i] = std::min(low[i], values[i]);
                high[i] = std::max(high[i], values[i]);
            }
        }
    return wxString::Format("Pose range:   x %.2f..%.2f cm, y %.2f..%.2f cm, z %.2f..%.2f cm\n"
                            "              azimuth %.1f..%.1f, elevation %.1f..%.1f, roll %.1f..%.1f degrees\n",
                            low[0], high[0], low[1], high[1], low[2], high[2], low[3], high[3], low[4], high[4],
                            low[5], high[5]);
}

wxString time_span_text()
{
    const auto& stamps = frame_buffer->timestamps;
    // Fewer than two stamps, or a last one not later than the first, give no line at all; this
    // also keeps the rate below from dividing by zero.
    if (stamps.size() < 2 || stamps.back() <= stamps.front())
        return wxString();
    // Stamps count ten million to the second, that is in steps of 100 ns.
    const double seconds = double(stamps.back() - stamps.front()) / 1e7;
    // The rate counts the intervals, not the frames: 101 stamps over 5 s are 100 intervals, or 20
    // frames per second.
    return wxString::Format("Time span:    %.2f s (%.1f frames per second)\n", seconds, (stamps.size() - 1) / seconds);
}

// An empty date is what marks a data set as uncalibrated. The scales, offset and angles follow in
// either case, since they are the values in force.
wxString calibration_text()
{
    const wxString date = res->cal_date->current_value();
    wxString text = date.empty() ? wxString("Calibration:  none\n")
                                 : wxString::Format("Calibration:  %s, probe %s, depth %.2f cm\n", date,
                                                    res->cal_probe->current_value(), res->cal_depth->current_value());
    text += wxString::Format("              scales %.4f x %.4f cm per pixel, offset (%.2f, %.2f, %.2f) cm, "
                             "angles (%.2f, %.2f, %.2f) degrees\n",
                             res->xscale->current_value(), res->yscale->current_value(), res->xtrans->current_value(),
                             res->ytrans->current_value(), res->ztrans->current_value(),
                             res->azimuth->current_value(), res->elevation->current_value(),
                             res->roll->current_value());
    return text;
}

wxString segmentation_text()
{
    const contour_object* objects = res->object->current_value();
    int objects_with_contours = 0;
    std::size_t contours = 0;
    // `objects` is the first element of an array that must hold at least `user_object_count`
    // entries; objects past that count are not included.
    for (int k = 0; k < user_object_count; ++k) {
        std::size_t in_object = 0;
        for (const frame_contours& entry : objects[k].frames)
            in_object += entry.contours.size();
        contours += in_object;
        // The comparison adds 1 or 0, so an object whose frame entries are all empty does not
        // count as having contours.
        objects_with_contours += in_object > 0;
    }
    std::size_t fiducials = 0;
    // Fiducials are kept in the same list as the other landmarks and told apart by type. They are
    // subtracted from the total below, so 12 entries with 3 fiducials read as 9 landmarks and 3
    // fiducials.
    const auto& marks = res->landmarks->current_value()->entries;
    for (const landmark& entry : marks)
        fiducials += entry.type == landmark_fiducial;
    return wxString::Format("Segmentation: %zu contours in %d objects, %zu curves, %zu landmarks, %zu fiducials, "
                            "%zu sweeps\n",
                            contours, objects_with_contours, res->curve->current_value()->curves.size(),
                            marks.size() - fiducials, fiducials, res->sweeps->current_value()->sweeps.size());
}

} // namespace

wxString data_set_summary_text()
{
    const wxString data_file = res->ascii_filename->current_value().GetFullPath();
    // The image file's path is worked out from the data file's path together with the recorded
    // image name.
    const wxString image_file = image_file_path(data_file, res->bin_im_filename->current_value());
    wxString text = "Data file:    " + data_file + "\n";
    text += "Image file:   " + image_file;
    // The size is added only when the image file exists, so a missing file still shows the path
    // that was looked for.
    if (wxFileName::FileExists(image_file))
        text += " (" + wxFileName::GetHumanReadableSize(wxFileName::GetSize(image_file)) + ")";
    text += "\n";
    text += wxString::Format("Frames:       %d, ", res->buf_frames->current_value()) + kind_text() + "\n";
    text += pose_range_text();
    text += time_span_text();
    text += calibration_text();
    text += segmentation_text();
    text += "Version:      " + res->version->current_value() + "\n";
    // Every comment gets its own labelled line; with none, the report ends at the version.
    for (const wxString& comment : *res->comment->current_value())
        text += "Comment:      " + comment + "\n";
    return text;
}
