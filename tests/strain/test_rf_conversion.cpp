// The RF-to-image conversion: grey levels, persistence, phase, caching, refusals and the
// geometry of linear and curved probes, on small synthetic frames with known answers.
#include "strain/rf_conversion.h"
#include "strain/rf_sample_values.h"
#include "strain/rf_strain_conversion.h"
#include "tests/strain/rf_test_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using rf_utility::filter_rf;
using rf_utility::filter_rf_into;

// Frames of stored (I, Q) pairs or RF for a probe set straight into the table.
class rf_conversion : public rf_test_session {
protected:
    void SetUp() override
    {
        rf_test_session::SetUp();
        // The probe's display settings stay pending after this call; the commit inside set_sizes
        // on the next line puts them into effect together with the sizes.
        use_pairs_probe();
        set_sizes(4, 8, 8, 4);
        res->rf_sample_offset->write(-1);  // row r reads sample r + 1: every row lies inside
        commit();
    }

    // Settings written through res are pending until this runs, so each test calls it between its
    // last write and the conversion that has to see the new values.
    static void commit() { base_res_t::make_pending_writes_happen(); }

    // One of these at a time is made huge by the test of far offsets, which picks it through a
    // pointer and leaves the other two at 0.
    long huge_vector_offset = 0, huge_sample_offset = 0, huge_y = 0;

    // One sample per display row (7.7 MHz at 0.01 cm a pixel), two pixels a vector.
    void use_pairs_probe(double radius = 0, int vectors = 4)
    {
        // Starting from a cleared definition drops whatever an earlier round did to the probe,
        // which lets the refusal test call this again before each case.
        rf_probe = cleared_probe_definition();
        rf_probe.radius = radius;
        rf_probe.vectors = vectors;
        // 0.02 cm between vectors at 0.01 cm a pixel puts vectors 0 to 3 at columns 0, 2, 4 and 6
        // of the 8-pixel image.
        rf_probe.vector_scale = rf_probe.effective_vector_scale = 0.02;
        probe_rate_block block;
        // Echoes travel out and back at 154000 cm/s, so a sample spans 154000 / (2 · 7.7e6) = 0.01
        // cm, exactly one display row. The block gets no filter, so the data count as stored
        // pairs.
        block.sample_rate = 7.7;
        rf_probe.rate_blocks = {block};
        res->rf_freq->write(0);
        res->rf_scale->write(0.01);
    }

    // Commits by itself because pairs_frame, convert and pixel read the sizes back from the
    // settings.
    void set_sizes(long vectors, long samples, long width, long height)
    {
        res->rf_vectors->write(vectors);
        res->rf_samples->write(samples);
        res->buf_width->write(width);
        res->buf_height->write(height);
        commit();
    }

    // Fills a frame of the committed size with one repeated pair, so a uniform grey is expected
    // wherever the field is. With an odd total the last value stays 0.
    std::vector<std::int16_t> pairs_frame(std::int16_t i, std::int16_t q) const
    {
        std::vector<std::int16_t> rf(static_cast<std::size_t>(res->rf_vectors->read() * res->rf_samples->read()));
        for (std::size_t n = 0; n + 1 < rf.size(); n += 2) {
            rf[n] = i;
            rf[n + 1] = q;
        }
        return rf;
    }

    std::vector<std::uint8_t> convert(const std::vector<std::int16_t>& rf, bool bscan_only = false) const
    {
        // The fill of 77 is a level none of the tests expects, so a pixel the conversion failed to
        // write shows up as a wrong value rather than passing as black.
        std::vector<std::uint8_t> image(static_cast<std::size_t>(res->buf_width->read() * res->buf_height->read()), 77);
        filter_rf_into(rf.data(), static_cast<std::int32_t>(rf.size()), image.data(),
                       static_cast<std::int32_t>(image.size()), bscan_only);
        return image;
    }

