// The surface mapping: nearest frames, per-vertex measurements, their results, the density
// histogram and the averages of the background densities.
#include "thickness/thickness_mapping.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "surfaces/recorded_frame_planes.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_operation_progress.h"
#include "surfaces/surface_thickness_colouring.h"
#include "thickness/density_fit.h"
#include "thickness/thickness.h"

#include <wx/app.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double unset = 1e10;

// Turns a fit error into the stored one: halved, plus 0.005 so that a perfect fit does not store
// 0. An error of 0.04 becomes 0.025. The unset mark passes unscaled, since readers compare it
// exactly.
double error_entry(double error)
{
    return error == unset ? unset : error * 0.5 + 0.005;
}

// The settings are read once per run, so a change made while the views repaint cannot mix two
// models in one result.
struct mapping_settings {
    bool endo = false, outer_layer = false, inner_layer = false, in_frame = false, local_density = false,
         metal = false;
    double cortical_b = unset;
};

mapping_settings read_settings()
{
    // Filled by position: the order must match the members of mapping_settings, and since most are
    // bool, a swap would compile unnoticed.
    return {res->thickness_endo_model->read(), res->thickness_outer_layer->read(), res->thickness_inner_layer->read(),
            res->thickness_in_frame->read(), res->thickness_local_density->read(), res->thickness_metal->read(),
            res->thickness_b->read()};
}

// Allocates the arrays of one pass with their empty entries.
void prepare_arrays(surface_mesh& mesh, const mapping_settings& s, bool density_pass)
{
    const std::size_t n = mesh.vertices.size();
    // When set, the thickness array holds cortical mass and the density array the background;
    // store_density_pass chooses by this flag.
    mesh.no_thickness = density_pass && !s.local_density;
    const auto replace = [n](std::vector<double>& a, double empty) { a.assign(n, empty); };
    // Swapping with an empty vector releases the memory. An empty array also tells the store
    // functions and the file code that the result does not exist.
    const auto drop = [](std::vector<double>& a) { std::vector<double>().swap(a); };
    replace(mesh.thickness, 0);
    mesh.display_value.assign(n, 0);
    replace(mesh.thickness_err, unset);
    // With local density on, densities of an earlier pass survive here because map_thickness reads
    // each one as the starting density of its vertex. An array of another length no longer belongs
    // to these vertices and is replaced.
    if (!(s.local_density && mesh.density.size() == n))
        replace(mesh.density, 0);
    if (density_pass)
        drop(mesh.surface_offset);
    else
        replace(mesh.surface_offset, 0);
    replace(mesh.blur, 0);
    replace(mesh.blur_err, unset);
    replace(mesh.trabecular, 0);
    replace(mesh.trabecular_err, unset);
    replace(mesh.soft_tissue, 0);
    if (s.endo) {
        replace(mesh.endo, 0);
        replace(mesh.endo_err, unset);
    } else {
        drop(mesh.endo);
        drop(mesh.endo_err);
    }
    if (!density_pass && s.outer_layer) {
        replace(mesh.joint, 0);
        replace(mesh.joint_err, unset);
    } else {
        drop(mesh.joint);
        drop(mesh.joint_err);
    }
}

// Puts a vertex back to its empty entries after a failed or rejected fit. Thickness, its errors
// and the density exist in both kinds of run; the other arrays may have been dropped, hence the
// tests for emptiness.
void store_empty(surface_mesh& mesh, std::size_t k, bool keep_density)
{
    mesh.thickness[k] = 0;
    mesh.thickness_err[k] = unset;
    if (!keep_density)
        mesh.density[k] = 0;
    for (auto* a : {&mesh.surface_offset, &mesh.blur, &mesh.endo, &mesh.joint, &mesh.trabecular, &mesh.soft_tissue})
        if (!a->empty())
            (*a)[k] = 0;
    for (auto* a : {&mesh.blur_err, &mesh.endo_err, &mesh.joint_err, &mesh.trabecular_err})
        if (!a->empty())
            (*a)[k] = unset;
}

