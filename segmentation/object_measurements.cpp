/*
 * Measures objects from their drawn contours, or from cuts of their surface by the frame planes,
 * and writes the results as a CSV table. The table writer settles one value mode, then lets each
 * object append to two lists, so that all summary rows come before all frame rows. Each entry is
 * rasterised for its mean image value before its area and centre are read. Scales, surfaces,
 * images and calibration come from the shared resource record, and nothing is kept between calls.
 */
#include "segmentation/object_measurements.h"

#include "segmentation/replace_file.h"

#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/log.h>

#include <cmath>
#include <optional>
#include <vector>

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "segmentation/frame_geometry.h"
#include "segmentation/surface_measure_services.h"

namespace {

struct entry_measurement {
    std::optional<double> value;  // in the table's units
    double area_cm2 = 0;
    double perimeter_cm = 0;
    point3 centre;  // world cm, or image cm without a pose
};

entry_measurement measure_entry(frame_contours& entry, value_mode mode)
{
    const double xscale = res->xscale->current_value();
    const double yscale = res->yscale->current_value();
    entry_measurement m;
    double mean = 0;
    // Must come before the area and centroid are read below, because rasterising the entry for its
    // mean also refreshes them.
    if (contour_mean_value(entry, mean))
        m.value = shown_value(mean, mode);
    m.area_cm2 = xscale * entry.area * yscale;
    // The length is taken in pixel widths, with the rows stretched by yscale / xscale, then scaled
    // to centimetres; scales of 0.02 and 0.03 give a stretch of 1.5. A zero xscale gives 0 instead
    // of a division by zero.
    m.perimeter_cm = xscale != 0 ? contour_length(entry, yscale / xscale) * xscale : 0;
    m.centre = {xscale * entry.centroid_x, yscale * entry.centroid_y, 0};
    if (const std::optional<mtx> to_world = frame_image_to_world(entry.frame))
        m.centre = mtx_transform_point(*to_world, m.centre);
    return m;
}

wxString frame_row(const wxString& name, int frame, const entry_measurement& m)
{
    // Converts to square millimetres and millimetres, so 1.5 square cm is written as 150.000. The
    // blank cell is the volume, which only summary rows carry.
    wxString row = name + wxString::Format(",%i, ,%.3lf,%.3lf,", frame, m.area_cm2 * 100, m.perimeter_cm * 10);
    row += m.value ? wxString::Format("%.3lf,", *m.value) : wxString(" ,");
    row += wxString::Format("%.3lf,%.3lf,%.3lf", m.centre.x * 10, m.centre.y * 10, m.centre.z * 10);
    return row;
}

wxString summary_row(const wxString& name, double volume, std::optional<double> mean, std::optional<point3> centre)
{
    // Frame, area and perimeter stay blank here. Missing values also write blank cells, so every
    // row keeps the header's nine columns.
    wxString row = name + wxString::Format(", ,%.3lf, , ,", volume);
    row += mean ? wxString::Format("%.3lf,", *mean) : wxString(" ,");
    row += centre ? wxString::Format("%.3lf,%.3lf,%.3lf", centre->x * 10, centre->y * 10, centre->z * 10)
                  : wxString(" , , ");
    return row;
}

// Area-weighted mean of the values of the rows measured so far.
class weighted_mean {
public:
    void add(const entry_measurement& m)
    {
        // An entry without a value must not add its area as weight, or it would pull the mean
        // towards zero.
        if (!m.value)
            return;
        // Areas of 2 and 1 with means of 10 and 40 give (20 + 40) / 3 = 20.
        sum_ += m.area_cm2 * *m.value;
        weight_ += m.area_cm2;
    }
    std::optional<double> value() const
    {
        return weight_ > 0 ? std::optional<double>(sum_ / weight_) : std::nullopt;
    }

private:
    double sum_ = 0;
    double weight_ = 0;
};

// The rows of one object: its summary row and its frame rows.
void measure_object(int index, value_mode mode, std::vector<wxString>& summaries, std::vector<wxString>& frames)
{
    contour_object& object = res->object->current_value()[index];
    const wxString name = csv_field(object.name);
    weighted_mean mean;
    surface_interp* surface = res->surface(index)->current_value();
    const surface_measure_services& services = installed_surface_measure_services();
    // An object with a surface is measured from the surface alone; its drawn contours are then
    // ignored. A service that is not installed leaves out the frame rows, the volume or the
    // centre, but the summary row is still written.
    if (surface != nullptr) {
        const long frame_count = res->buf_frames->current_value();
        for (int k = 0; k < frame_count && services.plane_contour; ++k) {
            std::unique_ptr<frame_contours> cut = services.plane_contour(surface, k, 0.1);
            if (!cut || cut->contours.empty())
                continue;
            // Set before measuring, since the image and the pose are both looked up by the entry's
            // frame.
            cut->frame = k;
            const entry_measurement m = measure_entry(*cut, mode);
            mean.add(m);
            frames.push_back(frame_row(name, k, m));
        }
        const double volume = services.volume ? services.volume(surface) : 0;
        const std::optional<point3> centre = services.centroid ? services.centroid(surface) : std::nullopt;
        summaries.push_back(summary_row(name, volume, mean.value(), centre));
        return;
    }
    for (frame_contours& entry : object.frames) {
        // Only an area of exactly 0 is skipped. A negative area means not yet measured, and
        // measure_entry works it out.
        if (entry.contours.empty() || entry.area == 0)
            continue;
        const entry_measurement m = measure_entry(entry, mode);
        mean.add(m);
        frames.push_back(frame_row(name, entry.frame, m));
    }
    // The volume is written as stored; nothing here recomputes it.
    summaries.push_back(summary_row(name, object.volume, mean.value(), std::nullopt));
}

bool has_measurements(int index)
{
    return res->surface(index)->current_value() != nullptr || !res->object->current_value()[index].frames.empty();
}

} // namespace

