// Strain against the phantom's known compression on each route a recording takes: a pair of
// frames (2-D), a freehand sweep compressed further at every frame, and motor volumes, their
// frames with speckle of their own or sharing it through the elevational beam. The truth is the
// one qv_make_phantom prints, strain in the compressed frame: ε / (1 - k ε) for frame or volume
// k against the one before, and in the stiff inclusion, s times stiffer, ε/s / (1 - k ε/s).
// Cases are drawn at random: the compression, the inclusion's size and stiffness, the frames of
// a motor volume, the phantom's seed; each prints its draw. A point is shown where the
// display's noise mask lets its quality through, masked where it does not.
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <regex>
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
    bool spatial = false;      // freehand: spatial persistence over the sweep (Mean unless asked)
    double stiffness = 3;      // the inclusion strains the background's strain over this
    int filter = -1;           // post-filter 0 .. 4 ("None" .. "Regularise"); -1 the route's own
    int slider = 50;           // "Spatial image resolution:" with that filter
    bool shared_speckle = false;  // motor: frames see their neighbours' speckle through the beam
    int sweep_frames = 5;      // freehand
    double sample_rate = 40;   // the probe's, MHz
    double centre_freq = 5;    // the probe's, MHz
    double lateral_shift = 0;  // vectors a frame, sideways
    int dropped_frame = -1;    // a frame that came through blank
    std::int16_t dropped_value = 0;  // its every sample: 0, or saturated
};

inline void PrintTo(const truth_case& c, std::ostream* os)
{
    const char* names[] = {"2-D pair", "freehand sweep", "motor volumes"};
    const char* filters[] = {"None", "Mean", "Median", "Gaussian", "Regularise"};
    *os << names[static_cast<int>(c.way)] << " at " << c.percent << " %, inclusion radius " << c.radius_cm * 10
        << " mm, " << c.stiffness << " times stiffer";
    if (c.way == route::motor)
        *os << ", " << c.frames_in_volume << " frames a volume" << (c.shared_speckle ? " sharing speckle" : "");
    if (c.way == route::freehand)
        *os << ", " << c.sweep_frames << " frames" << (c.spatial ? ", spatial persistence" : "");
    if (c.filter >= 0)
        *os << ", " << filters[c.filter] << " at " << c.slider;
    if (c.sample_rate != 40 || c.centre_freq != 5)
        *os << ", probe sampling " << c.sample_rate << " MHz at " << c.centre_freq << " MHz";
    if (c.dropped_frame >= 0)
        *os << ", frame " << c.dropped_frame << (c.dropped_value == 0 ? " dropped" : " saturated at ")
            << (c.dropped_value == 0 ? "" : std::to_string(c.dropped_value));
    if (c.lateral_shift != 0)
        *os << ", sliding " << c.lateral_shift << " vectors a frame";
    *os << ", phantom seed " << c.seed;
    if (c.spacing != 8)
        *os << ", windows " << c.spacing << " rows apart";
}

// One case a compression for each route given, its inclusion 3 to 6 mm in radius and two to
// five times stiffer, motor volumes of 16 to 48 frames, its seed drawn too; `draw` seeds the
// draws.
inline std::vector<truth_case> random_truth_table(std::vector<route> routes, std::vector<double> percents,
                                                  unsigned draw)
{
    std::mt19937 random(draw);
    std::uniform_real_distribution<double> radius(0.3, 0.6), stiffness(2, 5);
    std::uniform_int_distribution<int> frames(16, 48);
    std::uniform_int_distribution<unsigned> seed(1, 100000);
    std::vector<truth_case> cases;
    for (route way : routes)
        for (double percent : percents) {
            truth_case c{way, percent, seed(random)};
            c.radius_cm = std::round(radius(random) * 100) / 100;
            c.frames_in_volume = frames(random);
            c.stiffness = std::round(stiffness(random) * 10) / 10;
            cases.push_back(c);
        }
    return cases;
}

// The post-filters of the Strain page: "None", and each of the others at the range slider's
// default (50) and its widest (100).
struct post_filter_choice {
    int filter, slider;
};
inline const std::vector<post_filter_choice>& every_post_filter()
{
    static const std::vector<post_filter_choice> all = {{0, 50}, {1, 50}, {1, 100}, {2, 50}, {2, 100},
                                                        {3, 50}, {3, 100}, {4, 50}, {4, 100}};
    return all;
}

