// The sweep-end fit of the correction job: image-based corrections pile up frame after frame,
// so the corrected sweep is pulled back onto its recorded path as a whole by a pose for the
// first frame and two low-order polynomials of in-plane motion along the sweep.
#include "reslice/image_correlation.h"
#include "resources/qv_lmder.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr int pose_parameters = 6;
constexpr int corners = 4;

// What the target function reads while the solver runs.
struct adjustment_problem {
    const image_correlation* job = nullptr;
    const std::vector<correction_record>* records = nullptr;
    const double* path = nullptr;  // 0 .. 1 along the sweep, one per record
    int degree = 3;
    double width_cm = 0;
    double bottom_cm = 0;  // depth of the two bottom corners
    int height = 0;
};

// Largest squared corner residuals of one evaluation.
struct corner_maxima {
    double top = 0;
    double bottom = 0;
};

double polynomial(const double* p, int first, int degree, double t)
{
    double value = 0;
    for (int i = degree - 1; i >= 0; --i)
        value = value * t + p[first + 2 * i];
    return value;
}

// A_j: the first frame's pose (in its own image frame), then each later frame's in-plane
// translation carried on to all frames after it.
mtx next_adjustment(const adjustment_problem& problem, const double* p, std::size_t j, const mtx& before)
{
    const mtx& T = (*problem.records)[j].corrected_transform;
    const mtx T_inverse = mtx_rigid_inverse(T);
    if (j == 0)
        return mtx_multiply(T, mtx_multiply(mtx_from_pose(p[0], p[1], p[2], p[3], p[4], p[5]), T_inverse));
    const double t = problem.path[j];
    const mtx step = mtx_translation(polynomial(p, 7, problem.degree, t), polynomial(p, 6, problem.degree, t), 0);
    return mtx_multiply(before, mtx_multiply(T, mtx_multiply(step, T_inverse)));
}

// How far record j's four image corners lie from their recorded places once adjusted (image
// cm). In pressure mode the bottom corners lie 20 rows up, their depth offset includes the
// frame's compression, and the top corners' depth counts only in the final evaluation.
void corner_offsets(const adjustment_problem& problem, std::size_t j, const mtx& A, bool final_pass, point3* out)
{
    const correction_record& record = (*problem.records)[j];
    const mtx X = mtx_multiply(mtx_rigid_inverse(record.corrected_transform),
                               mtx_multiply(mtx_rigid_inverse(A), record.recorded_transform));
    const point3 c[corners] = {{0, 0, 0},
                               {problem.width_cm, 0, 0},
                               {problem.width_cm, problem.bottom_cm, 0},
                               {0, problem.bottom_cm, 0}};
    const bool pressure = problem.job->correct_pressure;
    const double compression =
        pressure ? (record.row_shifts[problem.height - 21] - record.row_shifts[10]) * problem.job->y_scale : 0.0;
    for (int k = 0; k < corners; ++k) {
        const point3 moved = mtx_transform_point(X, c[k]);
        out[k] = {moved.x - c[k].x, moved.y - c[k].y, moved.z - c[k].z};
        if (pressure && k >= 2)
            out[k].y += compression;
        if (pressure && k < 2 && !final_pass)
            out[k].y = 0;
    }
}

double squared_length(const point3& d)
{
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The solver sees each corner offset's three components, so that it minimises the sum of the
// squared corner distances. Squared distances as residuals would have no slope at all for the
// out-of-plane parameters where the frames lie in place, and the solver stopped at its start.
int fcn_adjust_positions(void* p, int, int, const double* x, double* fvec, int)
{
    const adjustment_problem& problem = *static_cast<const adjustment_problem*>(p);
    mtx A = mtx_identity();
    point3 offsets[corners];
    for (std::size_t j = 0; j < problem.records->size(); ++j) {
        A = next_adjustment(problem, x, j, A);
        corner_offsets(problem, j, A, false, offsets);
        for (int k = 0; k < corners; ++k) {
            double* f = fvec + 3 * (corners * j + k);
            f[0] = offsets[k].x;
            f[1] = offsets[k].y;
            f[2] = offsets[k].z;
        }
    }
    return 0;
}

// The largest squared corner distance of the fit's evaluation at x.
double largest_corner_distance(const adjustment_problem& problem, const double* x)
{
    double largest = 0;
    mtx A = mtx_identity();
    point3 offsets[corners];
    for (std::size_t j = 0; j < problem.records->size(); ++j) {
        A = next_adjustment(problem, x, j, A);
        corner_offsets(problem, j, A, false, offsets);
        for (const point3& d : offsets)
            largest = std::max(largest, squared_length(d));
    }
    return largest;
}

// Path parameter: distance travelled by the image centre, 0 at the first frame and 1 at the
// last; a sweep whose centre never moves is spaced evenly by frame instead.
void fill_path_parameters(const std::vector<correction_record>& records, double centre_x, double centre_y,
                          std::vector<double>& t)
{
    point3 before = mtx_transform_point(records[0].corrected_transform, {centre_x, centre_y, 0});
    for (std::size_t j = 1; j < records.size(); ++j) {
        const point3 centre = mtx_transform_point(records[j].corrected_transform, {centre_x, centre_y, 0});
        t[j] = t[j - 1] + std::hypot(centre.x - before.x, centre.y - before.y, centre.z - before.z);
        before = centre;
    }
    const double length = t.back();
    const double frames = static_cast<double>(records.size() - 1);
    for (std::size_t j = 0; j < t.size(); ++j)
        t[j] = length > 0 && std::isfinite(length) ? t[j] / length : static_cast<double>(j) / frames;
}

template <typename T>
void allocate_or_exit(std::vector<T>& array, std::size_t count, const char* message)
{
    try {
        array.assign(count, T{});
    } catch (const std::bad_alloc&) {
        wxLogError("%s", message);
        std::exit(1);
    }
}

} // namespace

