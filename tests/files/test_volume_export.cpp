// Export volumes without its dialogs: the refusals, two neighbouring volumes, the best pairs of
// a paired scan rated through an SNRe double, and the export read back or put back on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "files/data_set_io.h"
#include "files/strain_pair_rating.h"
#include "files/volume_export.h"
#include "reslice/multi_sweeps.h"
#include "tests/files/data_set_fixture.h"
#include "tools/synthetic_recording.h"

namespace {

// These tests run the frame choice of an export from its refusal checks to the written data set.
// The pure functions are called with plain numbers first; the fixture tests then rate a small
// recording through the SNRe double, turn the ratings into a frame selection and hand that
// selection to the export. Frames are recognised by the number the fixture stores in their first
// RF sample, which the double uses as its lookup key. Settings go through the shared record behind
// res, so pending writes have to be applied before the code under test reads them.
std::vector<long> kept(const frame_selection& selection)
{
    std::vector<long> frames;
    for (std::int32_t i : kept_frame_indices(selection))
        frames.push_back(i);
    return frames;
}

// Rates frames by a table of SNRe values (frame -> value, 0 otherwise) and keeps what it was asked.
class snre_double final : public strain_pair_rating {
public:
    std::optional<rf_probe_geometry> current_probe() override { return probe; }
    float frame_snre(const std::int16_t* rf, const elastogram_request& request) override
    {
        // The lookup relies on SetUp having overwritten sample 0 with the frame index; with the
        // recording's own samples there the table would be searched for arbitrary keys.
        const long frame = rf[0];  // each test frame carries its number in its first sample
        asked.push_back(frame);
        requests.push_back(request);
        // Read during the call, because the setting is put back before the rating pass returns and
        // could not be observed afterwards.
        persistence_seen.push_back(res->strain_persistence->read());
        const auto value = values.find(frame);
        return value == values.end() ? 0.0f : value->second;
    }

