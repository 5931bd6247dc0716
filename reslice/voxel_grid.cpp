/*
 * Turns a reslice's size and extent into choice labels, a sampling step and an output grid.
 * voxel_choice_labels and voxel_step_of_choice must keep one order, pixel multiples first and then
 * millimetre spacings, because only the index links a label to its step.
 */
#include "reslice/voxel_grid.h"

#include <cmath>

namespace {

constexpr std::int64_t bytes_per_megabyte = 1048576;

// Whole megabytes of `planes` planes of width x height bytes.
std::int64_t whole_megabytes(std::int64_t width, std::int64_t height, double planes)
{
    // Written as a negated test so that a NaN count is turned away as well.
    if (!(planes >= 1.0))
        return 0;
    return width * height * static_cast<std::int64_t>(planes) / bytes_per_megabyte;
}

double planes_in(double extent, double spacing)
{
    // The plane at 0 counts too: extent 10 with spacing 4 gives floor(2.5) + 1 = 3 planes.
    return std::isfinite(extent) && extent >= 0.0 && spacing > 0.0 ? std::floor(extent / spacing) + 1.0 : 0.0;
}

} // namespace

std::vector<wxString> voxel_choice_labels(std::int64_t width, std::int64_t height, double extent, double pixel_cm)
{
    std::vector<wxString> labels;
    const std::int64_t full = whole_megabytes(width, height, planes_in(extent, pixel_cm));
    // Step i thins all three axes, so 800 full megabytes show as 100.00 for i = 2.
    for (long i = 1; i <= voxel_pixel_choices; ++i)
        labels.push_back(wxString::Format("Resolution and spacing = %2li pixel widths       (size = %5.2fMb)", i,
                                          static_cast<double>(static_cast<float>(full) / float(i * i * i))));
    const std::int64_t per_mm = whole_megabytes(width, height, planes_in(extent, 0.1));
    for (long j = 1; j <= voxel_spacing_choices; ++j)
        labels.push_back(wxString::Format("Resolution = 1 pixel width, spacing = %2li mm   (size = %5.2fMb)", j,
                                          static_cast<double>(static_cast<float>(per_mm) / float(j))));
    return labels;
}

voxel_step voxel_step_of_choice(int choice, double pixel_cm)
{
    if (choice < voxel_pixel_choices)
        return {choice + 1, (choice + 1) * pixel_cm};
    // Index 8 is the first millimetre choice, 0.1 cm; index 27 gives 2.0 cm.
    return {1, (choice - voxel_pixel_choices + 1) * 0.1};
}

voxel_grid voxel_grid_of(std::int64_t width, std::int64_t height, double extent, const voxel_step& step)
{
    const std::int64_t f = step.pixel_step;
    const double planes = planes_in(extent, step.spacing);
    if (f < 1 || width < 1 || height < 1 || planes < 1.0 || planes > 1e9)
        return {};
    return {(width - 1) / f + 1, (height - 1) / f + 1, static_cast<std::int64_t>(planes)};
}
