// A device thread of an ordinary user, who has no right to real-time priority: it stays an
// ordinary thread with the nice value it had, and asks for the shortest time slice, which
// kernels from 6.12 on grant to anyone.
#include "loaded_machine.h"

#include "platform/prompt_scheduling.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

bool kernel_grants_slices()
{
    utsname names{};
    int major = 0, minor = 0;
    return ::uname(&names) == 0 && std::sscanf(names.release, "%d.%d", &major, &minor) == 2
           && (major > 6 || (major == 6 && minor >= 12));
}

struct thread_state {
    thread_scheduling got = thread_scheduling::real_time;
    int policy = -1;
    int nice = 0;
};

TEST(prompt_scheduling, an_ordinary_users_thread_keeps_its_nice_value_and_gets_a_short_slice_where_the_kernel_grants_it)
{
    without_real_time_rights ordinary_user(true);
    thread_state state;
    std::thread device([&state] {
        const auto self = static_cast<id_t>(::syscall(SYS_gettid));
        ASSERT_EQ(::setpriority(PRIO_PROCESS, self, 4), 0);
        state.got = schedule_this_thread_promptly();
        state.policy = sched_getscheduler(0);
        state.nice = ::getpriority(PRIO_PROCESS, self);
    });
    device.join();
    EXPECT_EQ(state.got, kernel_grants_slices() ? thread_scheduling::short_slice : thread_scheduling::ordinary);
    EXPECT_EQ(state.policy, SCHED_OTHER);
    EXPECT_EQ(state.nice, 4);
}

}  // namespace
