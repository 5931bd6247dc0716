// Fitting the shape model: the similarity that carries its landmarks onto the placed ones,
// and the iterations of closest-point fitting (rigid with scale, shape modes, or LAD, a
// blend of local rigid moves of vertex neighbourhoods).
#include "surfaces/fit_model.h"

#include "resources/qv_lmder.h"
#include "resources/resource_record.h"
#include "segmentation/landmarks.h"
#include "surfaces/fit_model_random.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double landmark_tolerance = 1e-5;
constexpr double iteration_tolerance = 0.1;
// Bounds the new starts after the first solve, so a registration solves at most 101 times.
constexpr int landmark_restarts = 100;

std::uint32_t& random_state()
{
    // Being local, the state is set up on first use, so a seed given during static initialisation
    // holds.
    static std::uint32_t state = 1;
    return state;
}

struct landmark_problem {
    const fit_model* model;
    std::vector<point3> placed;  // mm, in model landmark order
};

struct match_problem {
    fit_model* model;
    double radius2;
};

// A point without a target gives three zeros: it pulls at nothing, and the number of residuals
// stays what the solver was told.
void put_residual(double* out, const point3& p, const point3* target)
{
    out[0] = target ? p.x - target->x : 0;
    out[1] = target ? p.y - target->y : 0;
    out[2] = target ? p.z - target->z : 0;
}

// The target point vertex i is matched to, or null when it has no valid match.
const point3* matched_target(const match_problem& problem, std::size_t i)
{
    const fit_model& m = *problem.model;
    if (!m.valid_match(static_cast<std::int32_t>(i), problem.radius2))
        return nullptr;
    const auto j = static_cast<std::size_t>(m.model.closest_index[i]);
    // An index beyond the present target list counts as no match.
    return j < m.target.loaded_vertices.size() ? &m.target.loaded_vertices[j] : nullptr;
}

int fit_model_landmark_residuals(void* p, int, int, const double* x, double* fvec, int)
{
    const auto& problem = *static_cast<const landmark_problem*>(p);
    const fit_model& m = *problem.model;
    const mtx s = m.similarity(x);
    for (std::size_t k = 0; k < problem.placed.size(); ++k) {
        const point3& v = m.model.vertices[static_cast<std::size_t>(m.model_landmarks[k].vertex)];
        put_residual(fvec + 3 * k, mtx_transform_point(s, v), &problem.placed[k]);
    }
    return 0;
}

// Without usable modes x is the seven-parameter similarity; with modes x holds their weights and
// the registration stays fixed. The matches don't change during a solve, so fit_ssm renews them
// afterwards.
int fit_model_shape_residuals(void* p, int, int n, const double* x, double* fvec, int)
{
    const auto& problem = *static_cast<const match_problem*>(p);
    const fit_model& m = *problem.model;
    const std::int32_t k = m.usable_modes();
    const mtx place = k < 1 ? m.similarity(x) : m.registration;
    for (std::size_t i = 0; i < m.model.vertices.size(); ++i) {
        const point3* target = matched_target(problem, i);
        const point3 v = k < 1 ? m.model.vertices[i] : m.mode_vertex(static_cast<std::int32_t>(i), x, n);
        put_residual(fvec + 3 * i, mtx_transform_point(place, v), target);
    }
    return 0;
}

int fit_model_lad_residuals(void* p, int, int n, const double* x, double* fvec, int)
{
    const auto& problem = *static_cast<const match_problem*>(p);
    const fit_model& m = *problem.model;
    // Six parameters are a full pose, three a translation only. The move is made about the model's
    // centroid in model coordinates, and the registration follows it.
    const mtx local = n == 6 ? mtx_from_pose(x[0], x[1], x[2], x[3], x[4], x[5]) : mtx_translation(x[0], x[1], x[2]);
    const mtx place = mtx_multiply(m.registration,
                                   mtx_multiply(m.model.add_centroid, mtx_multiply(local, m.model.subtract_centroid)));
    // fit_lad sets lad_vertex before each solve; it tells this function whose neighbourhood is
    // being fitted.
    const std::vector<std::int32_t>& around = m.neighbours[static_cast<std::size_t>(m.lad_vertex)];
    for (std::size_t k = 0; k < around.size(); ++k) {
        const auto j = static_cast<std::size_t>(around[k]);
        put_residual(fvec + 3 * k, mtx_transform_point(place, m.model.vertices[j]), matched_target(problem, j));
    }
    return 0;
}