// Thickness (mm) between the outer edge and the inner one, or the middle of the endocortical
// zone, across the slices when the lines lie in the frame.
double measured_thickness(const thickness& r, const mapping_settings& s, double c)
{
    // With an endocortical zone the inner edge is taken at its middle: edges at 0.7 and 0.8 with
    // the outer edge at 0.5 give 0.25, or 2.5 mm after the factor of 10.
    const double inner = s.endo && r.error.endo != unset
                             ? (r.positions.extended_second_edge + r.positions.second_edge) / 2
                             : r.positions.second_edge;
    const double t = (inner - r.positions.first_edge) * 10;
    // A line kept in the slice crosses a tilted layer at a slant and comes out too long. The
    // factor is the sine of the tilt: c = 0.6 turns 2.5 mm into 2.0 mm. The max guards the root
    // when rounding lifts c above 1.
    return s.in_frame ? t * std::sqrt(std::max(0.0, 1 - c * c)) : t;
}

// Stores the results that mapping and density pass have in common. Each value goes in as 0 when
// its error is unset, so the error array tells a measured 0 from a missing one.
void store_shared(surface_mesh& mesh, std::size_t k, const thickness& r)
{
    const bool blur = r.error.blur != unset;
    mesh.blur[k] = blur ? r.blur_sigma * 10 : 0;
    mesh.blur_err[k] = error_entry(r.error.blur);
    if (!mesh.endo.empty()) {
        const bool endo = r.error.endo != unset;
        mesh.endo[k] = endo ? (r.positions.extended_second_edge - r.positions.second_edge) * 10 : 0;
        mesh.endo_err[k] = error_entry(r.error.endo);
    }
    const bool inner = r.error.inner_density != unset;
    mesh.trabecular[k] = inner ? r.density.inner : 0;
    mesh.trabecular_err[k] = error_entry(r.error.inner_density);
    // Has no error array of its own; store_averages goes by the thickness error instead.
    mesh.soft_tissue[k] = r.density.outer;
}

void store_mapping(surface_mesh& mesh, std::size_t k, const thickness& r, const mapping_settings& s, double c)
{
    // A fit without a thickness error counts as failed, even if the fit itself reports success.
    if (!r.fit_ok || r.error.thickness == unset) {
        store_empty(mesh, k, false);
        return;
    }
    mesh.thickness[k] = measured_thickness(r, s, c);
    // If the cortical density was neither set beforehand nor given an error by the fit, the
    // thickness is kept but its error is marked unset.
    mesh.thickness_err[k] =
        s.cortical_b == unset && r.error.cortical_density == unset ? unset : error_entry(r.error.thickness);
    mesh.density[k] = r.density.cortical;
    // Distance in mm from the detected outer edge to the point at outer_fraction along the line;
    // positive when the edge comes before that point.
    mesh.surface_offset[k] = (r.line_length * r.outer_fraction - r.positions.first_edge) * 10;
    store_shared(mesh, k, r);
    // Empty unless the outer layer is being modelled, as prepare_arrays decides.
    if (!mesh.joint.empty()) {
        const bool joint = r.error.outer_layer != unset;
        mesh.joint[k] = joint ? (r.positions.first_edge - r.positions.outer_second) * 10 : 0;
        mesh.joint_err[k] = error_entry(r.error.outer_layer);
    }
}

