// Strain against the phantom's known compression on each route a recording takes: a pair of
// frames (2-D), a freehand sweep compressed further at every frame, and motor volumes. The
// truth is the one qv_make_phantom prints, strain in the compressed frame: ε / (1 - k ε) for
// frame or volume k against the one before, and in the stiff inclusion, which strains a third
// as much, ε/3 / (1 - k ε/3). Cases are drawn at random: the inclusion's radius, the frames of
// a motor volume and the phantom's seed; each prints its draw.
#pragma once

#include "reslice/reslice_services.h"
#include "resources/display_derivation.h"
#include "strain/freehand_elastogram.h"
#include "strain/motor_elastogram.h"
#include "strain/motor_volume_geometry.h"
#include "strain/rf_conversion.h"
#include "strain/strain_settings.h"
#include "tests/strain/elastogram_fixture.h"
#include "tests/support/captured_log.h"
#include "tools/rf_phantom_recording.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

enum class route { two_d, freehand, motor };

struct truth_case {
    route way;
    double percent;            // compression per frame or volume
    unsigned seed;             // the phantom's speckle
    double radius_cm = 0.5;    // the inclusion's
    int frames_in_volume = 16; // motor volumes
    int spacing = 8;           // display rows between window rows
    bool spatial = false;      // freehand: Mean filter with spatial persistence over the sweep
};

inline void PrintTo(const truth_case& c, std::ostream* os)
{
    const char* names[] = {"2-D pair", "freehand sweep", "motor volumes"};
    *os << names[static_cast<int>(c.way)] << " at " << c.percent << " %, inclusion radius " << c.radius_cm * 10
        << " mm";
    if (c.way == route::motor)
        *os << ", " << c.frames_in_volume << " frames a volume";
    *os << ", phantom seed " << c.seed;
    if (c.spacing != 8)
        *os << ", windows " << c.spacing << " rows apart";
    if (c.spatial)
        *os << ", spatial persistence";
}

// One case a compression for each route given, its inclusion 3 to 6 mm in radius, motor volumes
// of 16 to 48 frames, its seed drawn too; `draw` seeds the draws.
inline std::vector<truth_case> random_truth_table(std::vector<route> routes, std::vector<double> percents,
                                                  unsigned draw)
{
    std::mt19937 random(draw);
    std::uniform_real_distribution<double> radius(0.3, 0.6);
    std::uniform_int_distribution<int> frames(16, 48);
    std::uniform_int_distribution<unsigned> seed(1, 100000);
    std::vector<truth_case> cases;
    for (route way : routes)
        for (double percent : percents) {
            truth_case c{way, percent, seed(random)};
            c.radius_cm = std::round(radius(random) * 100) / 100;
            c.frames_in_volume = frames(random);
            cases.push_back(c);
        }
    return cases;
}

// The background, well away from the inclusion and the edges, and the inclusion's core, far
// enough inside that no window or filter reaches across its edge; with the share of the
// background the route kept, the points it kept anywhere, and the share of the core it shows
// within 15 % of the core's truth.
struct measured {
    bool made = false;
    double background = 0, inclusion = 0, kept = 0;
    long shown = 0;
    long core = 0, core_right = 0, core_wrong = 0;  // core points; shown within 15 %; shown beyond
    double core_right_share() const { return core > 0 ? static_cast<double>(core_right) / core : 0; }
    double core_wrong_share() const { return core > 0 ? static_cast<double>(core_wrong) / core : 0; }
};

struct region_sums {
    double radius = 0, core_truth = 0;
    double background = 0, inclusion = 0;
    long n_background = 0, n_inclusion = 0, offered = 0, shown = 0, core = 0, core_right = 0, core_wrong = 0;

    // The window's half length and the filters reach about 2 mm across the inclusion's edge.
    static constexpr double core_margin = 0.2, background_margin = 0.3;  // cm

