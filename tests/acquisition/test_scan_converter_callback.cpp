// The Telemed frame callback: format checks, try-lock dropping and the thread it runs on.
#include "acquisition/scan_converter_callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "captured_log.h"

namespace {

// Atomic because one test advances it on the SDK thread while other threads may read the clock.
std::atomic<std::uint64_t> test_now{0};
std::uint64_t test_clock() { return test_now.load(); }

// A plug-in that reports a fixed image format.
class fixed_format_plugin : public usgfw::scan_converter_plugin {
public:
    com::hresult query_interface(const com::guid&, void** out) override
    {
        *out = nullptr;
        return com::e_nointerface;
    }
    // The reference count is a dummy: the plug-in is a member of the fixture, so a release must
    // never delete it.
    std::uint32_t add_ref() override { return 1; }
    std::uint32_t release() override { return 1; }
    com::hresult set_callback(usgfw::plugin_callback*, std::int32_t) override { return com::s_ok; }
    com::hresult current_media_type(std::int32_t, usgfw::media_type* out) override
    {
        if (fail)
            return com::e_fail;
        usgfw::video_info_header vih;
        vih.bmi.width = width;
        vih.bmi.height = height;
        vih.bmi.bit_count = static_cast<std::uint16_t>(bits);
        out->sub_type = subtype;
        // The format block is allocated afresh on each call and handed over with its size; the
        // plug-in keeps no pointer to it, so freeing it falls to the receiver.
        out->format_size = sizeof vih;
        out->format = new std::uint8_t[sizeof vih];
        std::memcpy(out->format, &vih, sizeof vih);
        return com::s_ok;
    }

    // The defaults describe 4 by 2 pixels of 32 bits, which is the 32 bytes of the fixture's image
    // and the size the stream expects. A test changes one of them to provoke a refusal.
    com::guid subtype = usgfw::subtype_rgb32;
    std::int32_t width = 4;
    std::int32_t height = 2;
    int bits = 32;
    bool fail = false;
};

class callback_fixture : public testing::Test {
protected:
    // Brings the stream's frame, buffer and expected sizes into agreement with the plug-in's
    // image, so that an unchanged fixture accepts what is sent. The add_ref takes the fixture's
    // own reference.
    callback_fixture()
    {
        stream.frame_width = stream.settings.buf_width = 4;
        stream.frame_height = stream.settings.buf_height = 2;
        stream.expected_width = 4;
        stream.expected_height = 2;
        stream.stopping = false;
        callback->add_ref();
        callback->set_plugin(&plugin);
    }
    // The destructor's body runs before the members are destroyed, so the stream and the plug-in
    // still exist when the last reference goes.
    ~callback_fixture() override { callback->release(); }

    // Delivers the image as the SDK would and returns the total number of stored frames. The lock
    // is taken after the callback returns: the callback merely tries it, and holding it here would
    // drop the image.
    std::size_t send()
    {
        callback->buffer_cb(0.0, 0, image.data(), static_cast<std::int32_t>(image.size()));
        std::lock_guard guard(stream.lock);
        return stream.frames.size();
    }