// Uses one measurement in two ways: it adds to the sums from which the blurs are regressed, and it
// gives the density fit a point of mass against peak. The per-vertex arrays are filled as well.
void store_density_pass(surface_mesh& mesh, std::size_t k, const thickness& r, const mapping_settings& s, double c,
                        density_pass& pass, density_fit& fit)
{
    // Writing !(rms > 0) rejects NaN along with zero. With a cortical density already set, every
    // vertex is rejected, as its peak would only repeat the setting.
    if (!r.fit_ok || s.cortical_b != unset || !(r.rms_residual > 0) || (s.metal && r.metal)
        || r.error.thickness == unset) {
        store_empty(mesh, k, false);
        return;
    }
    const double t = measured_thickness(r, s, c);
    const double background = (r.density.outer + r.density.inner) / 2;
    const double peak = r.density.cortical;
    const double sigma = std::max(0.0001, r.blur_sigma * 10);
    // A well-determined blur counts for more: an error of 0 gives 200 before squaring, while an
    // unset error of 1e10 gives practically nothing.
    const double blur_weight = 2 / (r.error.blur + 0.01);
    // Lines in the slice get full weight and lines along z none.
    const double w = (1 - std::fabs(c)) * peak * blur_weight * blur_weight;
    // Sums for a weighted straight line of sigma squared against c squared, which
    // density_pass_blurs solves.
    pass.sum_w += w;
    pass.sum_wc2 += w * c * c;
    pass.sum_ws2 += w * sigma * sigma;
    pass.sum_ws2c2 += w * sigma * sigma * c * c;
    pass.sum_wc4 += w * c * c * c * c;
    // Density above the mean of both sides times thickness: a peak of 1200 over a background of
    // 200 across 1.5 mm gives 1500.
    const double mass = (peak - background) * t;
    // Lines within about 26 degrees of the slice axis stay out of the density fit, but their
    // results are still stored.
    if (std::fabs(c) < 0.9)
        fit.add(mass, peak, r.error.thickness);
    mesh.thickness_err[k] = error_entry(r.error.thickness);
    mesh.thickness[k] = mesh.no_thickness ? mass : t;
    mesh.density[k] = mesh.no_thickness ? background : peak;
    store_shared(mesh, k, r);
}

// The mean of `values` where `errors` is set, over every mesh; none without such a vertex.
std::optional<double> mean_where_measured(const surface_interp& surface, std::vector<double> surface_mesh::*values,
                                          std::vector<double> surface_mesh::*errors)
{
    double sum = 0;
    long count = 0;
    for (const surface_mesh& mesh : surface.meshes) {
        const auto& v = mesh.*values;
        const auto& e = mesh.*errors;
        // Arrays that were dropped or belong to another vertex count are passed over, so e[k]
        // below stays in range.
        if (v.size() != mesh.vertices.size() || e.size() != mesh.vertices.size())
            continue;
        for (std::size_t k = 0; k < v.size(); ++k)
            if (e[k] != unset)
                sum += v[k], ++count;
    }
    // No measured vertex gives no mean, so the caller leaves the setting unset.
    if (count == 0)
        return std::nullopt;
    return sum / double(count);
}

// Fills in only those averages that are still unset; a value already there is kept. After a
// cancelled run the means cover the vertices measured so far, as the rest still carry unset
// errors.
void store_averages(const surface_interp& surface)
{
    if (res->thickness_c_average->read() == unset)
        if (const auto mean = mean_where_measured(surface, &surface_mesh::trabecular, &surface_mesh::trabecular_err)) {
            res->thickness_c_average->write(*mean);
            base_res_t::make_pending_writes_happen();
        }
    if (res->thickness_a_average->read() == unset)
        if (const auto mean = mean_where_measured(surface, &surface_mesh::soft_tissue, &surface_mesh::thickness_err)) {
            res->thickness_a_average->write(*mean);
            base_res_t::make_pending_writes_happen();
        }
}

bool volume_is_loaded()
{
    // Two frames are the minimum because map_thickness compares the first two planes to find the
    // stacking direction.
    return res->pos_rec->read() && res->buf_dicom->read() && res->buf_frames->read() >= 2 && frame_buffer;
}

