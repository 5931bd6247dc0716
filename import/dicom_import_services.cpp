#include "import/dicom_import_services.h"

#include "import/dicom_utility.h"
#include "resources/display_derivation.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <new>

bool dicom_import_services::load_dicom_files(const wxString& path)
{
    return dicom_utility::load_dicom_files(wxFileName(path));
}

long dicom_import_services::read_dicom_data(const wxString& source, long index, long frame_number,
                                            std::uint16_t* samples16, std::uint8_t* image, std::int16_t* rf)
{
    try {
        return dicom_utility::read_dicom_data(wxFileName(source), int(index), int(frame_number), samples16, image,
                                              rf, nullptr);
    } catch (const std::bad_alloc&) {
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
    dicom_utility::frame_pose = tables.poses;
    dicom_utility::x_spacing = tables.x_spacing;
    dicom_utility::y_spacing = tables.y_spacing;
    dicom_utility::content_time = tables.content_time;
}

std::optional<dicom_rescale> dicom_import_services::rescale() const
{
    if (!dicom_utility::rescale_found)
        return std::nullopt;
    return dicom_rescale{dicom_utility::slope, dicom_utility::intercept};
}

void install_dicom_import(dicom_import_services* services)
{
    install_dicom_services(services);
    install_data16_display_conversion(services ? data16_display_conversion(dicom_utility::dicom_to_display)
                                               : data16_display_conversion{});
}
