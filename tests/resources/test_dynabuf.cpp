/*
 * Checks how a frame buffer erases frames, shares ownership of them and answers bad indices. Each
 * frame's number is stored in its image byte, pose x and time stamp, so the three arrays can be
 * read back after an erase and compared with one expected list. References held outside the buffer
 * turn the image counts into proof that erased frames were let go. The erase cases come from a
 * parameter table; capacity, reference ownership and out-of-range access have tests of their own.
 */
#include "resources/dynabuf.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The tag has to fit in one byte: 256 would read back as 0, so frame numbers must stay below 256
// to be distinct.
image_handle tagged_image(int tag)
{
    auto pixels = std::make_unique<std::uint8_t[]>(1);
    pixels[0] = static_cast<std::uint8_t>(tag);
    return make_image_handle(std::move(pixels), 1);
}

pose_handle tagged_pose(int tag)
{
    auto pose = std::make_unique<pose_t>();
    pose->x = static_cast<float>(tag);
    return make_pose_handle(std::move(pose));
}

// A buffer of `frames` frames whose image byte, pose x and time stamp are the frame number.
// The fixture keeps its own reference to each image, so counts show what the buffer released.
struct filled_buffer {
    filled_buffer(int frames, bool with_positions)
    {
        for (int i = 0; i < frames; ++i) {
            // After both pushes an image has two references, one here and one in the buffer; the
            // temporary's own is gone by then.
            originals.push_back(tagged_image(i));
            buffer.push_image(originals.back());
            buffer.push_timestamp(static_cast<std::uint64_t>(i));
            if (with_positions) {
                buffer.push_position(tagged_pose(i));
            }
        }
    }

    std::vector<int> image_tags() const
    {
        std::vector<int> tags;
        for (const image_handle& h : buffer.images) {
            tags.push_back(h.image()[0]);
        }
        return tags;
    }
    std::vector<int> pose_tags() const
    {
        std::vector<int> tags;
        for (const pose_handle& h : buffer.positions) {
            tags.push_back(static_cast<int>(h.pose()->x));
        }
        return tags;
    }
    std::vector<int> stamp_tags() const { return {buffer.timestamps.begin(), buffer.timestamps.end()}; }

    dynabuf buffer;
    std::vector<image_handle> originals;
};

// Each run is half-open: {{0, 2}, {5, 10}} gives 0, 1, 5, 6, 7, 8, 9, which is what erasing 2 to 5
// out of ten frames leaves.
std::vector<int> frames_from(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> tags;
    for (auto [from, to] : runs) {
        for (int i = from; i < to; ++i) {
            tags.push_back(i);
        }
    }
    return tags;
}

struct erase_case {
    const char* name;
    int frames;
    bool with_positions;
    std::int32_t first;
    std::int32_t last;
    std::vector<int> remaining;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// erase_case; failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const erase_case& c, std::ostream* os)
{
    *os << c.name;
}

class EraseFrames : public testing::TestWithParam<erase_case> {};

} // namespace

TEST_P(EraseFrames, LeavesTheExpectedFramesAndReleasesTheOthers)
{
    const erase_case& c = GetParam();
    filled_buffer f(c.frames, c.with_positions);
    f.buffer.erase_frames(c.first, c.last);

    EXPECT_EQ(f.image_tags(), c.remaining);
    EXPECT_EQ(f.stamp_tags(), c.remaining);
    // Without positions the pose list must stay empty while images and stamps are still erased
    // together.
    EXPECT_EQ(f.pose_tags(), c.with_positions ? c.remaining : std::vector<int>{});
    for (int i = 0; i < c.frames; ++i) {
        const bool kept = std::find(c.remaining.begin(), c.remaining.end(), i) != c.remaining.end();
        // A kept frame counts 2, the fixture's reference and the buffer's; an erased one must fall
        // to 1. A count of 2 on an erased frame would mean the buffer still holds it somewhere.
        EXPECT_EQ(f.originals[static_cast<std::size_t>(i)].count(), kept ? 2 : 1) << "frame " << i;
    }
}