wxString pass_message(long i, long total, const density_pass* pass, const density_fit* fit)
{
    wxString text = wxString::Format("Calculating thickness values close to point %li of %li.\n", i, total);
    // The fit is used only with a pass, so both may be null in a plain mapping.
    if (!pass)
        return text;
    const std::array<double, 2> blurs = density_pass_blurs(*pass);
    // The +/- figures are two standard deviations, and 2.3548 turns a Gaussian sigma into its full
    // width at half maximum: 1 mm becomes 2.35 mm.
    if (fit->succeeded())
        return text + wxString::Format("Estimated real cortical density is %.0lf+/-%.0lf HU (background %.0lf+/-%.0lf HU).\n"
                                       "Estimated FWHM blur is %.2lf (modelled) or %.2lf mm (in), %.2lf mm (out).",
                                       pass->density, 2 * std::sqrt(pass->density_variance), pass->background,
                                       2 * std::sqrt(pass->background_variance), 2.3548 * pass->sigma,
                                       2.3548 * blurs[0], 2.3548 * blurs[1]);
    return text + wxString::Format("Not enough information to determine density.\n"
                                   "Estimated FWHM blur is %.2lf mm (in), %.2lf mm (out).",
                                   2.3548 * blurs[0], 2.3548 * blurs[1]);
}

// Moves the views to the frame being measured and lets them repaint.
void follow_in_views(long frame)
{
    if (res->buf_current_frame->read() != frame)
        res->buf_current_frame->write(frame);
    res->redisplay_thickness->write_no_changeprocs();
    base_res_t::make_pending_writes_happen();
    // The console base of the application: this library links no GUI classes.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->Yield(true);
}

} // namespace

std::array<double, 2> density_pass_blurs(const density_pass& pass)
{
    std::array<double, 2> blurs{};
    // The order of the sums matters more than the parameter names: passed this way, the first
    // result is the blur at c = 0, in the slice, and the second the blur at c = 1, across slices.
    thickness::blur_from_sums(pass.sum_wc2, pass.sum_ws2, pass.sum_w, pass.sum_ws2c2, pass.sum_wc4, blurs[0], &blurs[1]);
    return blurs;
}

