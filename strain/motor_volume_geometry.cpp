/*
 * Turns the recording, the settings and the probe's rate block into the sizes that 3D strain works
 * with, refusing rates and sizes that are zero, negative or not finite. The values form a chain of
 * units, from RF samples through sub-samples and display rows to vectors and frames, joined by
 * spp, a_v, q_v, a_e and q_e. The derivation runs from top to bottom and later values read earlier
 * ones, so its order matters. The finished geometry then sizes the progress count and the work
 * memory.
 */
#include "strain/motor_volume_geometry.h"

#include "resources/dynabuf.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"
#include "strain/band_limited_subsample.h"

#include <wx/log.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double speed_of_sound = 154000;    // cm/s
constexpr double shortest_frame_spacing = 1e-4;  // cm: one micrometre

// The finiteness test is needed because infinity passes value > 0 and would turn the later ratios
// into 0 or NaN.
bool positive_finite(double value)
{
    return std::isfinite(value) && value > 0;
}

// Adds a half and truncates, so 2.5 gives 3; this rounds to the nearest only while the value is
// not negative.
int rounded(double value)
{
    return static_cast<int>(value + 0.5);
}

int scanned_height(const motor_volume_geometry& g)
{
    if (g.radius <= 0)
        return g.height;
    const double theta = g.vector_spacing / (2 * g.radius) * g.probe_vectors * 0.5;
    // The arc's depth is taken off in whole pixels: with a radius of 6 cm, theta 0.2 and pixels of
    // 0.01 cm, 11.96 is truncated to 11 rows.
    return g.height - static_cast<int>((1 - std::cos(theta)) * g.radius / g.pixel);
}

void set_elevational_axis(motor_volume_geometry& g, const strain_settings& s, std::optional<double> spacing)
{
    // A missing, non-finite or too small spacing ends here, leaving the window half-width and
    // gradient offset at 0 and the step at 1, so each frame is its own plane.
    g.elevational_axis = spacing && std::isfinite(*spacing) && *spacing >= shortest_frame_spacing;
    if (!g.elevational_axis) {
        wxLogWarning("3D strain: the frames of a volume are %s, so nothing is tracked or filtered across them.",
                     spacing ? wxString::Format("only %g cm apart", *spacing) : wxString("without positions"));
        return;
    }
    g.frame_spacing = *spacing;
    // Both factors pass through centimetres: a_e turns axial sub-samples into frames, q_e turns
    // display rows into frames.
    g.a_e = static_cast<float>(g.ds / g.spp * g.pixel / g.frame_spacing);
    g.q_e = static_cast<float>(g.pixel / g.frame_spacing);
    g.el_half = s.window_3d ? rounded(g.hm * g.a_e) : 0;
    if (s.gradient_3d) {
        g.g_el = rounded(s.diff_offset * g.q_e);
        // A requested offset must not vanish by rounding: 4 rows at q_e = 0.1 are 0.4 frames,
        // which rounds to 0 and is raised to 1.
        if (s.diff_offset > 0)
            g.g_el = std::max(1, g.g_el);
    }
    g.el_step = s.diff_3d ? std::max(1, rounded(g.skip * g.q_e)) : 1;
}

void set_tracking_order(motor_volume_geometry& g, const strain_settings& s)
{
    // Without dropout handling a single pass runs from the first row, so no seed row has to be
    // chosen.
    if (s.tracking.dropouts == 0) {
        g.passes = 1;
        g.seed_row = 0;
        return;
    }
    g.passes = 2;
    if (s.tracking.from_zero) {
        g.seed_row = 0;
        return;
    }
    // The grid row reached after a phase of 160 pi, that is 80 cycles of the centre frequency.
    // With omega = pi, 200 grid rows and 2000 sub-samples it is row 16.
    const int s_row = static_cast<int>(160 * std::numbers::pi * g.heights / g.omega / g.sub_samples);
    // At least 8 rows deep but never past the middle, which keeps the seed inside even a grid of
    // one row. Seed 16 of 200 becomes row 183 when tracking does not start from the top.
    const int seed = std::min(g.heights / 2, std::max(8, s_row));
    g.seed_row = s.tracking.from_top ? seed : g.heights - seed - 1;
}

}  // namespace

long motor_volume_geometry::progress_maximum() const
{
    // A pair of volumes needs two volumes, hence count - 1. For 3 volumes of 20 frames, 64
    // columns, 20 planes and 2 passes of 100 rows: 2 * (64 + 60 + 2000) + 6 * 20 = 4368.
    return (count - 1) * (cols + 3L * planes + 10L * passes * heights) + (count + 3) * frames_in_volume;
}

