// Strain against the phantom's known compression on each route a recording takes: a pair of
// frames (2-D), a freehand sweep compressed further at every frame, and motor volumes. The
// truth is the one qv_make_phantom prints, strain in the compressed frame: ε / (1 - k ε) for
// frame or volume k against the one before. The stiff sphere strains a third as much and must
// stay clearly below its surroundings, and most of the background must keep its weight (for
// motor volumes: pass the display's noise mask). A compression beyond what the tracking can
// follow gives the user a message and no strain at all, not a wrong map.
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
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class route { two_d, freehand, motor };

struct truth_case {
    route way;
    double percent;  // compression per frame or volume
    unsigned seed;
    int spacing = 8;  // display rows between window rows
};

void PrintTo(const truth_case& c, std::ostream* os)
{
    const char* names[] = {"2-D pair", "freehand sweep", "motor volumes"};
    *os << names[static_cast<int>(c.way)] << " at " << c.percent << " %, phantom seed " << c.seed;
    if (c.spacing != 8)
        *os << ", windows " << c.spacing << " rows apart";
}

// Mean strain of the background, well away from the sphere and the edges, and of the sphere's
// core; with the share of background points the route kept, and the points it kept anywhere.
struct measured {
    bool made = false;
    double background = 0, sphere = 0, kept = 0;
    long shown = 0;
};