    std::uint8_t pixel(const std::vector<std::uint8_t>& image, long x, long y) const
    {
        return image[static_cast<std::size_t>(y * res->buf_width->read() + x)];
    }

    // The pattern that stands for a refused conversion: single pixels alternating between 0 where
    // x + y is even and 255 where it is odd.
    static bool is_checkerboard(const std::vector<std::uint8_t>& image, long width)
    {
        for (std::size_t i = 0; i < image.size(); ++i) {
            const long x = static_cast<long>(i) % width, y = static_cast<long>(i) / width;
            if (image[i] != ((x + y) % 2 ? 255 : 0))
                return false;
        }
        return true;
    }
};

TEST_F(rf_conversion, bscan_levels_from_the_floor_to_full_scale)
{
    // Worked levels: 300² + 100² = 100000 is 50 dB, 30 above the offset, and 0.5 · 255 gives 127.
    // (115, 0) is 41.2 dB, so 21.2 / 60 · 255 gives 90. (30000, 30000) is 92.6 dB, past the range,
    // and clips to 255. (1, 1) and (0, 0) lie below the offset and take the floor of 1, which
    // keeps a silent field distinct from the 0 outside it.
    struct level {
        std::int16_t i, q;
        int grey;
    };
    // 10 log10(I² + Q²) against the 20 dB offset over 60 dB: 30 dB above it is half scale.
    const level levels[] = {{300, 100, 127}, {1, 1, 1}, {0, 0, 1}, {30000, 30000, 255}, {115, 0, 90}};
    for (const level& l : levels) {
        const std::vector<std::uint8_t> image = convert(pairs_frame(l.i, l.q));
        for (long x = 0; x <= 6; ++x)
            EXPECT_EQ(pixel(image, x, 2), l.grey) << l.i << "," << l.q << " x " << x;
        EXPECT_EQ(pixel(image, 7, 2), 0) << "right of the last vector is outside the field";
    }
    // An offset of one vector moves the picture two pixels to the right, so vector 0 now starts at
    // column 2.
    res->rf_vector_offset->write(1);
    commit();
    const std::vector<std::uint8_t> image = convert(pairs_frame(300, 100));
    EXPECT_EQ(pixel(image, 1, 0), 0) << "left of vector 0 is outside the field";
    EXPECT_EQ(pixel(image, 2, 0), 127);
}

TEST_F(rf_conversion, gamma_and_dynamic_range_shape_the_levels)
{
    // Gamma is an exponent on the 0 to 1 level: 0.5² · 255 = 63.75, cut to 63.
    res->rf_log_gamma->write(2.0);
    commit();
    EXPECT_EQ(pixel(convert(pairs_frame(300, 100)), 3, 1), 63) << "0.5 squared";
    // Gamma goes back to 1 first so that the second check depends on the range alone: 30 dB above
    // the offset over a range of 30 dB is 1.0, hence 255.
    res->rf_log_gamma->write(1.0);
    res->rf_log_mult->write(30);
    commit();
    EXPECT_EQ(pixel(convert(pairs_frame(300, 100)), 3, 1), 255) << "30 dB above the offset fills 30 dB of range";
}

TEST(rf_persistence, history_weights_decay_to_five_percent)
{
    // The weight is 256 · 0.05^(1 / persist), cut to a whole number: for 2 it is 256 · 0.2236 =
    // 57, for 5 it is 256 · 0.5493 = 140. After `persist` frames about 5 percent of a frame is
    // left. Settings of 0 and 1 mean no history at all, so they give 0 and not the 12 the formula
    // would.
    const std::pair<long, int> weights[] = {{1, 0}, {0, 0}, {2, 57}, {5, 140}, {20, 220}, {1000, 255}};
    for (const auto& [persist, weight] : weights)
        EXPECT_EQ(rf_utility::persistence_history_weight(persist), weight) << persist;
}