// Finds the nearest frame of each vertex, then measures the vertices one by one and stores each
// result before the next. With a pass it gathers the density estimate, without one it maps
// thickness. A missing volume, planes or measurement object returns before any array is touched; a
// cancel keeps what was measured and leaves the other vertices empty.
void map_thickness(surface_interp& surface, density_pass* pass)
{
    if (!volume_is_loaded())
        return;
    const auto planes = recorded_frame_planes();
    // A single shared object that each measure call fills anew, so its results must be stored
    // before the next vertex.
    thickness* measurement = res->thickness->read();
    if (!planes || planes->size() < 2 || !measurement)
        return;
    const mapping_settings settings = read_settings();
    const double x_scale = res->xscale->read(), y_scale = res->yscale->read();
    // A stack whose slices step backwards along their normal measures with z turned round.
    const double z0 = mtx_transform_point((*planes)[0].world_to_image, {}).z;
    const double z1 = mtx_transform_point((*planes)[1].world_to_image, {}).z;
    const double z_sign = z1 > z0 ? -1.0 : 1.0;

    long total = 0;
    for (const surface_mesh& mesh : surface.meshes)
        total += long(mesh.vertices.size());
    const long divisor = progress_divisor(total);
    // Done for all meshes before the first measurement, as the store functions write into these
    // arrays by index.
    for (surface_mesh& mesh : surface.meshes)
        prepare_arrays(mesh, settings, pass != nullptr);

    // One flat list over all meshes, in the same order in which i counts later; an excluded vertex
    // gets -1 so that the two stay in step.
    std::vector<std::int32_t> nearest;
    nearest.reserve(std::size_t(total));
    for (const surface_mesh& mesh : surface.meshes)
        for (const surface_vertex& v : mesh.vertices) {
            std::int32_t best_frame = -1;
            double best = unset;
            for (std::size_t f = 0; f < planes->size() && !excluded_from_thickness(v); ++f) {
                // Distance from the frame's plane, without regard to the frame's edges. On a tie
                // the earlier frame is kept.
                const double z = std::fabs(mtx_transform_point((*planes)[f].world_to_image, {v.x, v.y, v.z}).z);
                if (z < best)
                    best = z, best_frame = std::int32_t(f);
            }
            nearest.push_back(best_frame);
        }

    density_fit fit(pass);
    const long frame_at_start = res->buf_current_frame->read();
    const wxString title = (pass ? "Estimating density for " : "Mapping thickness over ") + progress_object_name(surface.object_index());
    std::unique_ptr<surface_operation_progress> progress =
        open_surface_progress({title, pass_message(0, total, nullptr, nullptr) + "\n\n", int(total / divisor),
                               !res->in_script->read(), 500});
    std::uint64_t last_update = progress_clock_now(), last_fit = last_update;
    // Seconds of measuring to let pass before the views are moved again; each progress update
    // takes 0.2 off.
    double view_budget = 0.2;
    long i = 0;
    bool cancelled = false;
    for (surface_mesh& mesh : surface.meshes) {
        // i counts vertices across all meshes and must advance with k even for skipped ones, as it
        // indexes the nearest-frame list.
        for (std::size_t k = 0; k < mesh.vertices.size() && !cancelled; ++k, ++i) {
            const std::uint64_t vertex_start = progress_clock_now();
            // The clock limits updates to about five a second; the last vertex forces one so that
            // the display reaches the end.
            const bool update = progress_seconds_since(last_update) > 0.2 || i == total - 1;
            if (update) {
                last_update = vertex_start;
                // Refitting costs more than counting on, so it runs at most every two seconds and
                // once more at the last vertex.
                if (pass && (progress_seconds_since(last_fit) > 2 || i == total - 1)) {
                    fit.run();
                    last_fit = vertex_start;
                }
                if (progress && !progress->update(int(i / divisor), pass_message(i, total, pass, &fit))) {
                    cancelled = true;
                    break;
                }
            }
            const std::int32_t f = nearest[std::size_t(i)];
            // Excluded vertices keep the empty entries from prepare_arrays.
            if (f < 0)
                continue;
            const surface_vertex& v = mesh.vertices[k];
            const mtx& m = (*planes)[std::size_t(f)].world_to_image;
            const point3 p = mtx_transform_point(m, {v.x, v.y, v.z});
            const point3 n = point3_unit({v.nx, v.ny, v.nz});
            const point3 origin = mtx_transform_point(m, {});
            // Subtracting the transformed origin removes the translation and leaves the rotated
            // direction.
            const point3 tip = mtx_transform_point(m, n);
            // Position in pixels of the frame; the distance from the plane is divided by the x
            // scale too, so depth is also in pixel widths.
            const std::array<double, 3> at{p.x / x_scale, p.y / y_scale, z_sign * p.z / x_scale};
            const std::array<double, 3> along{tip.x - origin.x, tip.y - origin.y, z_sign * (tip.z - origin.z)};
            const double c = along[2];
            // A vertex the last local-density mapping left without a density takes the configured one.
            const double prior = !pass && settings.local_density && mesh.density[k] > 0 ? mesh.density[k] : unset;
            // An unset prior means that no density is prescribed for this vertex.
            measurement->measure(f, at, along, settings.in_frame, settings.inner_layer, settings.outer_layer, prior);
            if (update) {
                view_budget -= 0.2;
                if (view_budget <= 0) {
                    follow_in_views(f);
                    // Moving the views earns a pause of six times what this vertex and the repaint
                    // took: 0.15 s gives 0.9, used up after five updates, so repainting stays a
                    // small share of the run.
                    view_budget = 6 * progress_seconds_since(vertex_start);
                }
            }
            if (pass)
                store_density_pass(mesh, k, *measurement, settings, c, *pass, fit);
            else
                store_mapping(mesh, k, *measurement, settings, c);
        }
        if (cancelled)
            break;
    }
    if (pass) {
        // Following the measurement may have moved the views, so a density pass returns them to
        // the frame shown at the start.
        if (res->buf_current_frame->read() != frame_at_start)
            res->buf_current_frame->write(frame_at_start);
        base_res_t::make_pending_writes_happen();
        // Comes after the loop, when no more points are added to the fit.
        fit.mark_rejected_bins();
    }
    store_averages(surface);
}