// Sums a point into the background or the sphere's core by its distance from the centre.
struct region_sums {
    double background = 0, sphere = 0;
    long n_background = 0, n_sphere = 0, offered = 0, shown = 0;
    void add(double distance, double radius, double value, bool valid)
    {
        const bool in_background = distance > radius + 0.3;
        offered += in_background;
        if (!valid)
            return;
        ++shown;
        if (distance < radius - 0.2) {
            sphere += value;
            ++n_sphere;
        } else if (in_background) {
            background += value;
            ++n_background;
        }
    }
    measured result() const
    {
        return {true, n_background ? background / n_background : NAN, n_sphere ? sphere / n_sphere : NAN,
                offered ? static_cast<double>(n_background) / offered : 0, shown};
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

    rf_phantom_recording recording(int frames, int per_volume) const
    {
        rf_phantom_recording r;
        r.phantom.strain = GetParam().percent / 100;
        r.phantom.seed = GetParam().seed;
        r.phantom.disc_radius = 0.5;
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

    // The strain grid of the windows (display rows by `skip`, vectors by `step`), row fastest.
    void add_grid(region_sums& sums, const float* strain, const float* weight, int rows, int lines, int skip,
                  int step) const
    {
        const double row_cm = res->rf_scale->read();
        for (int c = 3; c < lines - 3; ++c)
            for (int r = rows / 6; r < rows - 2; ++r) {
                const std::size_t i = static_cast<std::size_t>(r + rows * c);
                const double d = std::hypot(c * step * phantom.pitch - phantom.disc_x, r * skip * row_cm - phantom.disc_y);
                sums.add(d, phantom.disc_radius, strain[i], weight[i] > 0);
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
        region_sums sums;
        add_grid(sums, out.strain.data(), out.quality.data(), g->windows, g->lines, g->skip, g->step);
        return sums.result();
    }

    // The last frame of a five-frame sweep, each frame against the one before, without spatial
    // persistence: neighbours hold other compressions than the frame's own.
    measured freehand()
    {
        make(recording(last_sweep_frame + 1, 1));
        res->strain_postfilter_algorithm->write(2);  // "Median"
        res->strain_filter_range->write(2);
        res->strain_persistence->write(0);
        const strain_settings s = read_strain_settings();
        const std::optional<elastography::freehand_grid> g = elastography::freehand_grid_of(s);
        if (!g)
            return {};
        elastography::freehand_grids out;
        if (!elastography::persist_freehand_strain(*g, s, res->buf_frames->read(), true, nullptr, out))
            return {};
        region_sums sums;
        const int count = g->count();
        add_grid(sums, out.strain_of(last_sweep_frame, count), out.weight_of(last_sweep_frame, count), g->windows,
                 g->lines, g->skip, g->step);
        return sums.result();
    }

    // The second volume against the first, where the display's noise mask shows it.
    measured motor()
    {
        constexpr int per_volume = 16;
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
        region_sums sums;
        for (int f = 3; f < per_volume - 3; ++f)
            for (int x = 8; x < g.vectors - 8; ++x)
                for (int y = g.scanned_height / 6; y < g.scanned_height - 10; ++y) {
                    const std::size_t i = y + std::size_t(g.scanned_height) * (x + std::size_t(g.vectors) * f);
                    const double dx = x * phantom.pitch - phantom.disc_x, dy = y * s.rf_scale - phantom.disc_y;
                    const double dz = (f - per_volume / 2) * 0.05;
                    sums.add(std::sqrt(dx * dx + dy * dy + dz * dz), phantom.disc_radius, v.strain[i],
                             v.quality[i] * gain > 0.9);
                }
        return sums.result();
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

    captured_log log;
    bool picture_blank = false;  // the 2-D route's picture holds no strain

    measured measure()
    {
        switch (GetParam().way) {
        case route::two_d: return two_d();
        case route::freehand: return freehand();
        default: return motor();
        }
    }
};

TEST_P(strain_truth, the_background_reads_the_printed_truth_and_the_sphere_stays_stiffer)
{
    const truth_case& c = GetParam();
    const double e = c.percent / 100;
    const int k = c.way == route::freehand ? last_sweep_frame : 1;
    const double truth = 100 * e / (1 - k * e);
    const measured m = measure();
    ASSERT_TRUE(m.made);
    EXPECT_EQ(told().find("compressed too much"), std::string::npos) << told();
    EXPECT_GT(m.kept, 0.8) << "share of the background kept";
    EXPECT_NEAR(m.background, truth, 0.05 * truth);
    EXPECT_LT(m.sphere, 0.6 * m.background) << "sphere " << m.sphere << " %, truth " << 100 * e / 3 / (1 - k * e / 3);
}

std::vector<truth_case> all_cases()
{
    std::vector<truth_case> cases;
    unsigned seed = 101;
    for (route way : {route::two_d, route::freehand, route::motor})
        for (double percent : {0.5, 1.0, 2.0, 3.0, 5.0})
            // The sweep's last frame at 5 % a frame strains 6.25 % against the one before,
            // beyond the tracking's reach: among the cases below.
            if (way != route::freehand || percent < 5)
                cases.push_back({way, percent, seed++});
    // Windows half as far apart start each row nearer its neighbour's displacement and reach
    // further: 6 % a frame, beyond the default spacing's reach, is tracked.
    cases.push_back({route::two_d, 6.0, seed++, 4});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(routes_and_compressions, strain_truth, testing::ValuesIn(all_cases()));

// Beyond the tracking's reach: a 2-D pair at 6 %, which gave 0.8 % at full weight, and at 10 %,
// and at 7.5 % with windows half as far apart; the sweep's last frame at 5 % a frame, which
// strains 6.25 % against the one before; motor volumes at 8 %.
using strain_beyond_reach = strain_truth;

TEST_P(strain_beyond_reach, tells_the_user_and_shows_no_strain)
{
    const measured m = measure();
    ASSERT_TRUE(m.made);
    const std::string expected[] = {"No strain image: the frame is compressed too much",
                                    "of 5 frames, the first of them", "3D strain: in 1 of the 1 pairs"};
    EXPECT_NE(told().find(expected[static_cast<int>(GetParam().way)]), std::string::npos) << told();
    EXPECT_NE(told().find("compressed too much"), std::string::npos) << told();
    EXPECT_EQ(m.shown, 0) << "points shown with weight, background reading " << m.background << " %";
    if (GetParam().way == route::two_d) {
        EXPECT_TRUE(picture_blank) << "the picture holds strain";
    }
}

INSTANTIATE_TEST_SUITE_P(compressions_too_large, strain_beyond_reach,
                         testing::Values(truth_case{route::two_d, 6.0, 201}, truth_case{route::two_d, 10.0, 202},
                                         truth_case{route::two_d, 7.5, 205, 4}, truth_case{route::freehand, 5.0, 203},
                                         truth_case{route::motor, 8.0, 204}));

}  // namespace