// The solver varies offsets from the start values: its difference steps scale with the
// parameters, so a start value of rounding size (a projection near 0, an angle of 1e-15)
// would get steps too small to change any residual.
struct offset_problem {
    lmdif_function residuals;
    void* problem;
    std::vector<double> start;
    // Rewritten as start plus offset on every call, so the wrapped function sees real parameters
    // and not offsets.
    std::vector<double> x;
};

int offset_residuals(void* p, int m, int n, const double* offset, double* fvec, int flag)
{
    auto& o = *static_cast<offset_problem*>(p);
    for (int i = 0; i < n; ++i)
        o.x[static_cast<std::size_t>(i)] = o.start[static_cast<std::size_t>(i)] + offset[i];
    return o.residuals(o.problem, m, n, o.x.data(), fvec, flag);
}

// Solves in place; the solution stays at its start when the solver cannot run.
void solve(lmdif_function residuals, void* problem, int m, int n, double* x, double tolerance)
{
    offset_problem o{residuals, problem, std::vector<double>(x, x + n), std::vector<double>(x, x + n)};
    std::vector<double> offset(static_cast<std::size_t>(n), 0.0);
    std::vector<double> fvec(static_cast<std::size_t>(m));
    int info = 0;
    // info is not read: offsets still at 0 simply give back the start values below.
    qv_lmdif(offset_residuals, &o, m, n, offset.data(), fvec.data(), tolerance, info, nullptr);
    for (int i = 0; i < n; ++i)
        x[i] = o.start[static_cast<std::size_t>(i)] + offset[static_cast<std::size_t>(i)];
}

double distance(const point3& a, const point3& b)
{
    const point3 d = point3_sub(a, b);
    return std::sqrt(point3_dot(d, d));
}

} // namespace

void seed_fit_model_random(std::uint32_t seed)
{
    random_state() = seed;
}

int fit_model_random()
{
    // The unsigned product wraps round modulo 2^32 as intended. From state 1 the next state is
    // 2745024, and its bits 16 to 30 give 41.
    random_state() = random_state() * 214013u + 2531011u;
    return static_cast<int>((random_state() >> 16) & 0x7fff);
}

// Pairs landmarks by exact name, the first placed one winning among equals, and names all missing
// ones in a single warning. Missing ones keep -1 in landmark_match, so the indices may be used
// only after a true result.
bool fit_model::check_for_landmarks()
{
    if (model_landmarks.size() < 3) {
        wxLogWarning("First load a shape model\n");
        return false;
    }
    const landmarks* placed = res->landmarks->current_value();
    wxString message = "First place a landmark on:\n";
    bool missing = false;
    // As long as the model's landmark list, whatever its length.
    landmark_match.assign(model_landmarks.size(), -1);
    for (std::size_t k = 0; k < model_landmarks.size(); ++k) {
        const auto& entries = placed->entries;
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const landmark& mark) { return mark.name == model_landmarks[k].name; });
        if (found != entries.end()) {
            landmark_match[k] = static_cast<std::int32_t>(found - entries.begin());
        } else {
            message += model_landmarks[k].name + "\n";
            missing = true;
        }
    }
    if (missing)
        wxLogWarning("%s", message);
    return !missing;
}