    std::optional<rf_probe_geometry> probe = rf_probe_geometry{0.0, 0.03, 40.0};
    std::map<long, float> values;
    std::vector<long> asked;
    std::vector<elastogram_request> requests;
    std::vector<long> persistence_seen;
};

TEST(volume_export_refusal, names_what_stops_each_mode)
{
    // A paired value of 0 or 1 takes the whole-volume rules, where 100 frames of 50 just pass and
    // 99 hold one volume only. From 2 up the group rules apply: frames_per_volume is then ignored,
    // as the accepted row with 0 shows, but RF frames, a rating service and at least one full
    // group are needed.
    struct refusal_case {
        long frames, frames_per_volume, paired;
        bool rf, rating;
        const char* part;  // of the message; empty when the export may go on
    };
    const refusal_case cases[] = {
        {200, 50, 0, false, false, ""},
        {100, 50, 1, false, false, ""},
        {99, 50, 0, false, false, "needs two whole volumes of 50 frames; the data set has 99 frames"},
        {200, 0, 0, false, false, "0 frames per volume"},
        {200, -3, 0, false, false, "-3 frames per volume"},
        {0, 1, 0, false, false, "needs two whole volumes"},
        {10, 0, 4, true, true, ""},
        {10, 5, 4, false, true, "no RF frames"},
        {3, 5, 4, true, true, "3 frames, fewer than one group of 4"},
        {10, 5, 2, true, false, "strain estimator is not available"},
    };
    snre_double rating;
    for (const refusal_case& c : cases) {
        // The service is installed per case, since its absence is itself one of the refusals.
        install_strain_pair_rating(c.rating ? &rating : nullptr);
        const wxString refusal = volume_export_refusal(c.frames, c.frames_per_volume, c.paired, c.rf);
        if (*c.part == '\0')
            EXPECT_TRUE(refusal.empty()) << refusal;
        else
            EXPECT_TRUE(refusal.Contains(c.part)) << refusal;
    }
    // The installed pointer refers to a local object, so it has to be withdrawn before the test
    // returns or later tests would reach a dead double.
    install_strain_pair_rating(nullptr);
}

TEST(volume_export_two_volumes, of_fifty_frames_each_out_of_two_hundred)
{
    EXPECT_EQ(whole_volumes(200, 50), 4);
    EXPECT_EQ(whole_volumes(199, 50), 3);
    EXPECT_EQ(volumes_label(2), "Volumes 1 to 2:");
    // Volumes count from 0 here: volume 2 covers frames 100 to 149 and its middle is 50 x 2 + 25 =
    // 125.
    EXPECT_EQ(middle_of_volume(50, 2), 125);
    EXPECT_EQ(middle_of_volume(50, 1), 75);
    EXPECT_EQ(middle_of_volume(3, 1), 4) << "the whole part of 4.5";
    // The number given is the later volume of the two, so 2 keeps volumes 1 and 2, which are
    // frames 50 to 149.
    const frame_selection selection = two_volume_selection(200, 50, 2);
    ASSERT_EQ(selection.size(), 200u);
    EXPECT_EQ(kept_frame_count(selection), 100);
    EXPECT_EQ(kept(selection).front(), 50);
    EXPECT_EQ(kept(selection).back(), 149);
}

TEST(volume_export_best_pairs, keep_the_first_best_frame_of_each_whole_group_and_the_frame_before_it)
{
    // The expected asked list leaves out the first frame of each group, which has no partner
    // before it inside the group. A frame of an unfinished group is still rated, but nothing of
    // that group is kept.
    struct pairs_case {
        long frames, group;
        std::map<long, float> snre;
        std::vector<long> asked, kept;
    };
    const pairs_case cases[] = {
        // Groups 0-3 and 4-7 complete; frame 9 is rated, but its group never completes.
        {10, 4, {{2, 3.0f}, {7, 1.0f}}, {1, 2, 3, 5, 6, 7, 9}, {1, 2, 6, 7}},
        // 2.0, 5.0, 5.0 in the group starting at frame 8: the first maximum, frame 10.
        {12, 4, {{9, 2.0f}, {10, 5.0f}, {11, 5.0f}}, {1, 2, 3, 5, 6, 7, 9, 10, 11}, {0, 1, 4, 5, 9, 10}},
        // A failed estimate (NaN) loses to any other.
        {4, 4, {{1, std::nanf("")}, {2, -1.0f}, {3, -2.0f}}, {1, 2, 3}, {1, 2}},
        // Pairs: every whole pair is kept.
        {5, 2, {}, {1, 3}, {0, 1, 2, 3}},
        {3, 4, {}, {1, 2}, {}},
        {0, 4, {}, {}, {}},
    };
    for (const pairs_case& c : cases) {
        std::vector<long> asked;
        const auto selection = best_pair_selection(c.frames, c.group, [&](long frame) -> std::optional<float> {
            asked.push_back(frame);
            const auto value = c.snre.find(frame);
            return value == c.snre.end() ? 0.0f : value->second;
        });
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->size(), std::size_t(c.frames));
        EXPECT_EQ(asked, c.asked) << c.frames << " frames in groups of " << c.group;
        EXPECT_EQ(kept(*selection), c.kept) << c.frames << " frames in groups of " << c.group;
    }
    // Frame 5 lies in the second group, so the first group already has its best pair when the
    // rating fails; the result is still empty rather than a partial selection.
    const auto failed = best_pair_selection(8, 4, [](long frame) -> std::optional<float> {
        return frame == 5 ? std::nullopt : std::optional<float>(1.0f);
    });
    EXPECT_FALSE(failed) << "a frame that cannot be rated ends the pass";
}

TEST(volume_export_estimate, depth_and_rows_scale_of_linear_and_curved_probes)
{
    // A first probe value of 0 means no curvature, so no rows are lost to sag and the depth stays
    // 576. For the curved probe below, 4 x (1 - cos 0.396875) / 0.01 gives the 31.09 rows, and 576
    // - 31 = 545.
    EXPECT_EQ(elastogram_depth(576, rf_probe_geometry{0.0, 0.05, 40.0}, 127, 0.01), 576);
    // Half the arc is 0.05 / 8 x 127 / 2 = 0.396875 rad: its sag of 31.09 rows is cut to 31.
    EXPECT_EQ(elastogram_depth(576, rf_probe_geometry{4.0, 0.05, 40.0}, 127, 0.01), 545);
    EXPECT_FLOAT_EQ(elastogram_rows_scale(40.0, 0.01), 5.1948051f);
}

