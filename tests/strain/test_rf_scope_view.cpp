// The RF oscilloscope in the centre view on screen: a tone's green traces, the dotted time ticks
// 192 pixels apart at 40 MHz, a Terason probe's fourfold and a gain of 50's twofold height, and
// the red message for raw RF of stored pairs, read back from the back buffer.
#include "reslice_screen_test.h"
#include "strain/gui/rf_scope_drawing.h"
#include "strain/probe_definition.h"


#include <cmath>

namespace {

constexpr rgb green{0, 255, 0};

class rf_scope_view_test : public centre_canvas_test {
protected:
    rf_scope_view_test()
    {
        installed_reslice_view_hooks().draw_rf_scope = draw_rf_scope;
        rf_probe = cleared_probe_definition();
        rf_probe.name = "Sonix L14-5";
        probe_rate_block block;
        block.sample_rate = 40;
        block.filter_length = 3;
        block.filter_half = 1;
        block.filter_pairs = {{{0, 65536, 0}, {0, 0, 0}}, {{0, 65536, 0}, {0, 0, 0}}};
        rf_probe.filters = 2;
        rf_probe.rate_blocks = {block};
        // Two vectors of a 2 MHz tone of amplitude 8000 sampled at 40 MHz.
        auto rf = std::make_unique<std::int16_t[]>(2 * samples);
        for (int n = 0; n < 2 * samples; ++n)
            rf[n] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * (n % samples) / 20.0));
        frame_buffer->push_image(make_rf_image_handle(std::move(rf), 2 * samples, nullptr, 0));
        res->buf_frames->write(1);
        res->buf_current_frame->write(0);
        res->rf_samples->write(samples);
        res->rf_vectors->write(2);
        res->rf_freq->write(0);
        res->rfscope_s->write(samples);
        res->rfscope_v->write(2);
        res->current_visual_page->write(7);
        res->rfscope_viable->write(true);
        base_res_t::make_pending_writes_happen();
    }
    ~rf_scope_view_test() override { rf_probe = cleared_probe_definition(); }

    void set(long_res_t* resource, long value)
    {
        resource->write(value);
        base_res_t::make_pending_writes_happen();
    }

    // Rows of the lowest band (trace 0) that hold green, as a height.
    int green_height(const read_back& got) const
    {
        int low = got.height, high = -1;
        for (int y = 16; y < 16 + band_height; ++y)
            for (int x = 5; x < 605; ++x)
                if (got.at(x, y) == green) {
                    low = std::min(low, y);
                    high = std::max(high, y);
                }
        return high - low;
    }

    static constexpr int samples = 1001;      // 1000 intervals over 600 pixels: 0.6 pixels a sample
    static constexpr int band_height = 110;   // (240 - 21) / 2 rows a trace
};

TEST_F(rf_scope_view_test, a_tones_traces_are_green_with_ticks_192_pixels_apart)
{
    show("rf_oscilloscope");
    resize_client(610, 240);
    const read_back got = draw();
    const int band_centre = 16 + 219 / 4;
    EXPECT_TRUE(row_has(got, band_centre, 5, 605, green)) << "the trace crosses its centre line";
    // 8000 of 65536 over half a band of 54.75 rows each way: about 13 rows up and down.
    EXPECT_NEAR(green_height(got), 2 * 8000 * 219.0 / (2 * 65536), 2);
    // Dotted white time ticks at x = 5, 197, 389 and 581, none between them.
    const int between = 16 + 219 / 2 + 20;  // a row of the upper band off its tick lines
    const auto tick_at = [&](int x) {
        return column_has(got, x - 1, between - 4, between + 4, white) ||
               column_has(got, x, between - 4, between + 4, white) ||
               column_has(got, x + 1, between - 4, between + 4, white);
    };
    for (int x : {5, 197, 389, 581})
        EXPECT_TRUE(tick_at(x)) << x;
    EXPECT_FALSE(tick_at(293));
    EXPECT_TRUE(save_read_back(got, "rf_oscilloscope_centre_view.png"));
}

TEST_F(rf_scope_view_test, a_terason_probe_draws_four_times_and_gain_50_twice_as_tall)
{
    show("rf_oscilloscope");
    resize_client(610, 240);
    const int plain = green_height(draw());
    set(res->rfscope_gain, 50);
    EXPECT_NEAR(green_height(draw()), 2 * plain, 3);
    set(res->rfscope_gain, 100);
    rf_probe.name = "Terason 12L5V";
    EXPECT_NEAR(green_height(draw()), 4 * plain, 4);
}

TEST_F(rf_scope_view_test, raw_rf_of_stored_pairs_shows_only_the_red_message)
{
    rf_probe.rate_blocks[0].filter_length = 0;
    show("rf_oscilloscope");
    resize_client(610, 240);
    const read_back got = draw();
    bool red_text = false;
    for (int y = 2; y < 16 && !red_text; ++y)
        red_text = row_has(got, y, 5, 300, red);
    EXPECT_TRUE(red_text);
    for (int y = 16; y < got.height; ++y)
        ASSERT_FALSE(row_has(got, y, 0, got.width - 1, green)) << "no traces";
    EXPECT_FALSE(column_has(got, 197, 40, 200, white)) << "no ticks";
}

TEST_F(rf_scope_view_test, nothing_is_drawn_off_its_page_or_without_rf_to_show)
{
    show("rf_oscilloscope");
    resize_client(610, 240);
    for (const auto& [page, viable] : {std::pair{6L, true}, std::pair{7L, false}}) {
        res->current_visual_page->write(page);
        res->rfscope_viable->write(viable);
        base_res_t::make_pending_writes_happen();
        const read_back got = draw();
        EXPECT_FALSE(row_has(got, 16 + 219 / 4, 5, 605, green)) << page << " " << viable;
    }
}

}  // namespace
