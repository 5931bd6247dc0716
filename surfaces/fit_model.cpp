#include "surfaces/fit_model.h"

namespace {

std::function<void(fit_model&, int)>& installed_refit()
{
    static std::function<void(fit_model&, int)> refit;
    return refit;
}

} // namespace

void install_target_refit(std::function<void(fit_model&, int)> refit)
{
    installed_refit() = std::move(refit);
}

void fit_model::add_target(const std::array<double, 3>& position, const std::array<double, 3>& normal)
{
    target.points.resize(static_cast<std::size_t>(target.count));
    target_normals.resize(static_cast<std::size_t>(target.count));
    target.points.push_back(position);
    target_normals.push_back(normal);
    ++target.count;
}

bool fit_model::remove_target(std::int32_t i)
{
    if (i < 0 || i >= target.count || static_cast<std::size_t>(i) >= target.points.size())
        return false;
    target.points.erase(target.points.begin() + i);
    if (static_cast<std::size_t>(i) < target_normals.size())
        target_normals.erase(target_normals.begin() + i);
    --target.count;
    return true;
}

void fit_model::target_points_changed(int flags)
{
    correspondences.clear();
    largest_correspondence = 0.0;
    if (installed_refit())
        installed_refit()(*this, flags);
}
