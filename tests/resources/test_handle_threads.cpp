/*
 * Puts the reference counts of image and pose handles, and the manual clock, under use by several
 * threads at once. Every thread is joined before a final count or time is read, so those checks
 * see a settled state and any lost or doubled update shows as a wrong number.
 */
#include "resources/image_handle.h"
#include "resources/manual_tick_source.h"
#include "resources/pose_handle.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 4;
constexpr int rounds = 2000;

// Each thread copies, reassigns and releases references to the shared records, as capture
// threads do while the GUI thread does the same.
template <class Handle>
void churn(const Handle& a, const Handle& b)
{
    std::vector<Handle> held;
    for (int i = 0; i < rounds; ++i) {
        // Both branches are references to the shared handles, so the only new reference is the one
        // the vector takes.
        held.push_back(i % 2 ? a : b);
        // At nine handles the assignment, the pop and the erase leave seven, so two more pushes
        // trigger the next trim. Whatever is left is released when the vector goes out of scope.
        if (held.size() > 8) {
            held.front() = held.back();
            held.pop_back();
            held.erase(held.begin() + 1);
        }
    }
}

template <class Handle>
void run_churn(const Handle& a, const Handle& b)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&] { churn(a, b); });
    }
    // The threads use a and b by reference, so they must finish before this function returns.
    for (std::thread& t : threads) {
        t.join();
    }
}

} // namespace

TEST(HandleThreads, CountsStayExactWhenSeveralThreadsCopyAndRelease)
{
    const image_handle image_a = make_image_handle(std::make_unique<std::uint8_t[]>(4), 4);
    const image_handle image_b = make_image_handle(std::make_unique<std::uint8_t[]>(4), 4);
    run_churn(image_a, image_b);
    // Only the local handle is left, so anything but 1 means an increment or decrement was lost.
    EXPECT_EQ(image_a.count(), 1);
    EXPECT_EQ(image_b.count(), 1);

    const pose_handle pose_a = make_pose_handle(std::make_unique<pose_t>());
    const pose_handle pose_b = make_pose_handle(std::make_unique<pose_t>());
    run_churn(pose_a, pose_b);
    EXPECT_EQ(pose_a.count(), 1);
    EXPECT_EQ(pose_b.count(), 1);
}

TEST(HandleThreads, TheLastReleaseMayHappenOnAnyThread)
{
    for (int round = 0; round < 50; ++round) {
        image_handle frame = make_image_handle(std::make_unique<std::uint8_t[]>(64), 64);
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            // The copy is made on this thread before the new one starts, so the release of frame
            // below can't drop the last reference ahead of a worker. The lambda is mutable because
            // it releases its captured copy.
            threads.emplace_back([copy = frame]() mutable {
                EXPECT_EQ(copy.image()[63], 0);  // the pixels stay valid while a reference is held
                copy.release();
            });
        }
        frame.release();
        for (std::thread& t : threads) {
            t.join();
        }
    }
}

TEST(ManualClockThreads, ConcurrentWaitsLeaveTheLatestTime)
{
    manual_tick_source clock;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&clock, t] {
            for (std::uint64_t i = 0; i < rounds; ++i) {
                // The targets interleave without repeating: thread 0 asks for 0, 4, 8 and thread 3
                // for 3, 7, 11. A late call with a smaller target must not turn the clock back, so
                // the end is 1999 * 4 + 3 = 7999.
                clock.sleep_until(i * thread_count + static_cast<std::uint64_t>(t));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(clock.now(), (rounds - 1) * thread_count + thread_count - 1);
}
