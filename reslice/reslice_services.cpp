#include "reslice/reslice_services.h"

#include "reslice/crossing_list.h"

#include <wx/log.h>

namespace {

// Doppler classes of a colour index: grey, one flow band, the other.
int index_class(int index)
{
    return index < 128 ? 0 : (index < 192 ? 1 : 2);
}

int weighted_mean(int first, int second, int first_weight, int second_weight)
{
    return (first * first_weight + second * second_weight + 32768) >> 16;
}

reslice_services default_services()
{
    reslice_services services;
    services.surface_intersection = [](surface_interp*, int, int, double, crossing_list&) { return false; };
    services.generate_3d_elastogram = [] {};
    services.generate_freehand_3d_elastogram = [] {};
    services.blend_indices = [](int first, int second, int first_weight, int second_weight) {
        if (index_class(first) != index_class(second))
            return first_weight >= second_weight ? first : second;
        return weighted_mean(first, second, first_weight, second_weight);
    };
    services.blend_scale_indices = weighted_mean;
    services.get_reslice_subsampling = [](int& pixel, int& slice) {
        pixel = 2;
        slice = 2;
    };
    services.open_progress = [](const wxString&, const wxString&, int) { return std::unique_ptr<build_progress>(); };
    services.save_picture = [](std::uint8_t*, int, int, const wxString& path, picture_type) {
        wxLogError("The picture \"%s\" cannot be saved: no picture writer is installed.", path);
        return false;
    };
    services.pressure_sweep = [] { return 1; };
    return services;
}

} // namespace

reslice_services& installed_reslice_services()
{
    static reslice_services services = default_services();
    return services;
}

void install_default_reslice_services()
{
    installed_reslice_services() = default_services();
}