// `per_filter` cases of one route for every post-filter, each drawn at random: the compression
// from 0.5 to 9 %, the inclusion 3 to 6 mm in radius and two to five times stiffer, motor
// volumes of 16 to 48 frames, the phantom's seed; freehand sweeps of six frames, motor volumes
// sharing speckle when asked. `draw` seeds the draws.
inline std::vector<truth_case> drawn_truth_table(route way, bool shared_speckle, unsigned draw, int per_filter)
{
    std::mt19937 random(draw);
    std::uniform_real_distribution<double> percent(0.5, 9), radius(0.3, 0.6), stiffness(2, 5);
    std::uniform_int_distribution<int> frames(16, 48);
    std::uniform_int_distribution<unsigned> seed(1, 100000);
    std::vector<truth_case> cases;
    for (const post_filter_choice& f : every_post_filter())
        for (int n = 0; n < per_filter; ++n) {
            truth_case c{way, std::round(percent(random) * 10) / 10, seed(random)};
            c.radius_cm = std::round(radius(random) * 100) / 100;
            c.stiffness = std::round(stiffness(random) * 10) / 10;
            c.frames_in_volume = frames(random);
            c.filter = f.filter;
            c.slider = f.slider;
            c.shared_speckle = shared_speckle;
            c.sweep_frames = 6;
            cases.push_back(c);
        }
    return cases;
}

// The points of a region of known strain: offered (the region's points), shown, and shown
// within 15 % of the truth, which is a range where frames of other compressions are persisted
// into the one measured.
struct region_count {
    double low = 0, high = 0;
    long offered = 0, shown = 0, right = 0;
    long wrong_sign = 0;  // shown with the sign opposite to the truth's
    double sum = 0;

    void add(double value, bool is_shown)
    {
        ++offered;
        if (!is_shown)
            return;
        ++shown;
        sum += value;
        right += value >= least_right() && value <= most_right();
        wrong_sign += value * (low + high) < 0;
    }
    // The truths' range widened by 15 % of each end away from the other, for either sign.
    double least_right() const
    {
        const double a = std::min(low, high);
        return a - 0.15 * std::abs(a);
    }
    double most_right() const
    {
        const double b = std::max(low, high);
        return b + 0.15 * std::abs(b);
    }
    long wrong() const { return shown - right; }
    double mean() const { return shown > 0 ? sum / static_cast<double>(shown) : NAN; }
    double share(long n) const { return offered > 0 ? static_cast<double>(n) / static_cast<double>(offered) : 0; }
    bool right_over_most() const { return offered > 0 && share(right) >= 0.8; }
};

// One frame's (or volume's) background, well away from the inclusion and the edges, and the
// inclusion's core, far enough inside that no window or filter reaches across its edge.
struct measured {
    bool made = false;
    int frame = 1;
    region_count background, core;
    region_count edge;  // the background at the grid's edges, left out of `background`
    long shown = 0;     // points shown anywhere

    bool right() const { return background.right_over_most() && core.right_over_most(); }
};