void image_correlation::adjust_positions(double* position_movement, double* pressure_movement)
{
    const int width = static_cast<int>(res->buf_width->read());
    const int height = static_cast<int>(res->buf_height->read());
    const int distances = corners * static_cast<int>(work_records.size());
    const int m = 3 * distances;
    std::vector<double> residuals;
    std::vector<double> path;
    allocate_or_exit(residuals, static_cast<std::size_t>(m), "No space to malloc position adjustment error vector.");
    allocate_or_exit(path, work_records.size(), "No space to malloc position adjustment parameter.");
    fill_path_parameters(work_records, (width / 2) * x_scale, (height / 2) * y_scale, path);

    adjustment_problem problem{this, &work_records, path.data(), 3, width * x_scale,
                               (correct_pressure ? height - 20 : height) * y_scale, height};
    std::vector<double> kept;
    double kept_largest = 0;
    for (const int degree : {3, 4}) {
        problem.degree = degree;
        std::vector<double> x(static_cast<std::size_t>(pose_parameters + 2 * degree), 0.0);
        // Fewer corners than parameters leave too little to fit: the adjustment stays the
        // identity and the image-based correction stands (a sweep of two frames).
        if (distances >= static_cast<int>(x.size())) {
            int info = 0;
            qv_lmdif(fcn_adjust_positions, &problem, m, static_cast<int>(x.size()), x.data(), residuals.data(),
                     1.0e-4, info, nullptr);
        }
        const double worst = largest_corner_distance(problem, x.data());
        // NaN never wins; d = 3 wins ties.
        if (kept.empty() || worst < kept_largest) {
            kept = x;
            kept_largest = worst;
        }
    }
    problem.degree = static_cast<int>(kept.size() - pose_parameters) / 2;

    corner_maxima maxima;
    bool not_a_number = false;
    mtx A = mtx_identity();
    point3 offsets[corners];
    for (std::size_t j = 0; j < work_records.size(); ++j) {
        A = next_adjustment(problem, kept.data(), j, A);
        corner_offsets(problem, j, A, true, offsets);
        const double top = std::max(squared_length(offsets[0]), squared_length(offsets[1]));
        const double bottom = std::max(squared_length(offsets[2]), squared_length(offsets[3]));
        maxima.top = std::max(maxima.top, top);
        maxima.bottom = std::max(maxima.bottom, bottom);
        not_a_number = not_a_number || std::isnan(top + bottom);
        correction_record& record = work_records[j];
        record.corrected_transform = mtx_multiply(A, record.corrected_transform);
        double pose[6];
        mtx_to_pose(mtx_multiply(record.corrected_transform, inverse_calibration), pose[0], pose[1], pose[2],
                    pose[3], pose[4], pose[5]);
        record.corrected_pose = {float(pose[0]), float(pose[1]), float(pose[2]),
                                 float(pose[3]), float(pose[4]), float(pose[5])};
    }
    // The maxima skip NaN: a corner that is not a number must not pass as a small movement.
    if (not_a_number)
        maxima.top = maxima.bottom = std::nan("");
    if (position_movement == pressure_movement) {
        *position_movement = std::sqrt(std::max(maxima.top, maxima.bottom));
    } else {
        *pressure_movement = std::sqrt(maxima.top);
        *position_movement = std::sqrt(maxima.bottom);
    }
    wxLogDebug("Used %li degree polynomial", long(problem.degree));
}