bool contour_mean_value(frame_contours& entry, double& mean)
{
    // Done ahead of the image checks, so the entry's area and centre are refreshed even when there
    // is no image to average.
    const std::vector<std::int16_t> grid = entry.rasterise(1, false);
    if (grid.empty() || frame_buffer == nullptr)
        return false;
    if (entry.frame < 0 || entry.frame >= static_cast<std::int32_t>(frame_buffer->images.size()))
        return false;
    const image_handle image = frame_buffer->imagecp(entry.frame);
    if (!image)
        return false;
    const long width = res->buf_width->current_value();
    const long height = res->buf_height->current_value();
    const std::int64_t samples = image.image_size();
    const std::uint16_t* data16 = res->buf_dicom->current_value() ? image.data16() : nullptr;
    const std::uint8_t* bytes = data16 != nullptr ? nullptr : image.image();
    if (data16 == nullptr && bytes == nullptr)
        return false;
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::int32_t row = 0; row < entry.grid_height; ++row) {
        const long y = entry.grid_y0 + row;
        // Contours may reach outside the image, so grid cells beyond its edges are left out of
        // both sum and count.
        if (y < 0 || y >= height)
            continue;
        for (std::int32_t column = 0; column < entry.grid_width; ++column) {
            const long x = entry.grid_x0 + column;
            if (x < 0 || x >= width || grid[static_cast<std::size_t>(row) * entry.grid_width + column] <= 0)
                continue;
            const std::int64_t index = static_cast<std::int64_t>(y) * width + x;
            if (index >= samples)
                continue;
            sum += data16 != nullptr ? data16[index] : bytes[index];
            ++count;
        }
    }
    // Avoids 0 / 0. On every false return the caller's mean is left unchanged.
    if (count == 0)
        return false;
    mean = static_cast<double>(sum) / static_cast<double>(count);
    return true;
}

value_mode current_value_mode()
{
    // The first image stands for the whole data set: without 16-bit samples there, the mode is
    // raw.
    if (!res->buf_dicom->current_value() || frame_buffer == nullptr || frame_buffer->images.empty() ||
        frame_buffer->imagecp(0).data16() == nullptr)
        return value_mode::raw;
    const double scale = res->dicom_bmd_scale->current_value();
    const double offset = res->dicom_bmd_offset->current_value();
    // A scale of 0 or not a number would divide the values away: Hounsfield units alone then.
    const bool calibrated = scale != 1 || offset != 0;
    return calibrated && std::isfinite(scale) && scale != 0 ? value_mode::bone_density : value_mode::hounsfield;
}

wxString value_unit_suffix(value_mode mode)
{
    switch (mode) {
    case value_mode::bone_density:
        return " (mg/ml)";
    case value_mode::hounsfield:
        return " (HU)";
    case value_mode::raw:
        break;
    }
    return {};
}

double shown_value(double mean, value_mode mode)
{
    if (mode == value_mode::raw)
        return mean;
    // With a slope of 1 and an intercept of -1000, a mean of 1100 becomes 100 HU; a bone-density
    // offset of 20 and scale of 1.6 then give 50. The bone-density mode needs a scale other than
    // 0, which current_value_mode ensures.
    const double hu = mean * res->dicom_hum->current_value() + res->dicom_hub->current_value();
    if (mode == value_mode::hounsfield)
        return hu;
    return (hu - res->dicom_bmd_offset->current_value()) / res->dicom_bmd_scale->current_value();
}

bool write_object_measurements_csv(const wxString& path, int object)
{
    // Read once, so that the unit in the header and the values in every row agree.
    const value_mode mode = current_value_mode();
    std::vector<wxString> summaries;
    std::vector<wxString> frames;
    const long count = res->current_max_objects->current_value();
    // An index that matches no measured object leaves both lists empty, and the file then holds
    // just the header.
    for (int i = 0; i < count && i < object_record_count; ++i)
        if ((object == -1 || object == i) && has_measurements(i))
            measure_object(i, mode, summaries, frames);
    wxString text = "Object,Frame,Volume (cc),Area (sq mm),Perimeter (mm),Average enclosed data" +
                    value_unit_suffix(mode) + ", Centre x (mm), Centre y (mm), Centre z (mm)\r\n";
    for (const wxString& row : summaries)
        text += row + "\r\n";
    for (const wxString& row : frames)
        text += row + "\r\n";
    return replace_file_with(path, text, "measurement table");
}