std::optional<motor_volume_geometry> derive_motor_volume_geometry(const motor_recording& recording,
                                                                  const strain_settings& s,
                                                                  const probe_definition& probe)
{
    const probe_rate_block* block = probe.rate_block(s.rf_freq);
    if (!block) {
        wxLogWarning("No 3D strain: the probe has no sampling-rate block %d.", s.rf_freq);
        return std::nullopt;
    }
    motor_volume_geometry g;
    g.frames = recording.frames;
    g.frames_in_volume = recording.frames_in_volume;
    g.samples = s.rf_samples;
    g.vectors = s.rf_vectors;
    g.width = recording.width;
    g.height = recording.height;
    g.pixel = s.rf_scale;
    g.sample_rate = block->sample_rate;
    g.radius = probe.radius;
    g.probe_vectors = probe.vectors;
    // The effective spacing wins when it is set; otherwise the nominal one stands in. The centre
    // frequency falls back from the block to the probe in the same way.
    g.vector_spacing = probe.effective_vector_scale > 0 ? probe.effective_vector_scale : probe.vector_scale;
    g.centre_freq = block->centre_freq > 0 ? block->centre_freq : probe.centre_freq;
    if (!positive_finite(g.sample_rate) || !positive_finite(g.centre_freq) || !positive_finite(g.vector_spacing) ||
        !positive_finite(g.pixel) || g.frames_in_volume < 1 || g.samples < 1 || g.vectors < 1 || g.height < 1 ||
        !std::isfinite(g.radius) || g.radius < 0) {
        wxLogWarning("No 3D strain: the probe's sampling rate (%g MHz), centre frequency (%g MHz) and vector "
                     "spacing (%g cm), the RF scale (%g cm) and the RF and image sizes must all be positive.",
                     g.sample_rate, g.centre_freq, g.vector_spacing, g.pixel);
        return std::nullopt;
    }
    g.filter_pair = block->filter_length != 0;
    // In-phase and quadrature samples alternate when there is no filter pair, so two RF samples
    // make one complex sub-sample and the factor is fixed at 2.
    g.ds = g.filter_pair ? band_limited_subsample(s.subsample, g.sample_rate, probe_band(probe, *block)) : 2;
    g.scanned_height = std::max(1, scanned_height(g));
    // RF samples per display pixel; the 2 in 2'000'000 counts the way there and back. At 40 MHz
    // and 0.01 cm per pixel this is about 5.19.
    g.spp = static_cast<float>(g.sample_rate * 2'000'000 * g.pixel / speed_of_sound);
    g.fsd = static_cast<float>(g.sample_rate / g.ds);
    g.omega = static_cast<float>(2 * std::numbers::pi * g.centre_freq / g.fsd);
    // Counts the samples 0, ds, 2 ds and so on that exist: 1000 samples at ds = 4 give 250, the
    // last at 996.
    g.sub_samples = (g.samples - 1) / g.ds + 1;
    g.volumes = g.frames / g.frames_in_volume;
    // Comparing over s.persistence pairs takes one more volume than pairs, limited to the whole
    // volumes present. 100 frames in volumes of 30 make 3 volumes, so persistence 1 gives count 2
    // and first 1.
    g.count = std::min<long>(s.persistence + 1L, g.volumes);
    g.first = g.volumes - g.count;
    g.skip = s.skip_pixels;
    g.heights = (g.scanned_height - 1) / g.skip + 1;
    // Sub-samples to vectors: ds / spp is a sub-sample in display pixels, which the pixel size
    // turns into centimetres and the vector spacing into vectors.
    g.a_v = static_cast<float>(g.ds / g.spp * g.pixel / g.vector_spacing);
    g.q_v = static_cast<float>(g.pixel / g.vector_spacing);
    g.hm = rounded(s.half_cycles * g.fsd / g.centre_freq);
    // The lateral half-width covers the same distance as the axial one: hm = 20 at a_v = 0.25
    // gives 5 vectors.
    g.lat_half = s.window_2d ? rounded(g.hm * g.a_v) : 0;
    if (s.gradient_2d || s.gradient_3d) {
        g.g_lat = rounded(s.diff_offset * g.q_v);
        if (s.diff_offset > 0)
            g.g_lat = std::max(1, g.g_lat);
    }
    // Truncated, where the elevational step is rounded: 1.56 vectors give step 1. The minimum of 1
    // keeps the divisions by the step valid.
    g.lat_step = s.diff_2d || s.diff_3d ? std::max(1, static_cast<int>(g.skip * g.q_v)) : 1;
    g.cols = (g.vectors - 1) / g.lat_step + 1;
    // Must come before the planes and the elevational extent, which read the el_step and q_e set
    // here.
    set_elevational_axis(g, s, recording.frame_spacing);
    g.planes = static_cast<int>((g.frames_in_volume - 1) / g.el_step + 1);
    g.axial_extent = static_cast<float>(s.filter_range);
    // The filter range counts grid rows, so it goes through display rows and vectors to grid
    // columns: 3 * 4 * 0.5 / 2 = 3.
    g.lateral_extent = static_cast<float>(s.filter_range * g.skip * g.q_v / g.lat_step);
    g.elevational_extent = static_cast<float>(s.filter_range * g.skip * g.q_e / g.el_step);
    g.axial_extent_rounded = rounded(g.axial_extent);
    g.lateral_extent_rounded = rounded(g.lateral_extent);
    g.elevational_extent_rounded = rounded(g.elevational_extent);
    set_tracking_order(g, s);
    return g;
}