    void add(double distance, double value, bool valid)
    {
        const bool in_background = distance > radius + background_margin;
        const bool in_core = distance < radius - core_margin;
        offered += in_background;
        core += in_core;
        if (!valid)
            return;
        ++shown;
        if (in_core) {
            inclusion += value;
            ++n_inclusion;
            const bool right = std::abs(value - core_truth) <= 0.15 * core_truth;
            core_right += right;
            core_wrong += !right;
        } else if (in_background) {
            background += value;
            ++n_background;
        }
    }
    measured result() const
    {
        measured m;
        m.made = true;
        m.background = n_background ? background / n_background : NAN;
        m.inclusion = n_inclusion ? inclusion / n_inclusion : NAN;
        m.kept = offered ? static_cast<double>(n_background) / offered : 0;
        m.shown = shown;
        m.core = core;
        m.core_right = core_right;
        m.core_wrong = core_wrong;
        return m;
    }
};

constexpr int last_sweep_frame = 4;

class strain_truth : public elastogram_test, public testing::WithParamInterface<truth_case> {
protected:
    void SetUp() override
    {
        elastogram_test::SetUp();
        elastography::reset_motor_completed_frames();
        install_default_reslice_services();
        install_rf_display_conversion(rf_utility::filter_rf);
    }
    void TearDown() override
    {
        install_rf_display_conversion({});
        elastography::installed_freehand_hooks() = {};
        install_default_reslice_services();
        elastogram_test::TearDown();
    }

    // Volume k (or the sweep's frame k) against the one before: background and inclusion.
    double truth(double strain, int k) const { return 100 * strain / (1 - k * strain); }
    int compared_frame() const { return GetParam().way == route::freehand ? last_sweep_frame : 1; }
    double background_truth() const { return truth(GetParam().percent / 100, compared_frame()); }
    double inclusion_truth() const { return truth(GetParam().percent / 300, compared_frame()); }

    rf_phantom_recording recording(int frames, int per_volume) const
    {
        rf_phantom_recording r;
        r.phantom.strain = GetParam().percent / 100;
        r.phantom.seed = GetParam().seed;
        r.phantom.disc_radius = GetParam().radius_cm;
        r.frames = frames;
        r.frames_in_volume = per_volume;
        r.frame_spacing_cm = per_volume > 1 ? 0.05 : 0.02;
        if (per_volume > 1) {
            r.phantom.vectors = 128;
            r.phantom.disc_x = r.phantom.vectors * r.phantom.pitch / 2;
            r.phantom.disc_y = r.phantom.depth_cm() / 2;
        }
        return r;
    }

    void make(const rf_phantom_recording& r)
    {
        install_rf_phantom_probe(r.phantom);
        make_rf_phantom_recording(r);
        phantom = r.phantom;
        res->rf_display->write(3);
        res->strain_normalise->write(10);  // "Disabled": strain in percent
        res->strain_skip_pixels->write(GetParam().spacing);
        base_res_t::make_pending_writes_happen();
    }

    region_sums sums() const { return {phantom.disc_radius, inclusion_truth()}; }

    // The strain grid of the windows (display rows by `skip`, vectors by `step`), row fastest.
    void add_grid(region_sums& sums, const float* strain, const float* weight, int rows, int lines, int skip,
                  int step) const
    {
        const double row_cm = res->rf_scale->read();
        for (int c = 3; c < lines - 3; ++c)
            for (int r = rows / 6; r < rows - 2; ++r) {
                const std::size_t i = static_cast<std::size_t>(r + rows * c);
                const double d = std::hypot(c * step * phantom.pitch - phantom.disc_x, r * skip * row_cm - phantom.disc_y);
                sums.add(d, strain[i], weight[i] > 0);
            }
    }

    measured two_d()
    {
        make(recording(2, 1));
        res->strain_postfilter_algorithm->write(1);  // "Mean"
        res->strain_filter_range->write(2);
        const strain_settings s = read_strain_settings();
        const std::optional<elastography::freehand_grid> g = elastography::freehand_grid_of(s);
        if (!g)
            return {};
        const output out = run(rf_of(1), true, g->count());
        picture_blank = !out.made && all_equal(out.picture, 255);
        region_sums sum = sums();
        add_grid(sum, out.strain.data(), out.quality.data(), g->windows, g->lines, g->skip, g->step);
        return sum.result();
    }

