/*
 * Connects the current shape model to hooks that lower code calls, one for refitting and three for
 * reading or moving the model. The installer only stores functions. Each of them looks the model
 * up again when it runs, so the hooks follow whatever model the resource holds at that time.
 */
#include "surfaces/fit_model_services.h"

#include "outline/model_moves.h"
#include "resources/resource_record.h"
#include "surfaces/fit_model.h"

namespace {

void refit_targets(fit_model& model, int reset_range)
{
    // A squared radius cannot be negative, so -1 matches no radius kept from an earlier search.
    model.model.searched_radius2 = -1.0;
    if (model.target.count > 0) {
        model.target.compute_extent(model.target.loaded_vertices);
        model.build_search_grid();
        if (reset_range)
            model.controls->search_range_to_maximum();
        model.find_closest_points();
    }
    // Written even without target points, so the surface's listeners still hear of the edit.
    res->surface200->write(res->surface200->current_value());
}

fit_model* the_model()
{
    return res ? res->fit_model->current_value() : nullptr;
}

} // namespace

void install_shape_model_services()
{
    install_target_refit(refit_targets);
    shape_model_access& access = installed_shape_model_access();
    access.read = [](mtx& registration, point3& centroid) {
        const fit_model* model = the_model();
        // On false both output arguments are left as the caller had them.
        if (!model || model->model.count == 0)
            return false;
        registration = model->registration;
        centroid = model->model.centroid;
        return true;
    };
    access.set_scaled_registration = [](const mtx& registration, double factor) {
        if (fit_model* model = the_model())
            model->set_scaled_registration_matrix(registration, factor);
    };
    access.reflect = [] {
        if (fit_model* model = the_model())
            model->reflect_registration_matrix();
    };
}