// The pair (0, 0) empties the buffer and (n, 0) keeps the first n frames; other pairs erase from
// first up to but not including last. A range that is negative, backward or reaches past the end
// is refused whole, not clipped: (7, 15) on ten frames leaves all ten. The case names become test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, EraseFrames,
    testing::Values(erase_case{"EmptyEverything", 10, true, 0, 0, {}},
                    erase_case{"EmptyAnEmptyBuffer", 0, false, 0, 0, {}},
                    erase_case{"NegativeFirst", 10, true, -1, 5, frames_from({{0, 10}})},
                    erase_case{"KeepFirstThree", 10, true, 3, 0, frames_from({{0, 3}})},
                    erase_case{"KeepAllOfThem", 10, true, 10, 0, frames_from({{0, 10}})},
                    erase_case{"KeepMoreThanThereAre", 10, false, 12, 0, frames_from({{0, 10}})},
                    erase_case{"MiddleWithoutPositions", 10, false, 2, 5, frames_from({{0, 2}, {5, 10}})},
                    erase_case{"MiddleWithPositions", 10, true, 2, 5, frames_from({{0, 2}, {5, 10}})},
                    erase_case{"FirstFrame", 10, true, 0, 1, frames_from({{1, 10}})},
                    erase_case{"EmptyRange", 10, true, 4, 4, frames_from({{0, 10}})},
                    erase_case{"BackwardRange", 10, true, 6, 3, frames_from({{0, 10}})},
                    erase_case{"RangeToTheEnd", 10, true, 7, 10, frames_from({{0, 7}})},
                    erase_case{"WholeBufferAsARange", 10, true, 0, 10, {}},
                    erase_case{"RangePastTheEnd", 10, true, 7, 15, frames_from({{0, 10}})},
                    erase_case{"RangeBeyondTheEnd", 10, true, 12, 15, frames_from({{0, 10}})}),
    [](const testing::TestParamInfo<erase_case>& info) { return std::string(info.param.name); });

// Three frames are far from the point here: the capacity must hold both before and after emptying,
// so the arrays may be cleared but not replaced by fresh ones.
TEST(Dynabuf, EmptyingKeepsTheReservedCapacity)
{
    filled_buffer f(3, true);
    EXPECT_GE(f.buffer.images.capacity(), dynabuf::reserved_frames);
    f.buffer.erase_frames(0, 0);
    EXPECT_GE(f.buffer.images.capacity(), dynabuf::reserved_frames);
    EXPECT_GE(f.buffer.positions.capacity(), dynabuf::reserved_frames);
    EXPECT_GE(f.buffer.timestamps.capacity(), dynabuf::reserved_frames);
}

TEST(Dynabuf, PushTakesItsOwnReferenceAndCopiesTakeAnother)
{
    dynabuf buffer;
    image_handle image = tagged_image(4);
    buffer.push_image(image);
    EXPECT_EQ(image.count(), 2);
    image.release();  // the frame stays in the buffer

    image_handle copy = buffer.imagecp(0);
    // The buffer's reference and this copy make 2, since the caller's own was released above.
    EXPECT_EQ(copy.count(), 2);
    EXPECT_EQ(copy.image()[0], 4);

    buffer.push_position(tagged_pose(8));
    // This stamp is larger than 32 bits can hold, so a narrowing anywhere on the way in or out
    // would show.
    buffer.push_timestamp(123456789012345ull);
    EXPECT_EQ(buffer.positioncp(0).pose()->x, 8.0f);
    EXPECT_EQ(buffer.timestamp(0), 123456789012345ull);
}

TEST(Dynabuf, CopiesOutOfRangeAreNullOrZeroAndReported)
{
    log_capture log;
    filled_buffer f(2, false);  // no positions: every pose index is out of range
    EXPECT_TRUE(f.buffer.imagecp(2).is_null());
    EXPECT_TRUE(f.buffer.imagecp(-1).is_null());
    EXPECT_TRUE(f.buffer.positioncp(0).is_null());
    // Zero is also the genuine stamp of frame 0, so the returned value alone can't reveal a bad
    // index; the log record checked below does.
    EXPECT_EQ(f.buffer.timestamp(5), 0u);
    EXPECT_EQ(f.buffer.timestamp(-3), 0u);
    EXPECT_EQ(log.count(wxLOG_Debug, "dynabuf::imagecp(long index), index 2 out of range."), 1);
    EXPECT_EQ(log.count(wxLOG_Debug, "dynabuf::imagecp(long index), index -1 out of range."), 1);
    EXPECT_EQ(log.count(wxLOG_Debug, "dynabuf::positioncp(long index), index 0 out of range."), 1);
    EXPECT_EQ(log.count(wxLOG_Debug, "dynabuf::timestamp(long index), index 5 out of range."), 1);
    EXPECT_EQ(log.count(wxLOG_Debug, "dynabuf::timestamp(long index), index -3 out of range."), 1);
}