void fit_model::register_landmarks()
{
    if (!check_for_landmarks())
        return;
    // Deformations by modes or LAD are dropped: the similarity is found for the shape as loaded.
    model.vertices = model.loaded_vertices;
    model.compute_normals();
    shape_from_modes = true;
    registration = mtx_identity();
    // Changes over on each call that gets this far, so two registrations in a row run with
    // opposite values.
    reflected = !reflected;
    landmark_problem problem{this, {}};
    const landmarks* placed = res->landmarks->current_value();
    for (const std::int32_t index : landmark_match) {
        const auto& position = placed->entries[static_cast<std::size_t>(index)].position;
        // Placed positions are in centimetres, the model in millimetres: 1.5 becomes 15.
        problem.placed.push_back({10 * position[0], 10 * position[1], 10 * position[2]});
    }
    const int residuals = 3 * static_cast<int>(problem.placed.size());
    double x[7] = {0, 0, 0, 0, 0, 0, 1};
    solve(fit_model_landmark_residuals, &problem, residuals, 7, x, landmark_tolerance);
    // The solver has no bounds, so the scale x[6] can end at zero or below; the negated test also
    // catches a NaN. Each new try starts from random angles with scale 1.
    for (int restart = 0; restart < landmark_restarts && !(x[6] > 0); ++restart) {
        x[0] = x[1] = x[2] = 0;
        // A draw of 0 gives -180 degrees, 32767 gives 180.
        for (int angle = 3; angle < 6; ++angle)
            x[angle] = fit_model_random() / 32767.0 * 360.0 - 180.0;
        x[6] = 1;
        solve(fit_model_landmark_residuals, &problem, residuals, 7, x, landmark_tolerance);
    }
    registration = similarity(x);
    if (target.count > 0)
        find_closest_points();
    rebuild_surface();
}

void fit_model::prepare_shape()
{
    // Goes back to the loaded shape when no modes are in use, or when a LAD fit left a shape and
    // SSM is now selected. With modes in use and LAD selected the shape stays, so LAD steps build
    // on each other.
    if (modes_in_use == 0 || (!shape_from_modes && !controls->lad_selected())) {
        model.vertices = model.loaded_vertices;
        model.compute_normals();
        shape_from_modes = true;
    }
}

// Does one iteration: solves against the present matches by LAD, similarity or modes, then finds
// new matches for the moved model. Repeated calls bring the model closer step by step.
void fit_model::fit_ssm()
{
    const bool lad = controls->lad_selected();
    const double radius2 = search_radius2();
    if (cell_size == 0 || model.count == 0 || target.count == 0)
        return;
    // Matches searched within a smaller radius may lack the farther points. After a larger search
    // no renewal is needed, as valid_match is given the present radius.
    if (radius2 > model.searched_radius2)
        find_closest_points();
    match_problem problem{this, radius2};
    const auto vertex_count = static_cast<int>(model.vertices.size());
    // With a LAD radius of 0 the fit falls through to the similarity or the modes.
    if (lad && lad_radius > 0) {
        fit_lad(radius2);
    } else if (const std::int32_t k = usable_modes(); k < 1) {
        // The determinant is the cube of the scale, negative when mirrored. Zero must stop here
        // because the matrix is divided by its cube root below.
        const double det = mtx_det3(registration);
        if (det == 0 || !std::isfinite(det)) {
            wxLogWarning("The shape model's registration is flat or not a number; fit it to the landmarks first");
            return;
        }
        mtx start = registration;
        reflected = det < 0;
        // The mirror is taken out of the first column, since a pose can describe only a rotation.
        // A mirrored registration of scale 2 has determinant -8, which turns to 8; s is then 2,
        // and halving the entries leaves the rotation. The translation column is not divided.
        if (reflected)
            for (int r = 0; r < 3; ++r)
                start.m[r][0] = -start.m[r][0];
        const double s = std::cbrt(mtx_det3(start));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                start.m[r][c] /= s;
        double x[7];
        mtx_to_pose(start, x[0], x[1], x[2], x[3], x[4], x[5]);
        x[6] = s;
        solve(fit_model_shape_residuals, &problem, 3 * vertex_count, 7, x, iteration_tolerance);
        registration = similarity(x);
    } else {
        // Start from the projection of the current shape on the modes.
        std::vector<double> b(static_cast<std::size_t>(k), 0.0);
        // The mean runs x, y, z for each vertex: v = 7 is the y of vertex 2. Rows of the basis are
        // mode_count long even when only the first k modes are used.
        for (std::size_t v = 0; v < ssm_mean.size(); ++v) {
            const point3& p = model.vertices[v / 3];
            const double offset = (v % 3 == 0 ? p.x : v % 3 == 1 ? p.y : p.z) - ssm_mean[v];
            for (std::int32_t j = 0; j < k; ++j)
                b[static_cast<std::size_t>(j)] += offset * ssm_basis[v * static_cast<std::size_t>(mode_count) + j];
        }
        solve(fit_model_shape_residuals, &problem, 3 * vertex_count, k, b.data(), iteration_tolerance);
        for (int i = 0; i < vertex_count; ++i)
            model.vertices[static_cast<std::size_t>(i)] = mode_vertex(i, b.data(), k);
        model.compute_normals();
    }
    find_closest_points();
    rebuild_surface();
}