// Each test starts from a ten-frame RF recording read back from disk, with groups of four: 0-3 and
// 4-7 are whole, while 8 and 9 are left over.
class paired_export : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        synthetic_recording_options options;
        options.frames = 10;
        options.rf = true;
        options.rf_vectors = 8;
        options.rf_samples = 16;
        options.width = 16;
        options.height = 12;
        ASSERT_TRUE(write_synthetic_recording(path("scan.qv"), options));
        clear_data();
        ASSERT_TRUE(try_read_quorvane_file(path("scan.qv")));
        // Numbering happens after the read, in the loaded buffer, so the numbers travel with the
        // samples through selection, export and reading back.
        for (std::size_t i = 0; i < frame_buffer->images.size(); ++i)
            frame_buffer->images[i].rf()[0] = static_cast<std::int16_t>(i);
        // The settings get distinct values so that a request field filled from the wrong one shows
        // up. Persistence starts at 20 to differ from the 1 used while rating.
        res->flap_pairedscan->write(4);
        res->strain_persistence->write(20);
        res->vid_ypos->write(7);
        res->rf_sample_offset->write(3);
        res->buf_height->write(300);
        // Writes are deferred, so they are applied first; clearing the change flags before that
        // would let the setup itself count as a change to the data set.
        base_res_t::make_pending_writes_happen();
        base_res_t::clear_changed(res_flag_data_header | res_flag_data_body);
    }

    std::optional<frame_selection> rate()
    {
        return rate_paired_frames(rating, [this](long done) { progress.push_back(done); });
    }

    snre_double rating;
    std::vector<long> progress;
    captured_log log;
};

TEST_F(paired_export, rates_each_frame_with_the_settings_and_persistence_one_then_puts_persistence_back)
{
    // Frame 3 wins the first group and keeps 2 and 3. Frames 5 and 6 tie in the second, so the
    // earlier one wins and keeps 4 and 5.
    rating.values = {{3, 9.0f}, {5, 4.0f}, {6, 4.0f}};
    const auto selection = rate();
    ASSERT_TRUE(selection);
    EXPECT_EQ(kept(*selection), (std::vector<long>{2, 3, 4, 5}));
    EXPECT_EQ(rating.asked, (std::vector<long>{1, 2, 3, 5, 6, 7, 9}));
    EXPECT_EQ(rating.persistence_seen, std::vector<long>(7, 1));
    EXPECT_EQ(res->strain_persistence->read(), 20);
    // Progress ends at the full frame count, although the last frame rated is 9 and three of the
    // ten are not rated at all.
    EXPECT_EQ(progress.back(), 10);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const elastogram_request& request = rating.requests.front();
    EXPECT_EQ(request.samples, 16);
    EXPECT_EQ(request.vectors, 8);
    // The probe of the double has no curvature, so the requested depth equals the buffer height of
    // 300.
    EXPECT_EQ(request.depth, 300);
    EXPECT_EQ(request.display_top, 7);
    EXPECT_EQ(request.sample_offset, 3);
    EXPECT_FLOAT_EQ(request.samples_per_row, elastogram_rows_scale(40.0, res->rf_scale->read()));
}

TEST_F(paired_export, refuses_settings_or_frames_it_cannot_rate_with_a_message_and_persistence_back)
{
    struct bad_case {
        const char* what;
        std::function<void(snre_double&)> spoil;
        const char* message;
    };
    // The last row raises the samples per vector to 17: 8 vectors x 17 = 136 are expected but 8 x
    // 16 = 128 are held. Frame 1 is named because it is the first one rated.
    const bad_case cases[] = {
        {"no probe", [](snre_double& r) { r.probe.reset(); }, "No probe is defined"},
        {"rate 0", [](snre_double& r) { r.probe->sample_rate = 0; }, "sample rate (0 MHz) is not positive"},
        {"RF scale 0", [](snre_double&) { res->rf_scale->write(0.0); }, "RES_RF_SCALE (0) is not positive"},
        {"short frame", [](snre_double&) { res->rf_samples->write(17); }, "Frame 1 holds 128 RF samples, not the 136"},
    };
    for (const bad_case& c : cases) {
        // Two of the cases alter the probe, and one dereferences it, so it is rebuilt before each
        // spoil. Scale and sample count are saved here and written back below, so that each case
        // fails for its own reason.
        rating.probe = rf_probe_geometry{0.0, 0.03, 40.0};
        const double scale = res->rf_scale->read();
        const long samples = res->rf_samples->read();
        c.spoil(rating);
        base_res_t::make_pending_writes_happen();
        EXPECT_FALSE(rate()) << c.what;
        EXPECT_TRUE(log.contains(wxLOG_Error, c.message)) << c.what;
        EXPECT_EQ(res->strain_persistence->read(), 20) << c.what;
        res->rf_scale->write(scale);
        res->rf_samples->write(samples);
        base_res_t::make_pending_writes_happen();
    }
}

