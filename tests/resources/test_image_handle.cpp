#include "resources/display_derivation.h"
#include "resources/image_handle.h"
#include "resources/pose_handle.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr std::int32_t display_size = 16;  // stands for RES_BUF_WIDTH x RES_BUF_HEIGHT

// Gives every byte the same value, so a test can tell one buffer from another by reading a single
// byte. A negative n would turn into a huge size in the cast.
std::unique_ptr<std::uint8_t[]> bytes(std::int32_t n, std::uint8_t value)
{
    auto data = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(n));
    std::memset(data.get(), value, static_cast<std::size_t>(n));
    return data;
}

// Stand-in display conversions that keep the contract and count their work: `redraw` plays
// the redraw event's counter, `fill` the value that the next derivation writes.
struct counting_conversion {
    int calls = 0;
    int derivations = 0;
    std::int32_t redraw = 0;
    std::uint8_t fill = 7;

    // A null image is allocated and filled whatever the stamp says; an existing one is filled only
    // when its stamp differs from redraw. With stamp -1 and redraw 0 the first call derives and
    // sets the stamp to 0, and the second call returns early.
    void derive(std::unique_ptr<std::uint8_t[]>& image, std::int32_t& image_size, std::int32_t& stamp)
    {
        // Counted before the early return, so calls minus derivations is the number of requests
        // served from the buffer as it was.
        ++calls;
        if (!image) {
            image = std::make_unique<std::uint8_t[]>(display_size);
            image_size = display_size;
        } else if (stamp == redraw) {
            return;
        }
        stamp = redraw;
        // Writes display_size bytes without looking at image_size, so a buffer handed in must hold
        // at least 16 bytes.
        std::memset(image.get(), fill, display_size);
        ++derivations;
    }
};

class DisplayDerivation : public testing::Test {
protected:
    void SetUp() override
    {
        // The function captures this fixture, so it must not stay installed after the fixture is
        // gone; TearDown replaces it with an empty one.
        install_rf_display_conversion([this](const std::int16_t*, std::int32_t, std::unique_ptr<std::uint8_t[]>& image,
                                             std::int32_t& size, std::int32_t& stamp, bool mode_one) {
            EXPECT_FALSE(mode_one);
            rf.derive(image, size, stamp);
        });
        install_data16_display_conversion([this](const std::uint16_t*, std::unique_ptr<std::uint8_t[]>& image,
                                                 std::int32_t& size, std::int32_t& stamp) {
            data16.derive(image, size, stamp);
        });
    }
    void TearDown() override
    {
        install_rf_display_conversion({});
        install_data16_display_conversion({});
    }

    counting_conversion rf;
    counting_conversion data16;
};

} // namespace

TEST(ImageHandle, NullFirstArgumentMakesNoRecord)
{
    EXPECT_TRUE(make_image_handle(nullptr, 10).is_null());
    EXPECT_TRUE(make_rf_image_handle(nullptr, 10, bytes(10, 0), 10).is_null());
    EXPECT_TRUE(make_16bit_image_handle(nullptr, 10, bytes(10, 0)).is_null());
    EXPECT_TRUE(make_pose_handle(nullptr).is_null());
    EXPECT_TRUE(image_handle().is_null());
    EXPECT_EQ(image_handle().count(), 0);
    EXPECT_EQ(image_handle().image(), nullptr);
}

TEST(ImageHandle, RecordsHoldWhatTheyWereMadeWith)
{
    const image_handle plain = make_image_handle(bytes(12, 3), 12);
    EXPECT_EQ(plain.count(), 1);
    EXPECT_EQ(plain.image_size(), 12);
    EXPECT_EQ(plain.rf(), nullptr);
    EXPECT_EQ(plain.data16(), nullptr);
    EXPECT_EQ(plain.rf_size(), 0);

    // The size counts samples, not bytes: 40 values of 16 bits give an rf_size of 40.
    const image_handle rf = make_rf_image_handle(std::make_unique<std::int16_t[]>(40), 40, nullptr, 0);
    EXPECT_NE(rf.rf(), nullptr);
    EXPECT_EQ(rf.rf_size(), 40);
    EXPECT_EQ(rf.data16(), nullptr);

    const image_handle deep = make_16bit_image_handle(std::make_unique<std::uint16_t[]>(8), 8, nullptr);
    EXPECT_NE(deep.data16(), nullptr);
    EXPECT_EQ(deep.rf(), nullptr);
    EXPECT_EQ(deep.image_size(), 8);
}