void fit_model::fit_lad(double radius2)
{
    match_problem problem{this, radius2};
    const std::size_t n = model.vertices.size();
    neighbours.resize(n);
    lad_parameters.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        neighbours[i].clear();
        // Each vertex is its own neighbour, since its distance 0 is below the positive radius.
        for (std::size_t j = 0; j < n; ++j)
            if (distance(model.vertices[i], model.vertices[j]) < lad_radius)
                neighbours[i].push_back(static_cast<std::int32_t>(j));
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::array<double, 6>& x = lad_parameters[i];
        // A vertex without a match keeps six zeros, no move at all, and so damps its neighbours in
        // the blend below.
        x = {};
        if (!valid_match(static_cast<std::int32_t>(i), problem.radius2))
            continue;
        // One or two points can't fix a rotation, as they can still turn about the line through
        // them, so small neighbourhoods only shift and their angles stay 0.
        const int parameters = neighbours[i].size() >= 3 ? 6 : 3;
        lad_vertex = static_cast<std::int32_t>(i);
        solve(fit_model_lad_residuals, &problem, 3 * static_cast<int>(neighbours[i].size()), parameters, x.data(),
              iteration_tolerance);
    }
    // New positions are gathered apart, so every distance in the blend is measured on the old
    // shape, whatever the vertex order.
    std::vector<point3> moved(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::array<double, 6> blend{};
        double total = 0;
        for (const std::int32_t j : neighbours[i]) {
            const auto nj = static_cast<std::size_t>(j);
            const double d = distance(model.vertices[i], model.vertices[nj]);
            // The weight falls in a straight line from 1 at the vertex to 0 at model.radius: with
            // radius 10, a neighbour at 2.5 counts 0.75.
            const double w = model.radius > 0 ? std::max(0.0, 1.0 - d / model.radius) : 1.0;
            total += w;
            for (int q = 0; q < 6; ++q)
                blend[static_cast<std::size_t>(q)] += w * lad_parameters[nj][static_cast<std::size_t>(q)];
        }
        if (total > 0)
            for (double& q : blend)
                q /= total;
        else
            blend = {};
        const mtx local = mtx_multiply(model.add_centroid, mtx_multiply(mtx_from_pose(blend[0], blend[1], blend[2], blend[3],
                                                                                       blend[4], blend[5]),
                                                                         model.subtract_centroid));
        // The blended move is made in model coordinates; the registration is left as it is and
        // still applies on top.
        moved[i] = mtx_transform_point(local, model.vertices[i]);
    }
    model.vertices = std::move(moved);
    model.compute_normals();
    // Tells prepare_shape that this shape is no mix of modes, so a change to SSM starts again from
    // the loaded one.
    shape_from_modes = false;
}
