#include "loaded_machine.h"

#include "platform/prompt_scheduling.h"

#include <wx/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

busy_processes::busy_processes(bool wanted)
{
    if (!wanted)
        return;
    take_a_session_of_its_own();
    // QV_BUSY_PROCESSES sets how many: 0 where the load comes from outside, as when several
    // of these runs share one busy process per core.
    const char* asked = std::getenv("QV_BUSY_PROCESSES");
    const long processes = asked != nullptr ? std::max(0L, std::strtol(asked, nullptr, 10))
                                            : std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const pid_t test = ::getpid();
    for (long i = 0; i < processes; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A test killed at its time-out (or by hand) runs no destructor: its busy processes
            // die with it rather than spin on beside the runs after it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != test)
                ::_exit(0);
            // Other work is another program: a session of its own. Left in the program's
            // session, the scheduler's grouping by session (autogroup) would give the busy
            // processes the program's own share of the machine, and on a machine others load
            // too it would keep about a fourteenth of a core for each of the program's threads.
            ::setsid();
            // Nor does it hold the program's descriptors: a simulated tracker's end of its line
            // held here would keep the line open when the test closes it, as if never unplugged.
            ::close_range(3, ~0U, 0);
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            children.push_back(pid);
        else
            wxLogError("A busy process could not be started: %s", std::strerror(errno));
    }
}

void busy_processes::take_a_session_of_its_own()
{
    // The program beside the load is a program of its own too, as one started from the desktop
    // is. Tests that ctest runs side by side under one shared load (tools/ctest-loaded) are all
    // in ctest's session, and the scheduler's grouping by session would give them one share
    // together. A test started from a shell leads its process group in a session it has to
    // itself already: there is nothing to do.
    if (::getpgrp() == ::getpid())
        return;
    const pid_t starter = ::getppid();
    if (::setsid() < 0) {
        wxLogError("The test could not take a session of its own: %s", std::strerror(errno));
        return;
    }
    // Out of its starter's process group, an interrupt no longer reaches it: it dies with its
    // starter instead.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != starter)
        ::_exit(1);
}

busy_processes::~busy_processes()
{
    for (pid_t pid : children)
        ::kill(pid, SIGKILL);
    for (pid_t pid : children)
        ::waitpid(pid, nullptr, 0);
}

without_real_time_rights::without_real_time_rights(bool wanted)
{
    if (!wanted)
        return;
    ::getrlimit(RLIMIT_RTPRIO, &limit);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_RTPRIO, &none) != 0)
        wxLogError("The real-time priority limit could not be lowered: %s", std::strerror(errno));
    if (::syscall(SYS_capget, &header, rights) != 0) {
        wxLogError("The rights of the process could not be read: %s", std::strerror(errno));
        return;
    }
    __user_cap_data_struct fewer[2] = {rights[0], rights[1]};
    fewer[0].effective &= ~(1u << CAP_SYS_NICE);
    if (::syscall(SYS_capset, &header, fewer) != 0)
        wxLogError("The right to real-time priority could not be set aside: %s", std::strerror(errno));
    dropped = true;
}

without_real_time_rights::~without_real_time_rights()
{
    if (!dropped)
        return;
    ::syscall(SYS_capset, &header, rights);
    ::setrlimit(RLIMIT_RTPRIO, &limit);
}

bool real_time_refused()
{
    bool refused = false;
    std::thread probe([&refused] { refused = schedule_this_thread_promptly() != thread_scheduling::real_time; });
    probe.join();
    return refused;
}