TEST_F(rf_conversion, persistence_blends_consecutive_frames_and_restarts_on_a_jump_or_a_redraw)
{
    res->rf_persist->write(2);
    commit();
    const std::vector<std::int16_t> dim = pairs_frame(300, 100), bright = pairs_frame(30000, 30000);
    // The conversion is handed a sample pointer and a size but no frame index, so these frames
    // live in the frame buffer, where their order is known. They are pushed with samples still
    // zero and filled just before each conversion.
    for (const auto* frame : {&dim, &bright, &bright, &dim})
        frame_buffer->push_image(make_rf_image_handle(std::make_unique<std::int16_t[]>(frame->size()),
                                                      static_cast<std::int32_t>(frame->size()), nullptr, 0));
    res->buf_frames->write(4);
    commit();
    // Frames 0 and 3 are dim and frames 1 and 2 bright, so a step from 0 to 1 changes the level
    // and a blend can be told from a restart.
    const auto frame_rf = [&](int index) {
        const image_handle h = frame_buffer->imagecp(index);
        const auto& source = index == 0 || index == 3 ? dim : bright;
        std::copy(source.begin(), source.end(), h.rf());
        return h;
    };
    // The order of the calls to this matters: each conversion leaves history behind that the next
    // one may blend with. It returns the pixel at column 3, row 2 of the 8 by 4 image.
    const auto grey = [&](int index) {
        const image_handle h = frame_rf(index);
        std::vector<std::uint8_t> image(32);
        filter_rf_into(h.rf(), h.rf_size(), image.data(), 32, false);
        return image[2 * 8 + 3];
    };
    EXPECT_EQ(grey(0), 127);
    // The history weighs 57 of 256 and the new frame the remaining 199: (7239 + 50745) >> 8 = 226.
    EXPECT_EQ(grey(1), (127 * 57 + 255 * 199) >> 8) << "the next frame blends with the history";
    // Blending with the 226 left by frame 1 would have given 149 here, so 127 proves the history
    // was dropped.
    EXPECT_EQ(grey(3), 127) << "a jump of two frames restarts";
    EXPECT_EQ(grey(1), 255) << "going back restarts";
    res->rf_redraw->write();
    commit();
    EXPECT_EQ(grey(2), 255) << "a changed setting restarts";
    res->rf_persist->write(1);
    commit();
    // Frame 3 does follow frame 2, so with persistence still at 2 the result would be (255 · 57 +
    // 127 · 199) >> 8 = 155.
    EXPECT_EQ(grey(3), 127) << "no persistence";
}

TEST_F(rf_conversion, the_stamp_caches_the_image_until_a_redraw_and_sizes_are_checked)
{
    std::vector<std::int16_t> rf = pairs_frame(300, 100);
    std::unique_ptr<std::uint8_t[]> image;
    // filter_rf takes the image, its size and the stamp by reference and fills them in. The stamp
    // of -1 with no image makes the first call convert; the same three variables must be passed
    // again for the cache to work.
    std::int32_t size = 0, stamp = -1;
    filter_rf(rf.data(), static_cast<std::int32_t>(rf.size()), image, size, stamp, false);
    ASSERT_EQ(size, 32);
    EXPECT_EQ(image[2 * 8 + 3], 127);
    // The samples change but no redraw is asked for, so the next call must still return the old
    // grey of 127.
    rf = pairs_frame(30000, 30000);
    filter_rf(rf.data(), static_cast<std::int32_t>(rf.size()), image, size, stamp, false);
    EXPECT_EQ(image[2 * 8 + 3], 127) << "the same stamp keeps the image";
    res->rf_redraw->write();
    commit();
    filter_rf(rf.data(), static_cast<std::int32_t>(rf.size()), image, size, stamp, false);
    EXPECT_EQ(image[2 * 8 + 3], 255);

    // Without this redraw the stamp would still match and the bright image would be kept, hiding
    // how an empty frame is handled.
    res->rf_redraw->write();
    commit();
    filter_rf(rf.data(), 0, image, size, stamp, false);
    for (int i = 0; i < size; ++i)
        ASSERT_EQ(image[static_cast<std::size_t>(i)], 0) << "no RF samples: black";
    // One byte short of the 8 · 4 = 32 the settings call for. The fill of 9 shows that the bytes
    // are really cleared and not just left alone.
    std::vector<std::uint8_t> small(31, 9);
    filter_rf_into(rf.data(), static_cast<std::int32_t>(rf.size()), small.data(), 31, false);
    EXPECT_EQ(small, std::vector<std::uint8_t>(31, 0)) << "an image of another size is cleared";
}