TEST_F(paired_export, writes_the_best_pairs_as_a_paired_data_set_that_reads_back)
{
    rating.values = {{1, 2.0f}, {7, 3.0f}};
    const auto selection = rate();
    ASSERT_TRUE(selection);
    // The samples are copied before the export, which replaces the frames in the buffer with the
    // kept ones.
    std::vector<std::vector<std::int16_t>> pairs;
    for (std::int32_t i : kept_frame_indices(*selection)) {
        const image_handle& image = frame_buffer->images[std::size_t(i)];
        pairs.emplace_back(image.rf(), image.rf() + image.rf_size());
    }
    // The kept frames are 0, 1, 6 and 7. The sweep ending at 3 retains two and now ends at 1, the
    // one ending at 7 retains two and ends at 3, and the one covering 8 and 9 retains none and
    // disappears.
    for (std::int32_t end : {3, 7, 9})
        res->sweeps->current_value()->sweeps.push_back(sweep_record{end, {}, {}, {}, {}});
    ASSERT_TRUE(export_volumes_as_data_set(*selection, path("pairs"), true));
    // Groups of four have shrunk to their best pairs, so the pairing in the record has to become 2
    // to describe the exported frames.
    EXPECT_EQ(res->flap_pairedscan->read(), 2);
    std::vector<std::int32_t> sweep_ends;
    for (const sweep_record& sweep : res->sweeps->current_value()->sweeps)
        sweep_ends.push_back(sweep.last_frame);
    EXPECT_EQ(sweep_ends, (std::vector<std::int32_t>{1, 3})) << "the sweeps follow the kept frames";
    EXPECT_EQ(res->buf_frames->read(), 4);

    clear_data();
    ASSERT_TRUE(try_read_quorvane_file(path("pairs.qv")));
    EXPECT_EQ(res->buf_frames->read(), 4);
    EXPECT_EQ(res->flap_pairedscan->read(), 2);
    ASSERT_EQ(frame_buffer->images.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const image_handle& image = frame_buffer->images[i];
        EXPECT_EQ(std::vector<std::int16_t>(image.rf(), image.rf() + image.rf_size()), pairs[i]) << "frame " << i;
    }
    EXPECT_EQ(pairs[0][0], 0);
    EXPECT_EQ(pairs[3][0], 7);
}

TEST_F(paired_export, that_fails_to_write_leaves_the_data_set_and_its_pairing_as_they_were)
{
    const auto selection = rate();
    ASSERT_TRUE(selection);
    // Emptied after rating, which needs the samples of frame 1. With no table values all ratings
    // tie at 0, so frame 1 wins its group and is sure to be in the selection.
    frame_buffer->images[1] = image_handle();  // a kept frame without samples cannot be written
    // Taken after the frame is emptied, so the comparison covers just what the export does.
    const std::vector<image_handle> before = frame_buffer->images;
    EXPECT_FALSE(export_volumes_as_data_set(*selection, path("pairs"), true));
    EXPECT_EQ(frame_buffer->images, before);
    EXPECT_EQ(res->flap_pairedscan->read(), 4);
    EXPECT_EQ(res->buf_frames->read(), 10);
    EXPECT_EQ(res->ascii_filename->read().GetFullPath(), path("scan.qv"));
    EXPECT_FALSE(wxFileExists(path("pairs.qv")));

    // Ten frames with none marked: a selection of the right size that keeps nothing is refused
    // with an error.
    EXPECT_FALSE(export_volumes_as_data_set(frame_selection(10, 0), path("none"), true));
    EXPECT_TRUE(log.contains(wxLOG_Error, "nothing was exported"));
}

} // namespace
