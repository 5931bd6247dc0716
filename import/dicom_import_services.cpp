/*
 * Forwards the calls of the DICOM service interface to dicom_utility, whose static members hold
 * the per-frame tables, the pixel size and the rescale between calls. After the read of index 0
 * the stored scales are compared with the files' pixel size and replaced when they differ.
 * install_dicom_import registers the service together with the display conversion.
 */
#include "import/dicom_import_services.h"

#include "import/dicom_utility.h"
#include "resources/display_derivation.h"
#include "resources/resource_record.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <cmath>
#include <new>

namespace {

// Data files hold scales to a millionth of a centimetre.
bool same_scale(double stored_cm, double file_cm)
{
    // The tolerance absorbs that rounding: 0.05 and 0.0500004 count as equal.
    return std::fabs(stored_cm - file_cm) <= 1e-6;
}

// A data set saved while Pixel Spacing was read the wrong way round holds its scales swapped.
// Its reopen reads the DICOM files again, and their pixel size is the one that holds.
void take_files_pixel_size(const wxString& source)
{
    if (!dicom_utility::last_file_dicom || !dicom_utility::pixel_size_in_file || dicom_utility::x_spacing.empty())
        return;
    // The first frame's spacing stands for the whole set, turned from mm into cm.
    const double x = dicom_utility::x_spacing[0] / 10, y = dicom_utility::y_spacing[0] / 10;
    // Read before the writes below, because the swap test and the warning need the old values.
    const double stored_x = res->xscale->pending_value(), stored_y = res->yscale->pending_value();
    if (same_scale(stored_x, x) && same_scale(stored_y, y))
        return;
    res->xscale->write(x);
    res->yscale->write(y);
    // Stored 0.05 x 0.08 against 0.08 x 0.05 in the files counts as swapped. This only adds a
    // sentence to the warning; the files' size is taken either way.
    const bool swapped = same_scale(stored_x, y) && same_scale(stored_y, x);
    wxLogWarning("%s: the data set's pixel size of %g x %g mm (across x down) is not that of its DICOM files (%s), "
                 "%g x %g mm: the files' is taken.%s",
                 res->ascii_filename->pending_value().GetFullName(), stored_x * 10, stored_y * 10,
                 wxFileName(source).GetFullName(), x * 10, y * 10,
                 swapped ? " The data set was saved when Pixel Spacing was read the wrong way round." : "");
    res->alert_string->write(wxString::Format("Pixel size taken from the DICOM files: %g x %g mm", x * 10, y * 10));
}

} // namespace

bool dicom_import_services::load_dicom_files(const wxString& path)
{
    return dicom_utility::load_dicom_files(wxFileName(path));
}

long dicom_import_services::read_dicom_data(const wxString& source, long index, long frame_number,
                                            std::uint16_t* samples16, std::uint8_t* image, std::int16_t* rf)
{
    try {
        const long read = dicom_utility::read_dicom_data(wxFileName(source), int(index), int(frame_number), samples16,
                                                         image, rf, nullptr);
        // Only the first index compares sizes, and only if something was read, so a read that
        // returns nothing leaves the stored scales alone.
        if (index == 0 && read > 0)
            take_files_pixel_size(source);
        return read;
    } catch (const std::bad_alloc&) {
        // The exception stops here, and the caller sees a read that returned 0.
        wxLogError("There is not enough memory to read %s.", source);
        return 0;
    }
}

dicom_sample_kind dicom_import_services::last_sample_kind() const
{
    return dicom_utility::frames_8bit ? dicom_sample_kind::eight_bit : dicom_sample_kind::sixteen_bit;
}

bool dicom_import_services::sort_dicom_frames()
{
    return dicom_utility::sort_dicom_frames();
}

void dicom_import_services::reorder_dicom_frames(std::vector<std::int32_t>& order)
{
    dicom_utility::reorder_dicom_frames(order);
}

dicom_frame_tables dicom_import_services::frame_tables() const
{
    return {dicom_utility::frame_pose, dicom_utility::x_spacing, dicom_utility::y_spacing, dicom_utility::content_time};
}

void dicom_import_services::restore_frame_tables(const dicom_frame_tables& tables)
{
    // The four tables are indexed by the same frame number, so they are put back together.
    dicom_utility::frame_pose = tables.poses;
    dicom_utility::x_spacing = tables.x_spacing;
    dicom_utility::y_spacing = tables.y_spacing;
    dicom_utility::content_time = tables.content_time;
}

std::optional<dicom_rescale> dicom_import_services::rescale() const
{
    // An empty result lets the caller tell a missing rescale from one with slope 1 and intercept
    // 0.
    if (!dicom_utility::rescale_found)
        return std::nullopt;
    return dicom_rescale{dicom_utility::slope, dicom_utility::intercept};
}

void install_dicom_import(dicom_import_services* services)
{
    install_dicom_services(services);
    // A null service installs an empty conversion, so dicom_to_display does not stay installed
    // without it.
    install_data16_display_conversion(services ? data16_display_conversion(dicom_utility::dicom_to_display)
                                               : data16_display_conversion{});
}