TEST_F(rf_conversion, settings_the_probe_cannot_serve_give_the_checkerboard)
{
    const std::vector<std::int16_t> rf = pairs_frame(300, 100);
    struct refusal {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so the spoilers work on
        // the global probe and settings.
        void (*spoil)();
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Static because a lambda without captures cannot read a local variable of the test.
    static double spoiled_value;
    spoiled_value = nan;
    const refusal refusals[] = {
        {"rate index beyond the blocks", [] { res->rf_freq->write(1); }},
        {"negative rate index", [] { res->rf_freq->write(-1); }},
        {"invalid block", [] { rf_probe.rate_blocks[0].valid = false; }},
        {"sample rate 0", [] { rf_probe.rate_blocks[0].sample_rate = 0; }},
        {"sample rate not finite", [] { rf_probe.rate_blocks[0].sample_rate = spoiled_value; }},
        {"vector scale 0", [] { rf_probe.vector_scale = 0; }},
        {"display scale not finite", [] { res->rf_scale->write(spoiled_value); }},
        {"display scale negative", [] { res->rf_scale->write(-0.01); }},
        {"filter index negative on a filtering block", [] {
             // The index is checked against a block that really filters, so the case gives this
             // one a three-tap filter before choosing index -1.
             rf_probe.rate_blocks[0].filter_length = 3;
             rf_probe.rate_blocks[0].filter_half = 1;
             rf_probe.filters = 1;
             rf_probe.rate_blocks[0].filter_pairs = {{{0, 65536, 0}, {0, 0, 0}}};
             res->rf_filter->write(-1);
         }},
        {"filter index beyond compounding", [] {
             rf_probe.rate_blocks[0].filter_length = 3;
             rf_probe.filters = 1;
             rf_probe.rate_blocks[0].filter_pairs = {{{0, 65536, 0}, {0, 0, 0}}};
             // With one filter, index 0 is that filter and index 1, equal to the count, selects
             // compounding; 2 is the first index with no meaning.
             res->rf_filter->write(2);
         }},
        {"curved probe of another vector count", [] { rf_probe.radius = 1; rf_probe.vectors = 5; }},
        {"curved probe whose apex lies far above the image", [] { rf_probe.radius = 1e9; }},
    };
    // Each round starts from good settings and spoils one thing, so a checkerboard can be put down
    // to that case alone. The probe and its settings are rebuilt by use_pairs_probe; the filter
    // index is not part of that and is reset separately.
    for (const refusal& r : refusals) {
        use_pairs_probe();
        res->rf_filter->write(1);
        commit();
        r.spoil();
        commit();
        EXPECT_TRUE(is_checkerboard(convert(rf), 8)) << r.what;
    }
}

TEST_F(rf_conversion, offsets_far_beyond_the_frame_show_no_echo)
{
    const std::vector<std::int16_t> rf = pairs_frame(300, 100);
    for (long* offset : {&huge_vector_offset, &huge_sample_offset, &huge_y}) {
        // 4e18 still fits a 64-bit long, whose limit is about 9.2e18, but tripling it would not,
        // so careless integer arithmetic on the offset would wrap round and could land inside the
        // frame.
        huge_vector_offset = huge_sample_offset = huge_y = 0;
        *offset = 4'000'000'000'000'000'000L;
        for (long sign : {1L, -1L}) {
            res->rf_vector_offset->write(sign * huge_vector_offset);
            res->rf_sample_offset->write(sign * huge_sample_offset);
            res->vid_ypos->write(sign * huge_y);
            // The positive offset is tried as a B-scan and the negative one as a phase image, so
            // both displays meet a far offset.
            res->rf_display->write(sign > 0 ? 1 : 2);
            commit();
            const std::vector<std::uint8_t> image = convert(rf);
            // A B-scan's field without echoes is 1, a phase image's 0.
            EXPECT_LE(*std::max_element(image.begin(), image.end()), 1) << sign;
        }
    }
}

TEST_F(rf_conversion, a_stored_pair_is_read_only_inside_its_vector)
{
    probe_rate_block block;
    // A sample's pair starts at the even index at or below it. Of 8 samples, sample 7 uses the
    // pair 6, 7; of 7 samples, sample 6 would need index 7, which belongs to the next vector, so 5
    // is the last usable one.
    for (const auto& [samples, last] : {std::pair{8L, 7L}, std::pair{7L, 5L}}) {
        const rf_utility::rf_demodulator pairs(block, 0, samples);
        EXPECT_TRUE(pairs.usable(last)) << samples;
        EXPECT_FALSE(pairs.usable(last + 1)) << samples;
        EXPECT_FALSE(pairs.usable(0)) << "the first sample is outside half + 1";
    }
}

TEST_F(rf_conversion, filter_compounding_averages_the_filters_it_sums)
{
    // RF of 16384 everywhere; single middle taps give (I, Q) = tap / 4.
    rf_probe.filters = 3;
    // Compounding starts at filter 1, leaving out filter 0, whose taps are all zero. Counting it
    // in would pull the average of 127 and 255 down from 191.
    rf_probe.compounding_filter = 1;
    probe_rate_block& block = rf_probe.rate_blocks[0];
    block.filter_length = 3;
    block.filter_half = 1;
    // A tap of 65536 stands for 1.0, so 16384 · 1200 / 65536 = 300 and the 400 gives 100: filter 1
    // yields the pair of grey 127. Filter 2 yields (30000, 30000), which is 255.
    block.filter_pairs = {{{0, 0, 0}, {0, 0, 0}}, {{0, 1200, 0}, {0, 400, 0}}, {{0, 120000, 0}, {0, 120000, 0}}};
    // The filter reaches one sample to each side and the first usable sample is half + 1 = 2, so
    // row 0 has to start there.
    res->rf_sample_offset->write(-2);
    // An index equal to the number of filters selects compounding; 1 further down selects that
    // single filter.
    res->rf_filter->write(3);
    commit();
    const std::vector<std::int16_t> rf(32, 16384);
    EXPECT_EQ(pixel(convert(rf), 3, 1), (127 + 255) / 2);
    res->rf_filter->write(1);
    commit();
    EXPECT_EQ(pixel(convert(rf), 3, 1), 127);
}

// Stands in for the strain pipeline: keeps the arguments of its last call and paints every row
// of the picture with one palette index per vector.
struct recorded_strain_call {
    int samples, vectors;
    const std::int16_t* rf;
    int rows_out, display_top;
    float samples_per_row;
    int sample_offset, window_vector, window_sample, full_vectors, full_height, angle_index, reserved;
    bool outputs_asked;
    // Lets the test compare all arguments at once, the sample pointer by address and the samples
    // per row exactly.
    bool operator==(const recorded_strain_call&) const = default;
};

// Swaps the pipeline's function pointer for `record` while it lives and puts the old one back when
// it goes, also when a test leaves early. Keep the object in scope across the conversion.
class strain_display_double {
public:
    static constexpr std::array<std::uint16_t, 4> vector_indices = {10, 70, 150, 255};

    // Clearing `last` means that a conversion which never reaches the pipeline fails the
    // comparison instead of matching the previous call.
    strain_display_double() : kept_(std::exchange(strain_display_pipeline(), &record)) { last = {}; }
    ~strain_display_double() { strain_display_pipeline() = kept_; }

    // Static because `record` is called through a plain function pointer and has no object to
    // store into.
    static inline recorded_strain_call last{};

private:
    static bool record(int samples, int vectors, const std::int16_t* rf, int rows_out, std::uint16_t* picture,
                       int display_top, float samples_per_row, int sample_offset, int window_vector,
                       int window_sample, int full_vectors, int full_height, int angle_index, int reserved,
                       float* strain_out, float* quality_out, float* snr_out)
    {
        last = {samples,       vectors,      rf,          rows_out,    display_top, samples_per_row,
                sample_offset, window_vector, window_sample, full_vectors, full_height, angle_index,
                reserved,      strain_out || quality_out || snr_out};
        // With a selected window the picture still has the size of the full frame, given by
        // full_vectors and full_height; these are 0 when the whole frame is asked for, and then
        // the window's own counts apply.
        const int width = full_vectors > 0 ? full_vectors : vectors;
        const int height = full_height > 0 ? full_height : rows_out;
        for (int row = 0; row < height; ++row)
            for (int v = 0; v < width; ++v)
                picture[row * width + v] = vector_indices[static_cast<std::size_t>(v) % vector_indices.size()];
        return true;
    }

    strain_picture_pipeline kept_;
};

TEST_F(rf_conversion, strain_display_asks_the_pipeline_for_the_frame_or_the_selected_window)
{
    res->rf_display->write(3);
    res->vid_ypos->write(3);
    commit();
    // Kept in one variable for all cases because the expected calls hold its address.
    const std::vector<std::int16_t> rf = pairs_frame(100, 0);
    struct window_case {
        long first_vector, vectors, first_sample, samples;
        recorded_strain_call expected;
    };
    // One sample a display row; a selection of no more than one row's samples is no selection.
    const window_case cases[] = {
        {0, 0, 0, 0, {8, 4, rf.data(), 4, 3, 1.0f, -1, 0, 0, 0, 0, -1, 0, false}},
        {1, 2, 2, 1, {8, 4, rf.data(), 4, 3, 1.0f, -1, 0, 0, 0, 0, -1, 0, false}},
        {1, 0, 2, 5, {8, 4, rf.data(), 4, 3, 1.0f, -1, 0, 0, 0, 0, -1, 0, false}},
        {1, 2, 2, 5, {5, 2, rf.data(), 5, 3, 1.0f, -1, 1, 2, 4, 4, -1, 0, false}},
    };
    for (const window_case& c : cases) {
        res->rf_select_vector->write(c.first_vector);
        res->rf_select_vectors->write(c.vectors);
        res->rf_select_sample->write(c.first_sample);
        res->rf_select_samples->write(c.samples);
        commit();
        // Built anew in each round, which clears the record of the round before.
        const strain_display_double pipeline;
        convert(rf);
        EXPECT_EQ(strain_display_double::last, c.expected) << c.vectors << " vectors, " << c.samples << " samples";
    }
}

TEST_F(rf_conversion, strain_display_blends_neighbouring_vectors_on_one_segment_of_the_scale)
{
    res->rf_display->write(3);
    commit();
    const strain_display_double pipeline;
    const std::vector<std::uint8_t> image = convert(pairs_frame(100, 0));
    // Vectors 10, 70 | 150 | 255 lie two pixels apart. Halfway between segment 0's 70 and
    // segment 2's 150 lies segment 1's 113, not the plain mean 110; halfway between segment 2
    // and segment 9 lies segment 6's 237. Right of the last vector nothing is drawn.
    const std::array<int, 8> columns = {10, 40, 70, 113, 150, 237, 255, 0};
    for (long y = 0; y < 4; ++y)
        for (long x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(image, x, y), columns[static_cast<std::size_t>(x)]) << x << ", " << y;
}

TEST_F(rf_conversion, a_pure_tone_shows_its_phase_modulo_251)
{
    // 90 rows read samples 1 to 90, well inside the 200 of a vector.
    set_sizes(2, 200, 4, 90);
    res->rf_display->write(2);
    commit();
    const double omega = 0.37;  // radians a sample
    std::vector<std::int16_t> rf(400);
    for (int v = 0; v < 2; ++v)
        for (int s = 0; s < 200; s += 2) {
            rf[static_cast<std::size_t>(v * 200 + s)] = static_cast<std::int16_t>(10000 * std::cos(omega * s));
            rf[static_cast<std::size_t>(v * 200 + s + 1)] = static_cast<std::int16_t>(10000 * std::sin(omega * s));
        }
    const std::vector<std::uint8_t> image = convert(rf);
    // Expected level of a row before the reference is taken off: 40 levels a radian, so a full
    // turn is 251 levels. Row 1 reads the pair at sample 2, phase 0.74, level 155; row 0 reads the
    // pair at 0, level 125; the image should show 30.
    const auto level = [&](int row) {
        const int s = row + 1;
        const double phase = std::remainder(omega * (s - s % 2), 2 * M_PI);
        return static_cast<int>((phase + M_PI) * 40);
    };
    EXPECT_EQ(pixel(image, 0, 0), 0) << "the first sample is the reference";
    for (int row = 1; row < 90; ++row) {
        // The second addition of 251 is needed because % keeps the sign of a negative difference.
        const int expected = ((level(row) - level(0)) % 251 + 251) % 251;
        const int shown = pixel(image, 0, row);
        const int difference = std::abs(shown - expected);
        // Levels 0 and 250 are neighbours on the circle, so a difference of 250 counts as one step
        // like a difference of 1.
        EXPECT_TRUE(difference <= 1 || difference >= 250) << "row " << row << " shows " << shown << " not " << expected;
    }
}

// The brightest pixel of the image.
std::pair<long, long> brightest(const std::vector<std::uint8_t>& image, long width)
{
    // Among equal maxima this finds the first in row order: the topmost, then the leftmost.
    const auto at = std::max_element(image.begin(), image.end()) - image.begin();
    return {at % width, at / width};
}

// A point echo as stored pairs: vector v0 at sample s0, spread a little so that the smoothing
// and interpolation keep its peak where it is.
std::vector<std::int16_t> point_target(long vectors, long samples, long v0, long s0)
{
    std::vector<std::int16_t> rf(static_cast<std::size_t>(vectors * samples), 0);
    for (long v = std::max(0L, v0 - 1); v <= std::min(vectors - 1, v0 + 1); ++v)
        for (long s = s0 - 12; s <= s0 + 12; s += 2) {
            const double r = std::hypot(static_cast<double>(v - v0) * 3, static_cast<double>(s - s0) / 4);
            rf[static_cast<std::size_t>(v * samples + s)] = static_cast<std::int16_t>(3000 * std::exp(-r * r / 4));
        }
    return rf;
}

TEST_F(rf_conversion, a_point_target_lands_within_a_pixel_of_its_place)
{
    // 40 MHz at 0.01 cm a pixel: 5.195 samples a row; 0.03 cm between vectors is 3 pixels.
    const double k = 0.01 / (154000.0 / 80e6);
    struct target {
        const char* probe;
        double radius, vector_scale, start_angle;
        long vectors, v0, s0;
    };
    // For the full circles the vector scale is chosen so that the step, scale / (2 · radius), is
    // 2π / 128 and 128 vectors close the circle.
    const target targets[] = {
        {"linear", 0, 0.03, 0, 127, 60, 1500},
        {"curved", 2.0, 0.03, 0, 127, 90, 1200},
        {"full circle", 0.4, 2 * 0.4 * 2 * M_PI / 128, 0, 128, 100, 1000},
        {"full circle turned", 0.4, 2 * 0.4 * 2 * M_PI / 128, 30, 128, 20, 800},
    };
    for (const target& t : targets) {
        use_pairs_probe(t.radius, static_cast<int>(t.vectors));
        rf_probe.vector_scale = t.vector_scale;
        rf_probe.start_angle = t.start_angle;
        rf_probe.rate_blocks[0].sample_rate = 40;
        // The last of 576 rows lies at 575 · 5.195, about sample 2987, so 3000 samples cover the
        // image.
        set_sizes(t.vectors, 3000, 768, 576);
        // Undoes the fixture's offset of -1, so that row 0 is sample 0 and the depth is simply s0
        // / k.
        res->rf_sample_offset->write(0);
        commit();
        const auto [x, y] = brightest(convert(point_target(t.vectors, 3000, t.v0, t.s0)), 768);
        const double depth = t.s0 / k;
        double ex = 0, ey = 0;
        if (t.radius == 0) {
            ex = t.v0 * t.vector_scale / 0.01;
            ey = depth;
        } else {
            // Angle between neighbouring vectors. For the curved probe 0.03 / 4 = 0.0075 rad, a
            // half-span of 0.476; vector 90 lies 26.5 steps or 0.199 rad from the middle.
            const double step = t.vector_scale / (2 * t.radius);
            const double half = step * t.vectors * 0.5;
            const bool full = half > 2.9452431;
            // On a full circle the vectors run the other way round and the start angle, given in
            // degrees, turns the whole picture.
            const double theta = full ? (t.vectors / 2.0 - t.v0) * step - t.start_angle * M_PI / 180
                                      : (t.v0 - t.vectors / 2.0) * step;
            // Below a half-span of 90 degrees the apex sits above the image so that the outermost
            // vectors begin at row 0: -cos(0.476) · 200 = -178 for the curved probe. Wider probes
            // have their apex at the middle row, 288.
            const double apex = half >= M_PI / 2 ? 288 : -std::cos(half) * t.radius / 0.01;
            const double reach = t.radius / 0.01 + depth;
            // Curved probe: reach 200 + 1200 / 5.195 = 431, so the echo belongs near column 384 +
            // 85 = 469 and row 423 - 178 = 245.
            ex = 384 + reach * std::sin(theta);
            ey = apex + reach * std::cos(theta);
        }
        EXPECT_NEAR(x, ex, 1.0) << t.probe;
        EXPECT_NEAR(y, ey, 1.0) << t.probe;
    }
}

TEST_F(rf_conversion, the_window_form_filters_the_chosen_filter_and_filter_one_for_compounding)
{
    rf_probe.filters = 2;
    probe_rate_block& block = rf_probe.rate_blocks[0];
    block.filter_length = 3;
    block.filter_half = 1;
    // The middle taps are 1.0 and 2.0, so a constant 100 comes out as 100 from filter 0 and 200
    // from filter 1.
    block.filter_pairs = {{{0, 65536, 0}, {0, 0, 0}}, {{0, 131072, 0}, {0, 0, 0}}};
    const std::vector<std::int16_t> rf(32, 100);
    std::vector<std::int16_t> out(2);
    // Index 2 equals the number of filters and so means compounding; this form then uses filter 1
    // alone rather than an average, which would be 150 over both.
    for (const auto& [filter, real] : {std::pair{0L, 100}, std::pair{1L, 200}, std::pair{2L, 200}}) {
        res->rf_filter->write(filter);
        commit();
        // Step 1, from vector 0 and sample 3, one vector of one sample: a single pair, which is
        // what `out` holds. The block and filter come from the settings and the probe instead of
        // arguments.
        ASSERT_TRUE(rf_utility::complex_filter_rf(rf.data(), out.data(), 1, 0, 3, 1, 1));
        EXPECT_EQ(out[0], real) << filter;
    }
    // The probe has one rate block, so rate index 4 finds none and the call reports failure.
    res->rf_freq->write(4);
    commit();
    EXPECT_FALSE(rf_utility::complex_filter_rf(rf.data(), out.data(), 1, 0, 3, 1, 1));
}

}  // namespace