    telemed_stream stream{test_clock};
    fixed_format_plugin plugin;
    // Allocated with new because it is reference counted and ends through release().
    ScanConverterCallback* callback = new ScanConverterCallback(stream);
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(32, 60);
};

TEST_F(callback_fixture, an_image_of_the_expected_format_is_stored)
{
    EXPECT_EQ(send(), 1u);
}

TEST_F(callback_fixture, a_top_down_image_counts_as_its_height)
{
    // A negative height marks a bitmap stored from the top row down, so -2 has to match the
    // expected height of 2.
    plugin.height = -2;
    EXPECT_EQ(send(), 1u);
}

TEST_F(callback_fixture, images_without_plugin_data_or_format_are_dropped)
{
    // The count from send() is cumulative, so its zero further down also proves that these two
    // calls stored nothing.
    callback->buffer_cb(0.0, 0, nullptr, 32);
    callback->buffer_cb(0.0, 0, image.data(), 0);
    plugin.fail = true;
    EXPECT_EQ(send(), 0u);
    plugin.fail = false;
    callback->set_plugin(nullptr);
    EXPECT_EQ(send(), 0u);
}

struct refusal_case {
    com::guid subtype;
    std::int32_t width;
    const char* warning;  // null: dropped silently
};

TEST_F(callback_fixture, refused_formats_are_dropped_with_their_warnings)
{
    // The table fixes the order of the checks. The two ten-bit types are named in a warning even
    // when the width is wrong, while an unknown type is reported at the right width 4 and dropped
    // silently at width 8.
    const refusal_case cases[] = {
        {usgfw::subtype_rgb32, 8, nullptr},
        {usgfw::subtype_a2r10g10b10, 4, "Telemed BufferCB error: media sub-type is A2R10G10B10"},
        {usgfw::subtype_a2b10g10r10, 8, "Telemed BufferCB error: media sub-type is A2B10G10R10"},
        {usgfw::format_video_info, 4, "Telemed BufferCB error: unknown media sub-type"},
        {usgfw::format_video_info, 8, nullptr},
    };
    for (const refusal_case& c : cases) {
        // A new log for each case keeps one case's warning from counting in the next.
        captured_log log;
        plugin.subtype = c.subtype;
        plugin.width = c.width;
        EXPECT_EQ(send(), 0u);
        if (c.warning) {
            EXPECT_TRUE(log.contains(wxLOG_Warning, c.warning)) << c.warning;
        } else {
            EXPECT_EQ(log.count(wxLOG_Warning), 0u);
        }
    }
}

TEST_F(callback_fixture, a_short_buffer_is_not_read)
{
    // One byte less than the 4 * 2 * 4 = 32 the reported format needs.
    image.resize(31);
    EXPECT_EQ(send(), 0u);
}

TEST_F(callback_fixture, an_image_arriving_while_the_lock_is_held_is_dropped_at_once)
{
    std::unique_lock held(stream.lock);
    std::size_t stored_while_held = 99;
    // The callback must run on another thread: a thread that already holds the lock cannot show
    // how a try from outside fails.
    std::thread sdk([&] {
        callback->buffer_cb(0.0, 0, image.data(), static_cast<std::int32_t>(image.size()));
        stored_while_held = 0;
    });
    sdk.join();  // returns although the lock stays held
    // Read without locking again, as this thread still holds the lock.
    EXPECT_EQ(stream.frames.size(), 0u);
    EXPECT_EQ(stored_while_held, 0u);
}

TEST_F(callback_fixture, the_sdk_thread_and_the_gui_thread_share_the_frame_list)
{
    std::atomic<bool> stop{false};
    std::thread sdk([&] {
        for (std::uint64_t i = 0; !stop; ++i) {
            test_now = i * 10'000;
            callback->buffer_cb(0.0, 0, image.data(), static_cast<std::int32_t>(image.size()));
        }
    });
    int delivered = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (delivered < 50 && std::chrono::steady_clock::now() < give_up) {
        {
            std::unique_lock guard(stream.lock, std::try_to_lock);
            if (guard.owns_lock()) {
                // A failed EXPECT lets the loop go on, whereas an ASSERT would return while the
                // SDK thread is still joinable and end the program.
                EXPECT_LE(stream.frames.size(), telemed_frame_list::max_frames);
                // With the latest possible time any stored frame is due, so the test does not
                // depend on frame timing.
                if (stream.frames.take_due(UINT64_MAX))
                    ++delivered;
            }
        }
        std::this_thread::yield();
    }
    // Must come before the join, since the SDK thread loops until it sees the flag.
    stop = true;
    sdk.join();
    EXPECT_EQ(delivered, 50);
}

TEST(scan_converter_callback, answers_only_its_own_interfaces)
{
    telemed_stream stream{test_clock};
    auto* callback = new ScanConverterCallback(stream);
    // The object starts with no references. This call makes one, the successful query adds a
    // second, and the refused query adds none, so the releases return 1 and then 0.
    callback->add_ref();
    void* out = nullptr;
    EXPECT_EQ(callback->query_interface(usgfw::iid_plugin_callback, &out), com::s_ok);
    EXPECT_EQ(out, static_cast<usgfw::plugin_callback*>(callback));
    EXPECT_EQ(callback->release(), 1u);
    EXPECT_EQ(callback->query_interface(usgfw::iid_plugin, &out), com::e_nointerface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(callback->release(), 0u);
}

} // namespace