std::uint64_t motor_work_bytes(const motor_volume_geometry& g, const strain_settings& s)
{
    using u64 = std::uint64_t;
    // Widened before multiplying, since the products can pass the range of int. 128 vectors of 500
    // sub-samples in 20 frames already make the first term 10.24 million floats.
    const u64 signal = u64(g.vectors) * u64(g.sub_samples);
    const u64 volume = signal * u64(g.frames_in_volume);
    const u64 grid = u64(g.grid_points());
    const bool tracks_across = s.estimator.lateral || s.elevational;
    u64 floats = 2 * 4 * volume                                        // current and previous volumes
                 + 2 * u64(g.sub_samples)                              // demodulation tables
                 + 2 * u64(g.frames_in_volume) * u64(g.scanned_height) * u64(g.vectors)  // strain, quality
                 + (2 + 3 + 2) * grid                                  // displacement, quality, locations, flags
                 + (s.weighting ? 0 : grid) + (s.estimator.lateral ? grid : 0) + (s.elevational ? grid : 0)
                 + (g.count >= 3 ? 2 * grid : 0)
                 + u64(4 * g.el_half + 2) * u64(2 * g.lat_half + 1) * u64(2 * g.hm + 1);
    if (tracks_across && s.estimator.algorithm > 1 && s.estimator.lateral_smooth)
        floats += 4 * u64(2 * g.el_half + 1) * signal;
    return 4 * floats + 2 * 2 * signal;  // and the frame's (I, Q) buffer of 16-bit pairs
}

bool motor_work_fits(const motor_volume_geometry& g, const strain_settings& s, std::uint64_t physical_memory)
{
    const std::uint64_t bytes = motor_work_bytes(g, s);
    // A memory size of 0, which physical_memory_bytes gives when the system does not answer,
    // refuses every geometry, as the bytes are then always more.
    if (bytes <= physical_memory / 4)
        return true;
    wxLogWarning("No 3D strain: its work arrays would take %.1f MB, more than a quarter of the memory (%.1f MB).",
                 bytes / 1e6, physical_memory / 1e6);
    return false;
}

std::uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page > 0 ? std::uint64_t(pages) * std::uint64_t(page) : 0;
}

std::optional<double> motor_frame_spacing(long frames_in_volume, int width, int height, double pixel)
{
    if (!frame_buffer)
        return std::nullopt;
    // Neighbouring frames at the middle of the first volume: for 40 frames, 20 and 21.
    const auto a = static_cast<std::int32_t>(frames_in_volume / 2), b = a + 1;
    const pose_handle pose_a = frame_buffer->positioncp(a), pose_b = frame_buffer->positioncp(b);
    if (!pose_a || !pose_a.pose() || !pose_b || !pose_b.pose())
        return std::nullopt;
    const mtx calibration = mtx_from_pose(res->xtrans->read(), res->ytrans->read(), res->ztrans->read(),
                                          res->azimuth->read(), res->elevation->read(), res->roll->read());
    // Measured at the image centre because tilted frames are not equally far apart everywhere. An
    // image of 800 x 600 pixels of 0.01 cm has its centre at (4, 3, 0) cm.
    const point3 centre{width * pixel / 2, height * pixel / 2, 0};
    const point3 p = mtx_transform_point(mtx_multiply(mtx_from_pose_f(*pose_a.pose()), calibration), centre);
    const point3 q = mtx_transform_point(mtx_multiply(mtx_from_pose_f(*pose_b.pose()), calibration), centre);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}