// The window's half length and the filters reach about 2 mm across the inclusion's edge.
constexpr double core_margin = 0.2, background_margin = 0.3;  // cm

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

    // Frame or volume k against the one before, in percent.
    static double truth(double strain, int k) { return 100 * strain / (1 - k * strain); }
    double background_truth(int k = 1) const { return truth(GetParam().percent / 100, k); }
    double inclusion_truth(int k = 1) const { return truth(GetParam().percent / 100 / GetParam().stiffness, k); }

    rf_phantom_recording recording(int frames, int per_volume) const
    {
        rf_phantom_recording r;
        r.phantom.strain = GetParam().percent / 100;
        r.phantom.seed = GetParam().seed;
        r.phantom.disc_radius = GetParam().radius_cm;
        r.phantom.stiffness = GetParam().stiffness;
        r.phantom.sample_rate = GetParam().sample_rate;
        // The same depth at every sampling rate.
        r.phantom.samples = static_cast<int>(std::lround(r.phantom.samples * r.phantom.sample_rate / 40));
        r.phantom.centre_freq = GetParam().centre_freq;
        r.phantom.lateral_shift = GetParam().lateral_shift;
        r.dropped_frame = GetParam().dropped_frame;
        r.dropped_value = GetParam().dropped_value;
        r.frames = frames;
        r.frames_in_volume = per_volume;
        r.frame_spacing_cm = per_volume > 1 ? 0.05 : 0.02;
        if (per_volume > 1) {
            r.phantom.vectors = 128;
            r.phantom.disc_x = r.phantom.vectors * r.phantom.pitch / 2;
            r.phantom.disc_y = r.phantom.depth_cm() / 2;
            if (GetParam().shared_speckle)
                r.elevational_beam = 0.7;
        }
        return r;
    }

    void make(const rf_phantom_recording& r)
    {
        install_rf_phantom_probe(r.phantom);
        make_rf_phantom_recording(r);
        phantom = r.phantom;
        frame_spacing_cm = r.frame_spacing_cm;
        res->rf_display->write(3);
        res->strain_normalise->write(10);  // "Disabled": strain in percent
        res->strain_skip_pixels->write(GetParam().spacing);
        base_res_t::make_pending_writes_happen();
    }

    // The post-filter the case asks for, with "Spatial image resolution:" as the Strain page
    // sets it; otherwise the route's own choice (none: the program's defaults).
    void choose_filter(int route_filter, int route_range)
    {
        const int filter = GetParam().filter;
        if (filter < 0) {
            if (route_filter >= 0) {
                res->strain_postfilter_algorithm->write(route_filter);
                res->strain_filter_range->write(route_range);
            }
            return;
        }
        res->strain_postfilter_algorithm->write(filter);
        const int n = GetParam().slider / 2;
        if (filter == 4) {
            res->strain_reg_cont->write(2 * n);
            res->strain_reg_type->write(2);
        }
        res->strain_filter_range->write(n);
    }

    // Whether the display's noise mask lets a point of this quality through: below a ninth
    // the strain scale's darkest segment, which holds no strain, is chosen.
    bool shown(double quality) const
    {
        const long noise = res->strain_noise->read();
        if (noise == 100)
            return quality > 0;
        return quality * std::pow(10.0, (noise - 40) / 10.0) >= 1.0 / 9;
    }

    // Where the point of frame (or volume) k at (x, y) cm and `dz` cm off the inclusion's
    // middle lies in the uncompressed phantom: its distance from the inclusion's centre. A
    // sliding probe's frame k shows the phantom moved k slides sideways.
    double distance_from_inclusion(double x_in_frame, double y, double dz, int k) const
    {
        const double x = x_in_frame - k * phantom.lateral_shift * phantom.pitch;
        rf_phantom section = phantom;
        const double r = phantom.disc_radius;
        section.disc_radius = std::abs(dz) < r ? std::sqrt(r * r - dz * dz) : 0;
        const double y0 = phantom_depth_before(section, x, y, k);
        return std::sqrt((x - phantom.disc_x) * (x - phantom.disc_x) + (y0 - phantom.disc_y) * (y0 - phantom.disc_y) +
                         dz * dz);
    }

    measured frame_regions(int k, double background_low, double background_high, double core_low,
                           double core_high) const
    {
        measured m;
        m.made = true;
        m.frame = k;
        m.background.low = background_low, m.background.high = background_high;
        m.core.low = core_low, m.core.high = core_high;
        return m;
    }

    void add(measured& m, double distance, double value, double quality) const
    {
        const bool is_shown = shown(quality);
        m.shown += is_shown;
        if (distance > phantom.disc_radius + background_margin)
            m.background.add(value, is_shown);
        else if (distance < phantom.disc_radius - core_margin)
            m.core.add(value, is_shown);
    }

    // The strain grid of frame k's windows (display rows by `skip`, vectors by `step`), row
    // fastest: its regions away from its edges; at its edges, the points shown and the
    // background's apart.
    void add_grid(measured& m, const float* strain, const float* quality, const elastography::freehand_grid& g,
                  int k) const
    {
        const double row_cm = res->rf_scale->read();
        m.edge.low = m.background.low, m.edge.high = m.background.high;
        for (int c = 0; c < g.lines; ++c)
            for (int r = 0; r < g.windows; ++r) {
                const std::size_t i = static_cast<std::size_t>(r + g.windows * c);
                const double x = c * g.step * phantom.pitch, y = r * g.skip * row_cm;
                const double distance = distance_from_inclusion(x, y, 0, k);
                if (c >= 3 && c < g.lines - 3 && r >= g.windows / 6 && r < g.windows - 2) {
                    add(m, distance, strain[i], quality[i]);
                    continue;
                }
                m.shown += shown(quality[i]);
                if (distance > phantom.disc_radius + background_margin)
                    m.edge.add(strain[i], shown(quality[i]));
            }
    }

    measured two_d()
    {
        make(recording(2, 1));
        choose_filter(1, 2);  // "Mean"
        const strain_settings s = read_strain_settings();
        const std::optional<elastography::freehand_grid> g = elastography::freehand_grid_of(s);
        if (!g)
            return {};
        const output out = run(rf_of(1), true, g->count());
        picture_blank = !out.made && all_equal(out.picture, 255);
        measured m = frame_regions(1, background_truth(), background_truth(), inclusion_truth(), inclusion_truth());
        add_grid(m, out.strain.data(), out.quality.data(), *g, 1);
        return m;
    }

    // Every frame of the sweep after the first, each against the one before: without spatial
    // persistence (Median unless asked), since neighbours hold other compressions than the
    // frame's own, or with it (Mean unless asked, and whatever persists spatially: the filter
    // the program starts with does), where a frame's truth is the range of the truths of the
    // frames that show strain and a refused frame must show nothing.
    std::vector<measured> freehand()
    {
        const int frames = GetParam().sweep_frames;
        make(recording(frames, 1));
        choose_filter(GetParam().spatial ? 1 : 2, 2);
        res->strain_persistence->write(0);
        const strain_settings s = read_strain_settings();
        const std::optional<elastography::freehand_grid> g = elastography::freehand_grid_of(s);
        if (!g)
            return {};
        elastography::freehand_grids out;
        if (!elastography::persist_freehand_strain(*g, s, frames, true, nullptr, out))
            return {};
        const int count = g->count();
        std::vector<int> showing;
        for (int k = 1; k < frames; ++k) {
            const float* quality = out.weight_of(k, count);
            if (std::any_of(quality, quality + count, [&](float q) { return shown(q); }))
                showing.push_back(k);
        }
        const bool spatial = elastography::freehand_persistence_of(s).spatial;
        std::vector<measured> result;
        for (int k = 1; k < frames; ++k) {
            int first = k, last = k;
            if (spatial && !showing.empty())
                first = std::min(k, showing.front()), last = std::max(k, showing.back());
            measured m = frame_regions(k, background_truth(first), background_truth(last), inclusion_truth(first),
                                       inclusion_truth(last));
            add_grid(m, out.strain_of(k, count), out.weight_of(k, count), *g, k);
            result.push_back(m);
        }
        return result;
    }

    // The second volume against the first, at every scanned row, vector and frame.
    measured motor()
    {
        const int per_volume = GetParam().frames_in_volume;
        make(recording(2 * per_volume, per_volume));
        choose_filter(-1, 0);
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
        motor_note = v.note.ToStdString();
        measured m = frame_regions(1, background_truth(), background_truth(), inclusion_truth(), inclusion_truth());
        for (int f = 3; f < per_volume - 3; ++f)
            for (int x = 8; x < g.vectors - 8; ++x)
                for (int y = g.scanned_height / 6; y < g.scanned_height - 10; ++y) {
                    const std::size_t i = y + std::size_t(g.scanned_height) * (x + std::size_t(g.vectors) * f);
                    const double dz = (f - per_volume / 2) * frame_spacing_cm;
                    add(m, distance_from_inclusion(x * phantom.pitch, y * s.rf_scale, dz, 1), v.strain[i],
                        v.quality[i]);
                }
        return m;
    }

    // The 2-D pair or the motor volumes; the sweep's frames measured one by one.
    std::vector<measured> measure_all()
    {
        switch (GetParam().way) {
        case route::two_d: return {two_d()};
        case route::freehand: return freehand();
        default: return {motor()};
        }
    }

    // What the user was told: the status line and the warnings.
    std::string told() const
    {
        std::string text = res->alert_string->read().ToStdString() + "\n" + motor_note;
        for (const captured_log::record& r : log.records())
            if (r.level == wxLOG_Warning)
                text += "\n" + r.text;
        return text;
    }

    // A message that names a share of the strain masked, or refuses the whole image, or counts
    // a sweep's frames that show none.
    bool told_a_share_masked() const
    {
        static const std::regex share("[0-9.]+ % of [^\n]*masked|No strain image|[0-9.]+ % of the sweep\\)");
        return std::regex_search(told(), share);
    }

    // Words that tell the user strain shown may be wrong.
    bool told_it_may_be_wrong() const
    {
        static const std::regex doubt("uncertain|may be wrong|lost part");
        return std::regex_search(told(), doubt);
    }

    // Each region of the frame right over most of its points, or what it shows of it right
    // and the share masked named; a right frame carries no doubt; the background's mean within
    // `background_tolerance` of its truth. The background must hold points; a core holding
    // none (a soft one squeezed between two rows of windows) has nothing to judge, and the
    // caller decides whether that may be.
    void expect_right_or_masked(const measured& m, double background_tolerance = 0.05) const
    {
        ASSERT_TRUE(m.made);
        ASSERT_GT(m.background.offered, 0) << "frame " << m.frame << ": the background holds no point";
        for (const region_count* r : {&m.background, &m.core}) {
            const char* name = r == &m.background ? "background" : "inclusion's core";
            if (r->offered == 0)
                continue;
            EXPECT_LE(r->wrong(), std::max(0.2 * r->shown, 0.05 * r->offered))
                << "frame " << m.frame << ": " << r->wrong() << " of the " << name << "'s " << r->offered
                << " points shown beyond 15 % of " << r->low << " .. " << r->high << " %";
            EXPECT_LE(r->wrong_sign, std::max(0.2 * r->shown, 0.05 * r->offered))
                << "frame " << m.frame << ": " << r->wrong_sign << " of the " << name << "'s " << r->shown
                << " points shown with the wrong sign, mean " << r->mean() << " % against " << r->low << " .. "
                << r->high << " %";
            if (!r->right_over_most()) {
                EXPECT_TRUE(told_a_share_masked())
                    << "frame " << m.frame << ": " << r->offered - r->shown << " of the " << name << "'s " << r->offered
                    << " points masked without a word: " << told();
            }
        }
        if (m.right()) {
            EXPECT_FALSE(told_it_may_be_wrong()) << "frame " << m.frame << " is right: " << told();
        }
        if (m.background.shown > 0.5 * m.background.offered) {
            const double truth = 0.5 * (m.background.low + m.background.high);
            EXPECT_NEAR(m.background.mean(), truth,
                        background_tolerance * std::abs(truth) + 0.5 * std::abs(m.background.high - m.background.low))
                << "frame " << m.frame;
        }
    }

    // A case of the drawn tables: every frame right or masked with a word, and a sweep's frames
    // that show nothing counted among those the warning names (frame 0, unmeasured, may be
    // among them too).
    void expect_case_right_or_masked(const std::vector<measured>& frames)
    {
        ASSERT_FALSE(frames.empty());
        const bool unfiltered_motor = GetParam().way == route::motor && GetParam().filter == 0;
        long showing_nothing = 0, core_offered = 0;
        for (const measured& m : frames) {
            print(m);
            expect_right_or_masked(m, unfiltered_motor ? 0.02 : 0.05);
            showing_nothing += m.made && m.shown == 0;
            core_offered += m.core.offered;
        }
        // A sweep compresses a soft core by its strain at every frame, so that a late frame's
        // rows of windows may pass it by; the case must still judge it in some frame.
        EXPECT_GT(core_offered, 0) << "the inclusion's core holds no point in any frame";
        if (GetParam().way != route::freehand)
            return;
        static const std::regex refused("Freehand strain: ([0-9]+) of ([0-9]+) frames");
        std::smatch counted;
        const std::string text = told();
        const long named = std::regex_search(text, counted, refused) ? std::stol(counted[1].str()) : 0;
        EXPECT_GE(named, showing_nothing) << text;
        EXPECT_LE(named, showing_nothing + 1) << text;
    }

    // The figures of a frame, for the test's log.
    void print(const measured& m) const
    {
        auto region = [](const region_count& r) {
            char text[200];
            std::snprintf(text, sizeof text, "%.3f %% (truth %.3f .. %.3f): %ld of %ld shown, %ld right", r.mean(),
                          r.low, r.high, r.shown, r.offered, r.right);
            return std::string(text);
        };
        std::printf("frame %d: background %s; inclusion %s\n", m.frame, region(m.background).c_str(),
                    region(m.core).c_str());
    }

    captured_log log;
    bool picture_blank = false;  // the 2-D route's picture holds no strain
    double frame_spacing_cm = 0;
    std::string motor_note;  // the motor route's note of its post-filter
};
