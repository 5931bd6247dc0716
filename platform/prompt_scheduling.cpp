#include "platform/prompt_scheduling.h"

#include <cstdint>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The argument of sched_setattr(2), as the system call takes it (glibc 2.36 has no wrapper;
// the kernel's own header clashes with glibc's sched_param).
struct scheduling_attributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
};

// The shortest slice the scheduler grants an ordinary thread, in ns.
constexpr std::uint64_t shortest_slice_ns = 100'000;

bool ask_for_a_short_slice()
{
    // Read first, so that the thread's nice value is kept.
    scheduling_attributes attributes{};
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0u) != 0)
        return false;
    attributes.size = sizeof attributes;
    attributes.flags = 0;
    attributes.runtime = shortest_slice_ns;
    if (::syscall(SYS_sched_setattr, 0, &attributes, 0u) != 0)
        return false;
    // A kernel before the slice could be asked for takes the call and leaves the slice be.
    scheduling_attributes granted{};
    return ::syscall(SYS_sched_getattr, 0, &granted, sizeof granted, 0u) == 0 && granted.runtime == shortest_slice_ns;
}

}  // namespace

thread_scheduling schedule_this_thread_promptly()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return thread_scheduling::real_time;
    return ask_for_a_short_slice() ? thread_scheduling::short_slice : thread_scheduling::ordinary;
}