TEST(ImageHandle, CopiesAssignmentsAndReleasesKeepTheCount)
{
    image_handle a = make_image_handle(bytes(4, 1), 4);
    image_handle b = a;
    EXPECT_EQ(a.count(), 2);
    EXPECT_TRUE(a == b);

    // Filled with 2 where a's bytes are 1, so the last check of this test also shows which record
    // survived.
    image_handle c = make_image_handle(bytes(4, 2), 4);
    c = a;  // releases c's own record, which had no other holder
    EXPECT_EQ(a.count(), 3);

    c = c;  // self-assignment changes nothing
    EXPECT_EQ(a.count(), 3);

    // A move hands over c's hold instead of adding one, so the holders are a, b and moved.
    image_handle moved = std::move(c);
    EXPECT_TRUE(c.is_null());
    EXPECT_EQ(a.count(), 3);

    b.release();
    EXPECT_TRUE(b.is_null());
    EXPECT_EQ(a.count(), 2);
    b.release();  // a second release finds a null handle and does nothing
    EXPECT_EQ(a.count(), 2);

    // Assigning a null handle drops the hold of moved. The count went from 3 to 2 when b was
    // released and reaches 1 here.
    moved = image_handle();
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(a.image()[0], 1);
}

TEST(PoseHandle, SharesOnePoseAmongItsCopies)
{
    auto pose = std::make_unique<pose_t>();
    pose->elevation = 12.5f;
    pose_handle a = make_pose_handle(std::move(pose));
    pose_handle b;
    b = a;
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(b.pose(), a.pose());
    EXPECT_FLOAT_EQ(b.pose()->elevation, 12.5f);
    a.release();
    // The handle is already null, so this must not take away b's hold; the count of 1 below shows
    // it.
    a.release();
    EXPECT_EQ(a.pose(), nullptr);
    EXPECT_EQ(b.count(), 1);
    EXPECT_FLOAT_EQ(b.pose()->elevation, 12.5f);
}

TEST_F(DisplayDerivation, EightBitRecordCallsNoConversion)
{
    const image_handle h = make_image_handle(bytes(display_size, 9), display_size);
    EXPECT_EQ(h.image()[0], 9);
    EXPECT_EQ(rf.calls + data16.calls, 0);
}

TEST_F(DisplayDerivation, SixteenBitImageIsDerivedOnceUntilTheSettingsChange)
{
    // Neither a size nor a buffer is given, so the first request for the image has to allocate it
    // and report 16 bytes.
    const image_handle h = make_16bit_image_handle(std::make_unique<std::uint16_t[]>(display_size), 0, nullptr);
    std::uint8_t* first = h.image();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(h.image_size(), display_size);
    // The stamp now equals the redraw counter, so the same buffer comes back and the derivation
    // count stays at 1.
    EXPECT_EQ(h.image(), first);
    EXPECT_EQ(data16.derivations, 1);
    EXPECT_EQ(first[0], 7);

    data16.redraw = 1;  // RES_DICOM_REDRAW raised
    // A new fill value makes the second derivation visible in the bytes, not just in the counter.
    data16.fill = 200;
    EXPECT_EQ(h.image(), first);  // derived again in place
    EXPECT_EQ(data16.derivations, 2);
    EXPECT_EQ(first[display_size - 1], 200);
    EXPECT_EQ(rf.calls, 0);
}

TEST_F(DisplayDerivation, RfImageIsDerivedIntoAGivenBufferAndFollowsTheRedrawCount)
{
    const image_handle h =
        make_rf_image_handle(std::make_unique<std::int16_t[]>(32), 32, bytes(display_size, 0), display_size);
    std::uint8_t* buffer = h.image();
    EXPECT_EQ(rf.derivations, 1);  // the stamp starts at -1, which no counter equals
    h.image();
    EXPECT_EQ(rf.derivations, 1);
    // The first derivation left the stamp at 0. The stamp is compared for equality, so a jump to 5
    // asks for one new derivation, not five.
    rf.redraw = 5;
    EXPECT_EQ(h.image(), buffer);
    EXPECT_EQ(rf.derivations, 2);
    EXPECT_EQ(data16.calls, 0);
}

// Uses no fixture, so neither conversion is installed while it runs.
TEST(DisplayDerivationMissing, ReportsOnceAndGivesNoImage)
{
    log_capture log;
    const image_handle h = make_rf_image_handle(std::make_unique<std::int16_t[]>(4), 4, nullptr, 0);
    EXPECT_EQ(h.image(), nullptr);
    EXPECT_EQ(h.image(), nullptr);
    const image_handle d = make_16bit_image_handle(std::make_unique<std::uint16_t[]>(4), 0, nullptr);
    EXPECT_EQ(d.image(), nullptr);
    EXPECT_EQ(log.count(wxLOG_Error, "No RF display conversion is installed: RF frames cannot be shown."), 1);
    EXPECT_EQ(log.count(wxLOG_Error, "No 16-bit display conversion is installed: 16-bit frames cannot be shown."), 1);
}
