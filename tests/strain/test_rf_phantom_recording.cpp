// Recordings of the RF strain phantom: motor volumes whose frames keep their elevation and
// speckle from volume to volume, with the spacing the strain geometry reads from their poses,
// and a freehand sweep along z; the truth printed names what the strain should show. The probe
// written beside them states the band the RF really holds.
#include "strain/motor_volume_geometry.h"
#include "tests/strain/elastogram_fixture.h"
#include "tools/rf_phantom_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

double correlation(const std::int16_t* a, const std::int16_t* b, int count)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < count; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

TEST_F(elastogram_test, motor_volumes_keep_each_frames_elevation_and_speckle)
{
    rf_phantom_recording r;
    r.phantom.vectors = 16;
    r.phantom.samples = 400;
    r.phantom.strain = 0.002;
    r.phantom.disc_radius = 0.1;
    r.phantom.disc_x = 0.25;
    r.phantom.disc_y = 0.4;
    r.frames = 6;
    r.frames_in_volume = 3;
    r.frame_spacing_cm = 0.05;
    make_rf_phantom_recording(r);
    ASSERT_EQ(res->buf_frames->read(), 6);
    EXPECT_EQ(res->frames_in_vol->read(), 3);
    EXPECT_TRUE(res->buf_rf->read());
    EXPECT_TRUE(res->pos_rec->read());
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(frame_buffer->positioncp(k).pose()->z, 0.05f * (k % 3)) << k;
    const std::optional<double> spacing = motor_frame_spacing(3, static_cast<int>(res->buf_width->read()),
                                                              static_cast<int>(res->buf_height->read()), 0.01);
    ASSERT_TRUE(spacing);
    EXPECT_NEAR(*spacing, 0.05, 1e-6);

    const int count = r.phantom.vectors * r.phantom.samples;
    EXPECT_GT(correlation(rf_of(0), rf_of(3), count), 0.8) << "one elevation, slightly compressed";
    EXPECT_LT(std::abs(correlation(rf_of(0), rf_of(1), count)), 0.2) << "another elevation, other speckle";
    EXPECT_NE(rf_phantom_truth(r).find("Motor volumes of 3 frames 0.5 mm apart"), std::string::npos);
}

TEST_F(elastogram_test, a_freehand_sweep_lies_along_z_as_one_run_of_frames)
{
    rf_phantom_recording r;
    r.phantom.vectors = 16;
    r.phantom.samples = 200;
    r.frames = 4;
    make_rf_phantom_recording(r);
    EXPECT_EQ(res->frames_in_vol->read(), 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(frame_buffer->positioncp(k).pose()->z, 0.02f * k) << k;
    EXPECT_NE(rf_phantom_truth(r).find("Freehand sweep, frames 0.2 mm apart"), std::string::npos);
}

// The truth printed in the program's own definition: the strain of frame k against frame k - 1
// measured in the compressed frame, e / (1 - k e).
TEST_F(elastogram_test, the_printed_truth_is_the_strain_against_the_compressed_frame)
{
    rf_phantom_recording r;
    r.phantom.strain = 0.05;
    r.phantom.disc_radius = 0;
    r.frames = 3;
    const std::string freehand = rf_phantom_truth(r);
    EXPECT_NE(freehand.find("background 5.26316 % (frame 1) to 5.55556 % (frame 2)"), std::string::npos) << freehand;
    r.frames = 6;
    r.frames_in_volume = 3;
    const std::string motor = rf_phantom_truth(r);
    EXPECT_NE(motor.find("background 5.26316 %."), std::string::npos) << motor;
}

// The -6 dB band of the frame's RF in MHz, from the amplitude spectrum averaged over its
// vectors (a direct transform of each vector) and smoothed over five bins.
double measured_bandwidth(const rf_phantom& p, const std::vector<std::int16_t>& frame)
{
    const int n = p.samples, bins = n / 2;
    std::vector<std::complex<double>> turn(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        turn[static_cast<std::size_t>(i)] = std::polar(1.0, -2 * std::numbers::pi * i / n);
    std::vector<double> power(static_cast<std::size_t>(bins), 0.0);
    for (int v = 0; v < p.vectors; ++v) {
        const std::int16_t* line = frame.data() + static_cast<std::ptrdiff_t>(v) * n;
        for (int b = 1; b < bins; ++b) {
            std::complex<double> sum = 0;
            for (int i = 0; i < n; ++i)
                sum += static_cast<double>(line[i]) * turn[static_cast<std::size_t>(static_cast<long>(b) * i % n)];
            power[static_cast<std::size_t>(b)] += std::norm(sum);
        }
    }
    std::vector<double> amplitude(static_cast<std::size_t>(bins), 0.0);
    for (int b = 2; b + 2 < bins; ++b) {
        for (int d = -2; d <= 2; ++d)
            amplitude[static_cast<std::size_t>(b)] += power[static_cast<std::size_t>(b + d)] / 5;
        amplitude[static_cast<std::size_t>(b)] = std::sqrt(amplitude[static_cast<std::size_t>(b)]);
    }
    const auto peak = std::max_element(amplitude.begin(), amplitude.end());
    auto low = peak, high = peak;
    while (low != amplitude.begin() && *low > *peak / 2)
        --low;
    while (high + 1 != amplitude.end() && *high > *peak / 2)
        ++high;
    return static_cast<double>(high - low) * p.sample_rate / n;
}

// The presets size their windows from the probe's bandwidth: the phantom probe's must be the
// band its RF holds, for each carrier and sampling rate.
TEST(rf_phantom_probe, states_the_bandwidth_its_rf_holds)
{
    struct band_case {
        double centre_freq, sample_rate;
    };
    for (const band_case c : {band_case{5, 40}, band_case{7.5, 40}, band_case{3.5, 20}}) {
        rf_phantom p;
        p.centre_freq = c.centre_freq;
        p.sample_rate = c.sample_rate;
        const double stated = phantom_probe(p).bandwidth;
        const double measured = measured_bandwidth(p, phantom_frame(p, phantom_scatterers(p), 0));
        EXPECT_NEAR(stated, measured, 0.05 * measured)
            << c.centre_freq << " MHz sampled at " << c.sample_rate << " MHz";
    }
}

}  // namespace
