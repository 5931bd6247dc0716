// The frame grabber's choice of format and size, TV format, crossbar route and input port.
#include "acquisition/capture_settings_choice.h"

#include <gtest/gtest.h>

namespace {

// Checks the decisions made when a capture device is set up, each as a plain function fed with
// literal lists or bit masks, so no device is needed. The format tests walk a capability list and
// compare the indices accepted on the way. The others pick one TV format bit, one pair of crossbar
// pins or one port from what is offered, with 0 or -1 as the answer when nothing fits.
constexpr int yuy2 = capture_format_yuy2, yuyv = capture_format_yuyv, uyvy = capture_format_uyvy,
              i420 = capture_format_i420, rgb24 = capture_format_rgb24;

// The accepted field holds indices into capabilities, in walking order. Several indices mean that
// a later entry displaced an earlier one, so the last is the final choice.
struct format_case {
    const char* name;
    std::vector<capture_capability> capabilities;
    bool doppler;
    std::vector<int> accepted;
};

TEST(capture_format_choice, walks_the_capabilities_in_order)
{
    // A later entry must be no worse in both area and format rank. With Doppler, UYVY, YUYV and
    // YUY2 at 640x480 climb in rank and give 0, 1, 2; the closing UYVY has equal area but lower
    // rank and is refused.
    const format_case cases[] = {
        {"YUY2 640x480 then RGB24 768x576: RGB24 ranks lower", {{yuy2, 640, 480}, {rgb24, 768, 576}}, false, {0}},
        {"RGB24 768x576 first: YUY2 640x480 is then too small", {{rgb24, 768, 576}, {yuy2, 640, 480}}, false, {0}},
        {"I420 768x576 after YUY2 640x480 wins without Doppler", {{yuy2, 640, 480}, {i420, 768, 576}}, false, {0, 1}},
        {"but not with Doppler", {{yuy2, 640, 480}, {i420, 768, 576}}, true, {0}},
        {"equal area and format: the later one is set too", {{uyvy, 720, 576}, {uyvy, 720, 576}}, false, {0, 1}},
        {"formats the converters cannot read are ignored", {{capture_format_other, 1920, 1080}, {yuyv, 320, 240}}, false, {1}},
        {"capabilities without a video-info header are ignored", {{i420, 1024, 768, false}, {yuy2, 640, 480}}, false, {1}},
        {"Doppler prefers YUY2 over YUYV over UYVY", {{uyvy, 640, 480}, {yuyv, 640, 480}, {yuy2, 640, 480}, {uyvy, 640, 480}}, true, {0, 1, 2}},
        {"nothing usable", {{capture_format_other, 640, 480}}, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accepted_capabilities(c.capabilities, c.doppler), c.accepted) << c.name;
}

TEST(capture_format_choice, sample_size_rounds_rows_to_four_pixels)
{
    // Rounding counts pixels, not bytes: 766 YUY2 pixels take 1532 bytes, already a multiple of
    // four, yet the row is sized as 768 pixels.
    EXPECT_EQ(capture_sample_size({yuy2, 766, 576}), 768u * 576 * 2);
    EXPECT_EQ(capture_sample_size({rgb24, 768, 576}), 768u * 576 * 3);
    EXPECT_EQ(capture_sample_size({i420, 640, 480}), 640u * 480 * 3 / 2);
}

// Here available is a mask of formats, while chosen is a single bit of it, or 0 when none suits
// the standard.
struct standard_case {
    video_standard_t standard;
    long available;
    long chosen;
};

TEST(capture_standard_choice, pal_prefers_pal_i_and_ntsc_needs_ntsc_m)
{
    const standard_case cases[] = {
        {video_standard_pal, tv_format_pal_i | tv_format_pal_b, tv_format_pal_i},
        {video_standard_pal, tv_format_pal_b, tv_format_pal_b},
        {video_standard_pal_4_3, tv_format_pal_b | tv_format_ntsc_m, tv_format_pal_b},
        {video_standard_pal, tv_format_ntsc_m, 0},
        {video_standard_ntsc, tv_format_pal_i | tv_format_pal_b, 0},
        {video_standard_ntsc_4_3, tv_format_ntsc_m, tv_format_ntsc_m},
        {static_cast<video_standard_t>(7), tv_format_pal_i | tv_format_ntsc_m, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_tv_format(c.standard, c.available), c.chosen) << c.standard << " of " << c.available;
}

TEST(capture_crossbar_choice, routes_the_first_matching_input_to_the_video_decoder)
{
    // Pin 0 is no decoder and two decoders follow, so the expected output 1 shows that the first
    // match wins, not the first or last pin.
    const std::vector<int> outputs{4, connector_video_decoder, connector_video_decoder};
    const std::vector<int> inputs{connector_svideo, 1, connector_composite, connector_composite};
    const crossbar_route composite = choose_crossbar_route(outputs, inputs, connector_composite);
    EXPECT_EQ(composite.output, 1);
    EXPECT_EQ(composite.input, 2);
    EXPECT_EQ(choose_crossbar_route(outputs, inputs, connector_svideo).input, 0);
    // A missing input or output is reported as -1 in its own field.
    EXPECT_EQ(choose_crossbar_route(outputs, {1, connector_composite}, connector_svideo).input, -1);
    EXPECT_EQ(choose_crossbar_route({4}, inputs, connector_svideo).output, -1);
}

TEST(capture_port_choice, ports_fall_back_to_composite_then_s_video)
{
    EXPECT_EQ(fallback_port(port_composite | port_svideo), port_composite);
    EXPECT_EQ(fallback_port(port_svideo), port_svideo);
    EXPECT_EQ(fallback_port(0), 0);
    EXPECT_EQ(connector_for_port(port_svideo), connector_svideo);
    EXPECT_EQ(connector_for_port(port_composite), connector_composite);
    // Port 0 still maps to the composite connector, although fallback_port returns 0 for an empty
    // mask; the connector alone cannot reveal that no port was found.
    EXPECT_EQ(connector_for_port(0), connector_composite);
}

}  // namespace
