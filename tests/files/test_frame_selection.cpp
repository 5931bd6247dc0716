// The frame-range language of the exports, the volume check of multiple-volume data, and
// the reduction of the frame buffer, segmentation objects and sweep records to a selection.
#include <gtest/gtest.h>

#include <memory>

#include "files/frame_keeping.h"
#include "files/frame_selection.h"
#include "files/volume_selection.h"
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "segmentation/contour_object.h"

namespace {

// Turns range texts into a selection of frames and checks what a selection does to volumes,
// sweeps, contours and the frame buffer. The language, volume and sweep tests parse their
// selection from text, while the contour and buffer tests build it with selection_of and so do not
// depend on the parser. After a reduction, a kept frame's new number is the count of kept frames
// before it, and the expected sweep ends and contour entries follow from that.
std::vector<std::int32_t> kept(const wxString& text, long frames)
{
    return kept_frame_indices(parse_frame_ranges(text, frames));
}

// Both ends are included, and a last below first gives an empty list. The step must be positive,
// or the loop would not advance towards last.
std::vector<std::int32_t> range(std::int32_t first, std::int32_t last, std::int32_t step = 1)
{
    std::vector<std::int32_t> frames;
    for (std::int32_t f = first; f <= last; f += step)
        frames.push_back(f);
    return frames;
}

// Makes one flag per frame, 1 for kept. Frame numbers index the flags unchecked, so each must be
// from 0 to count - 1; a repeated number does no harm.
frame_selection selection_of(const std::vector<std::int32_t>& frames, std::size_t count)
{
    frame_selection selection(count, 0);
    for (std::int32_t f : frames)
        selection[static_cast<std::size_t>(f)] = 1;
    return selection;
}

struct range_case {
    const char* text;
    long frames;
    std::vector<std::int32_t> expected;
};

TEST(frame_range_language, keeps_the_frames_each_text_names)
{
    std::vector<std::int32_t> two_and_ten_to_forty{2};
    for (std::int32_t f : range(10, 40))
        two_and_ten_to_forty.push_back(f);
    const range_case cases[] = {
        {"1,4,5", 600, {1, 4, 5}},
        {"2,10:40", 600, two_and_ten_to_forty},
        {"0:2:500", 600, range(0, 500, 2)},
        {"10::40", 600, {10}},           // an empty middle field ends the item
        {"5:3", 600, {}},
        {"7", 5, {}},
        {"3:100", 50, range(3, 49)},
        {"0:0:4", 50, range(0, 4)},      // a step below 1 counts as 1
        {"1:2:3:4", 50, {1, 3}},         // fields after the third do not count
        {"2-4", 50, {2, 3, 4}},
        {"-3", 50, {}},                   // the first field is empty
        {"1,,2;3", 50, {1, 2, 3}},
        {"2 : 5", 50, {2, 5}},           // ":" alone is no number
        {"\t4\r\n1 1,4", 50, {1, 4}},    // order and repetition do not matter
        {"+3", 50, {3}},
        {"3x, x3, 0x1, ++2, 1.5", 50, {}},
        {"40:99999999999999999999999", 45, range(40, 44)},  // a huge bound reaches the end
        {"0:99999999999999999999999:44", 45, {0}},         // a huge step never wraps round
        {"", 10, {}},
        {"0", 0, {}},
    };
    for (const range_case& c : cases)
        EXPECT_EQ(kept(c.text, c.frames), c.expected) << "text \"" << c.text << "\" with " << c.frames << " frames";
}

TEST(frame_range_language, counts_the_kept_frames)
{
    EXPECT_EQ(kept_frame_count(parse_frame_ranges("0:2:500", 600)), 251);
    EXPECT_EQ(kept_frame_count(parse_frame_ranges("7", 5)), 0);
}

struct volume_case {
    const char* text;
    long frames;
    long frames_per_volume;
    bool consistent;
    long exported_per_volume;
};

TEST(volume_selection, compares_every_whole_volume_with_the_first_that_keeps_a_frame)
{
    // Volumes are compared by which positions they keep, not just by how many. "1,12" with 10
    // frames per volume keeps one frame in each of two volumes, but at positions 1 and 2, so the
    // check fails. An inconsistent selection counts as 1 exported frame per volume.
    const volume_case cases[] = {
        {"0:4,10:14,20:24", 30, 10, true, 5},
        {"0:4,10:13", 30, 10, false, 1},
        {"15:19", 30, 10, true, 5},          // volumes 0 and 2 keep nothing
        {"0:4,10:14,20:24,30", 35, 10, true, 5},  // frames after the last whole volume are not examined
        {"32", 35, 10, true, 1},             // no whole volume keeps a frame
        {"0,1,5", 30, 1, true, 1},           // single-frame volumes are always consistent
        {"0:29", 30, 10, true, 10},
        {"1,12", 30, 10, false, 1},
    };
    for (const volume_case& c : cases) {
        const volume_selection check = check_volume_selection(parse_frame_ranges(c.text, c.frames), c.frames_per_volume);
        EXPECT_EQ(check.consistent, c.consistent) << c.text;
        EXPECT_EQ(exported_frames_per_volume(check), c.exported_per_volume) << c.text;
    }
}

TEST(volume_selection, the_partial_volume_warning_names_the_complete_volume_ranges)
{
    const wxString head = "Warning: the specified range of frames in inconsistent over volumes.\n"
                          "The data will be saved without volume information.\n";
    const wxString tail = "Select OK to continue with partial volumes";
    // Just whole volumes are named: 15 frames at 10 per volume hold one, 0-9, and the wording is
    // singular. With 30 frames the first two ranges are written out and dots stand for the third.
    EXPECT_EQ(partial_volumes_question(15, 10), head + "Complete volume range is 0-9.\n\n" + tail);
    EXPECT_EQ(partial_volumes_question(20, 10), head + "Complete volume ranges are 0-9 and 10-19.\n\n" + tail);
    EXPECT_EQ(partial_volumes_question(30, 10), head + "Complete volume ranges are 0-9, 10-19, ...\n\n" + tail);
}

std::vector<std::int32_t> sweep_ends(const multi_sweeps& sweeps)
{
    std::vector<std::int32_t> ends;
    for (const sweep_record& s : sweeps.sweeps)
        ends.push_back(s.last_frame);
    return ends;
}

struct sweep_case {
    const char* name;
    std::vector<std::int32_t> ends;
    const char* kept_text;
    long frames;
    std::vector<std::int32_t> expected;
};

TEST(sweep_renumbering, each_sweep_ends_at_the_new_number_of_its_last_kept_frame)
{
    // With every other frame kept, the first sweep's last kept frame is 8, which becomes number 4;
    // 18 becomes 9 and 28 becomes 14. A sweep that keeps no frame loses its record: when 15 alone
    // is kept it becomes frame 0 and one record remains. An end beyond the buffer counts as the
    // last frame, so with 5 to 29 kept the end 40 gives 24. In the out-of-order case the record
    // ending at 9, after one ending at 19, is dropped.
    const sweep_case cases[] = {
        {"middle sweep only", {99, 199, 299}, "100:199", 300, {99}},
        {"all kept", {9, 19, 29}, "0:29", 30, {9, 19, 29}},
        {"every other frame", {9, 19, 29}, "0:2:29", 30, {4, 9, 14}},
        {"first frames of each sweep", {9, 19, 29}, "0,10,20", 30, {0, 1, 2}},
        {"middle sweep dropped", {9, 19, 29}, "0:9,20:29", 30, {9, 19}},
        {"nothing of the first sweep", {9, 19, 29}, "15", 30, {0}},
        {"record beyond the buffer", {9, 40}, "5:29", 30, {4, 24}},
        {"records out of order", {19, 9, 29}, "0:29", 30, {19, 29}},
    };
    for (const sweep_case& c : cases) {
        multi_sweeps sweeps;
        for (std::int32_t end : c.ends)
            sweeps.sweeps.push_back(sweep_record{end, {}, {}});
        keep_sweep_frames(sweeps, parse_frame_ranges(c.kept_text, c.frames));
        EXPECT_EQ(sweep_ends(sweeps), c.expected) << c.name;
    }
}

// Each contour's point carries its original frame number as coordinates, so a test can tell which
// contours an entry holds after it was renumbered.
contour_object object_with_contours_on(const std::vector<std::int32_t>& frames)
{
    contour_object object;
    for (std::int32_t f : frames) {
        frame_contours entry;
        entry.frame = f;
        entry.contours.push_back(contour{{{double(f), double(f)}}, true, {}});
        object.frames.push_back(entry);
    }
    return object;
}

std::vector<std::int32_t> entry_frames(const contour_object& object)
{
    std::vector<std::int32_t> frames;
    for (const frame_contours& e : object.frames)
        frames.push_back(e.frame);
    return frames;
}

TEST(contour_keeping, a_kept_frame_takes_its_new_number_and_a_dropped_frame_loses_its_contours)
{
    contour_object object = object_with_contours_on({2, 5});
    keep_frames(object, selection_of({5}, 10), 10);
    ASSERT_EQ(entry_frames(object), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(object.frames[0].contours.at(0).points.at(0).x, 5.0) << "the frame-5 contours moved to frame 0";
}

TEST(contour_keeping, free_entries_and_numbers_beyond_the_count_stay)
{
    contour_object object = object_with_contours_on({-1, 1, 3, 4, 12});
    // Kept frames 3 and 4 have one and two kept frames before them and become 1 and 2, while the
    // entry of dropped frame 1 goes. Entry -1 is free and 12 is outside the 10 frames, so both
    // keep their numbers.
    keep_frames(object, selection_of({0, 3, 4}, 10), 10);
    EXPECT_EQ(entry_frames(object), (std::vector<std::int32_t>{-1, 1, 2, 12}));
}

// The single pixel holds the frame's number, which identifies the image after frames have moved.
image_handle numbered_image(std::uint8_t value)
{
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[1]{value});
    return make_image_handle(std::move(pixels), 1);
}

TEST(frame_buffer_keeping, keeps_the_selected_entries_of_every_array_and_releases_the_others)
{
    dynabuf buffer;
    std::vector<image_handle> images;
    for (std::uint8_t i = 0; i < 6; ++i) {
        // The extra handle kept here makes releases visible: the count is 2 while the buffer also
        // holds the image and falls to 1 once its frame is dropped.
        images.push_back(numbered_image(i));
        buffer.push_image(images.back());
        buffer.push_timestamp(100u + i);
    }
    ASSERT_TRUE(keep_frames(buffer, selection_of({1, 4, 5}, 6)));
    ASSERT_EQ(buffer.images.size(), 3u);
    EXPECT_EQ(buffer.images[0].image()[0], 1);
    EXPECT_EQ(buffer.images[2].image()[0], 5);
    EXPECT_EQ(buffer.timestamps, (std::vector<std::uint64_t>{101, 104, 105}));
    EXPECT_TRUE(buffer.positions.empty());
    EXPECT_EQ(images[0].count(), 1) << "a dropped frame's handle was not released";
    EXPECT_EQ(images[1].count(), 2);
}

TEST(frame_buffer_keeping, refuses_a_selection_shorter_than_the_buffer)
{
    dynabuf buffer;
    for (std::uint8_t i = 0; i < 3; ++i) {
        buffer.push_image(numbered_image(i));
        buffer.push_timestamp(i);
    }
    // Two flags cannot decide about three frames, so the call fails and all three images stay.
    EXPECT_FALSE(keep_frames(buffer, selection_of({0}, 2)));
    EXPECT_EQ(buffer.images.size(), 3u);
}

} // namespace
