// Line noise is never a pose: each tracker's decoder, found as the program finds it, is fed a
// minute of random bytes at its line's top speed and must give no sample as seen.
#include "positions/ascension_trackers.h"
#include "positions/optitrack_pose.h"
#include "positions/polaris_reply.h"
#include "positions/polaris_tracker.h"
#include "positions/polhemus_trackers.h"
#include "tracker_line_fixture.h"

#include <wx/log.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int line_baud = 115200;
constexpr int seconds_of_noise = 60;
// Ten bits a byte on the line.
constexpr std::size_t noise_bytes = static_cast<std::size_t>(line_baud) / 10 * seconds_of_noise;
const std::uint32_t seeds[] = {1, 74, 20261214};

// A minute of line noise from one seed.
std::vector<unsigned char> noise(std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(noise_bytes);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// What one decoded reply gave as seen.
int seen_samples(int result, const tracker_samples& samples)
{
    if (result != 0)
        return 0;
    return (samples.probe_wanted && samples.probe.status != pos_not_seen ? 1 : 0)
           + (samples.pointer_wanted && samples.pointer.status != pos_not_seen ? 1 : 0);
}

struct noise_outcome {
    int replies = 0;
    int seen = 0;
};

// Hands the noise to a decoder of fixed-length records the way its port would: each reply is
// as long as the record the decoder waits for, which is the noise's best chance.
noise_outcome decode_noise(serial_t& port, serial_tracker& tracker, const std::vector<unsigned char>& bytes)
{
    noise_outcome outcome;
    std::size_t at = 0;
    for (;;) {
        const unsigned kept = port.fill;
        const unsigned wanted = std::min<unsigned>(port.record_length, serial_t::buffer_size) - kept;
        if (bytes.size() - at < wanted)
            break;
        std::memcpy(port.buffer + kept, bytes.data() + at, wanted);
        at += wanted;
        const unsigned length = kept + wanted;
        port.fill = 0;
        pos_stat_t probe, pointer;
        tracker_samples samples{probe, pointer, true, true};
        const int result = tracker.decode(port, length, samples);
        if (result == tracker_reply_incomplete)
            continue;
        ++outcome.replies;
        outcome.seen += seen_samples(result, samples);
    }
    return outcome;
}

struct serial_case {
    const char* name;
    simulated_tracker_model model;
    std::function<std::unique_ptr<serial_tracker>(serial_t&)> find;
};

class noise_on_the_line : public tracker_line_test, public testing::WithParamInterface<serial_case> {};

TEST_P(noise_on_the_line, a_minute_of_random_bytes_gives_no_sample_as_seen)
{
    simulated_tracker_config config;
    config.model = GetParam().model;
    start(config);
    serial_t port;
    ASSERT_TRUE(port.open_port(line->port_path()));
    ASSERT_TRUE(port.set_params(line_baud, 8, 0, false, false));
    port.fill = 0;
    port.record_length = serial_t::buffer_size;
    const auto tracker = GetParam().find(port);
    ASSERT_TRUE(tracker);
    wxLogNull quiet;
    for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const noise_outcome outcome = decode_noise(port, *tracker, noise(seed));
        EXPECT_GT(outcome.replies, 1000);
        EXPECT_EQ(outcome.seen, 0) << "of " << outcome.replies << " replies";
    }
}

INSTANTIATE_TEST_SUITE_P(
    trackers, noise_on_the_line,
    testing::Values(serial_case{"fastrak", simulated_tracker_model::fastrak, detect_fastrak},
                    serial_case{"liberty", simulated_tracker_model::liberty, detect_liberty},
                    serial_case{"patriot", simulated_tracker_model::patriot, detect_liberty},
                    serial_case{"flock", simulated_tracker_model::flock,
                                [](serial_t& port) { return probe_for_bird(port, pos_detect_flock, 1, 0); }},
                    // Probe 1 relative to 0 and the pointer on 2: a group of three.
                    serial_case{"trakstar_group", simulated_tracker_model::trakstar,
                                [](serial_t& port) { return probe_for_bird(port, pos_detect_star, 6, 3); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The Polaris's replies end at a CR, or fill the port's buffer. Noise fails the CRC; noise
// that the line happened to seal with a matching CRC must fail the reply's other checks.
TEST(polaris_noise, a_minute_of_random_bytes_gives_no_sample_as_seen)
{
    wxLogNull quiet;
    for (const bool tx_mode : {true, false}) {
        polaris_setup setup;
        setup.tx_mode = tx_mode;
        setup.probe_port = 0;
        setup.probe_handle = 0x0A;
        setup.pointer_port = 3;
        setup.pointer_handle = 0x0B;
        for (const bool sealed : {false, true}) {
            for (const std::uint32_t seed : seeds) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << (tx_mode ? " TX" : " GX")
                                                << (sealed ? " sealed" : ""));
                polaris_tracker tracker(setup, [](const wxString&, int) {});
                const std::vector<unsigned char> bytes = noise(seed);
                noise_outcome outcome;
                std::size_t at = 0;
                while (at < bytes.size()) {
                    std::size_t end = at;
                    while (end < bytes.size() && end - at < serial_t::buffer_size && bytes[end] != '\r')
                        ++end;
                    end = std::min(end + 1, bytes.size());
                    std::string reply(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(end));
                    at = end;
                    if (sealed)
                        reply = polaris_with_crc(reply.substr(0, reply.size() - 1));
                    pos_stat_t probe, pointer;
                    tracker_samples samples{probe, pointer, true, true};
                    const int result = tracker.decode_reply(reply, samples, [] { return std::string(); });
                    ++outcome.replies;
                    outcome.seen += seen_samples(result, samples);
                }
                EXPECT_GT(outcome.replies, 1000);
                EXPECT_EQ(outcome.seen, 0) << "of " << outcome.replies << " replies";
            }
        }
    }
}

// Motive hands over floats: a minute of random ones, at its top camera rate, for the location
// of a body it says is tracked.
TEST(optitrack_noise, a_minute_of_random_locations_has_none_valid)
{
    constexpr int frames = 240 * seconds_of_noise;
    for (const std::uint32_t seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const std::vector<unsigned char> bytes = noise(seed);
        int valid = 0;
        for (int frame = 0; frame < frames; ++frame) {
            float v[7];
            std::memcpy(v, bytes.data() + static_cast<std::size_t>(frame) * sizeof v, sizeof v);
            valid += optitrack_location_valid(v[0], v[1], v[2], v[3], v[4], v[5], v[6]) ? 1 : 0;
        }
        EXPECT_EQ(valid, 0) << "of " << frames << " locations";
    }
}

}  // namespace
