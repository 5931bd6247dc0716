#include "platform/prompt_scheduling.h"

#include <pthread.h>
#include <sched.h>

bool schedule_this_thread_promptly()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}
