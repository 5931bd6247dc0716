// The sweep partition: which sweep holds a frame, how many sweeps there are, and how records
// come, go and move when frames are deleted.
#include "reslice/multi_sweeps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks a multi_sweeps partition against small tables of expected values. partition_of feeds
// last-frame numbers through add_sweep and ends_of reads the records back as plain numbers, so a
// test states its input and its result in the same form. give_cells and expect_no_cells go around
// the operations that must drop the boundary cells: the first fills them, so that the second
// cannot pass on records that never had any.
multi_sweeps partition_of(const std::vector<std::int32_t>& ends)
{
    multi_sweeps partition;
    for (std::int32_t end : ends)
        partition.add_sweep(end);
    return partition;
}

std::vector<std::int32_t> ends_of(const multi_sweeps& partition)
{
    std::vector<std::int32_t> ends;
    for (const sweep_record& sweep : partition.sweeps)
        ends.push_back(sweep.last_frame);
    return ends;
}

// Gives every record a centroid and a cell, as a boundary build would.
void give_cells(multi_sweeps& partition)
{
    for (sweep_record& sweep : partition.sweeps) {
        sweep.has_centroid = true;
        sweep.cell = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    }
}

void expect_no_cells(const multi_sweeps& partition)
{
    for (const sweep_record& sweep : partition.sweeps) {
        EXPECT_FALSE(sweep.has_centroid);
        EXPECT_TRUE(sweep.cell.empty());
    }
}

TEST(sweep_partition, sweeps_before_counts_the_records_ending_before_the_frame)
{
    const multi_sweeps partition = partition_of({10, 25});
    struct row {
        std::int32_t frame;
        int sweep;
    };
    // A sweep includes its own last frame: nothing ends before frame 10, one record ends before
    // frame 11. Frames past 25 give 2, one beyond the last record's index, so the result cannot
    // index the records unchecked.
    for (const row& r : std::vector<row>{{0, 0}, {10, 0}, {11, 1}, {25, 1}, {26, 2}, {1000, 2}, {-5, 0}}) {
        SCOPED_TRACE(r.frame);
        EXPECT_EQ(partition.sweeps_before(r.frame), r.sweep);
    }
    EXPECT_EQ(multi_sweeps{}.sweeps_before(7), 0);
}

TEST(sweep_partition, count_is_zero_for_an_empty_buffer_and_at_least_one_otherwise)
{
    struct row {
        std::vector<std::int32_t> ends;
        long frames;
        int count;
    };
    // No frames give 0 whatever records exist. One record ending at 10 in a buffer of 30 frames
    // still counts as 1: frames 11 to 29 add no sweep of their own.
    for (const row& r : std::vector<row>{{{}, 0, 0}, {{10, 25}, 0, 0}, {{}, 30, 1}, {{10}, 30, 1}, {{10, 25, 40}, 41, 3}}) {
        SCOPED_TRACE(r.frames);
        EXPECT_EQ(partition_of(r.ends).count(r.frames), r.count);
    }
}

TEST(sweep_partition, add_sweep_ignores_frames_not_beyond_the_last_record)
{
    struct row {
        std::int32_t frame;
        std::vector<std::int32_t> ends;
    };
    for (const row& r : std::vector<row>{{25, {10, 25}}, {20, {10, 25}}, {-1, {10, 25}}, {26, {10, 25, 26}}}) {
        SCOPED_TRACE(r.frame);
        multi_sweeps partition = partition_of({10, 25});
        partition.add_sweep(r.frame);
        EXPECT_EQ(ends_of(partition), r.ends);
    }
    multi_sweeps empty;
    // A negative frame is refused even with no record to compare it with, while 0 is the lowest
    // end accepted.
    empty.add_sweep(-3);
    EXPECT_TRUE(empty.sweeps.empty());
    empty.add_sweep(0);
    EXPECT_EQ(ends_of(empty), std::vector<std::int32_t>{0});
    EXPECT_FALSE(empty.sweeps[0].has_centroid);
}

TEST(sweep_partition, remove_frames_before_drops_and_renumbers_and_clears_the_cells)
{
    struct row {
        std::int32_t removed;
        std::vector<std::int32_t> ends;
    };
    // Removing 11 frames drops the record ending at 10 and moves 25 and 40 to 14 and 29. Removing
    // 10 keeps it, since frame 10 becomes frame 0. Removing none keeps the numbers but still
    // clears the cells.
    for (const row& r : std::vector<row>{{11, {14, 29}}, {10, {0, 15, 30}}, {0, {10, 25, 40}}, {41, {}}}) {
        SCOPED_TRACE(r.removed);
        multi_sweeps partition = partition_of({10, 25, 40});
        give_cells(partition);
        partition.remove_frames_before(r.removed);
        EXPECT_EQ(ends_of(partition), r.ends);
        expect_no_cells(partition);
    }
}

TEST(sweep_partition, invalidate_and_clear)
{
    multi_sweeps partition = partition_of({3, 9});
    give_cells(partition);
    partition.invalidate_boundaries();
    // The parentheses keep the comma in the braced list from splitting the macro's arguments.
    EXPECT_EQ(ends_of(partition), (std::vector<std::int32_t>{3, 9}));
    expect_no_cells(partition);
    partition.clear();
    EXPECT_TRUE(partition.sweeps.empty());
}

} // namespace