    // The last frame of a five-frame sweep, each frame against the one before: without spatial
    // persistence (Median), since neighbours hold other compressions than the frame's own, or
    // with it (Mean), where a refused frame must show nothing.
    measured freehand()
    {
        make(recording(last_sweep_frame + 1, 1));
        res->strain_postfilter_algorithm->write(GetParam().spatial ? 1 : 2);
        res->strain_filter_range->write(2);
        res->strain_persistence->write(0);
        const strain_settings s = read_strain_settings();
        const std::optional<elastography::freehand_grid> g = elastography::freehand_grid_of(s);
        if (!g)
            return {};
        elastography::freehand_grids out;
        if (!elastography::persist_freehand_strain(*g, s, res->buf_frames->read(), true, nullptr, out))
            return {};
        region_sums sum = sums();
        const int count = g->count();
        add_grid(sum, out.strain_of(last_sweep_frame, count), out.weight_of(last_sweep_frame, count), g->windows,
                 g->lines, g->skip, g->step);
        return sum.result();
    }

    // The second volume against the first, where the display's noise mask shows it.
    measured motor()
    {
        const int per_volume = GetParam().frames_in_volume;
        make(recording(2 * per_volume, per_volume));
        const strain_settings s = read_strain_settings();
        const int width = static_cast<int>(res->buf_width->read()), height = static_cast<int>(res->buf_height->read());
        const std::optional<motor_volume_geometry> geometry = derive_motor_volume_geometry(
            {2 * per_volume, per_volume, width, height, motor_frame_spacing(per_volume, width, height, s.rf_scale)}, s,
            rf_probe);
        if (!geometry)
            return {};
        const motor_volume_geometry& g = *geometry;
        elastography::strain_rate_timer timer{[] { return std::uint64_t{0}; }};
        elastography::motor_progress progress("", g.progress_maximum());
        const elastography::motor_strain_volumes v = elastography::compute_motor_strain(g, s, progress, timer);
        const double gain = std::pow(10.0, (res->strain_noise->read() - 40) / 10.0);
        region_sums sum = sums();
        for (int f = 3; f < per_volume - 3; ++f)
            for (int x = 8; x < g.vectors - 8; ++x)
                for (int y = g.scanned_height / 6; y < g.scanned_height - 10; ++y) {
                    const std::size_t i = y + std::size_t(g.scanned_height) * (x + std::size_t(g.vectors) * f);
                    const double dx = x * phantom.pitch - phantom.disc_x, dy = y * s.rf_scale - phantom.disc_y;
                    const double dz = (f - per_volume / 2) * 0.05;
                    sum.add(std::sqrt(dx * dx + dy * dy + dz * dz), v.strain[i], v.quality[i] * gain > 0.9);
                }
        return sum.result();
    }

    measured measure()
    {
        switch (GetParam().way) {
        case route::two_d: return two_d();
        case route::freehand: return freehand();
        default: return motor();
        }
    }

    // What the user was told: the status line and the warnings.
    std::string told() const
    {
        std::string text = res->alert_string->read().ToStdString();
        for (const captured_log::record& r : log.records())
            if (r.level == wxLOG_Warning)
                text += "\n" + r.text;
        return text;
    }

    // The figures of a case, for the test's log.
    void print(const measured& m) const
    {
        std::printf("background %.3f %% (truth %.3f, %.0f %% kept); inclusion %.3f %% (truth %.3f): %ld of %ld core "
                    "points within 15 %%, %ld shown beyond%s\n",
                    m.background, background_truth(), 100 * m.kept, m.inclusion, inclusion_truth(), m.core_right,
                    m.core, m.core_wrong, told_region_lost() ? "; told that the tracking lost part of the volume" : "");
    }

    bool told_region_lost() const { return told().find("the tracking lost part of the volume") != std::string::npos; }

    captured_log log;
    bool picture_blank = false;  // the 2-D route's picture holds no strain
};
