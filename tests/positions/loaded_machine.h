// A machine as a clinician's often is: every core busy with other work, and the program
// running as an ordinary user without the right to real-time priority.
#pragma once

#include <sys/types.h>

#include <linux/capability.h>
#include <sys/resource.h>

#include <vector>

// One process per core (or QV_BUSY_PROCESSES of them) spinning at ordinary priority while it
// lives, each a program of its own (in a session of its own); none when not wanted. The test
// itself takes a session of its own too.
class busy_processes {
public:
    explicit busy_processes(bool wanted);
    ~busy_processes();
    busy_processes(const busy_processes&) = delete;
    busy_processes& operator=(const busy_processes&) = delete;

private:
    static void take_a_session_of_its_own();

    std::vector<pid_t> children;
};

// While it lives, this thread and the threads it starts run as an ordinary user's: no
// real-time priority (the limit is 0 and the right to exceed it is set aside).
class without_real_time_rights {
public:
    explicit without_real_time_rights(bool wanted);
    ~without_real_time_rights();
    without_real_time_rights(const without_real_time_rights&) = delete;
    without_real_time_rights& operator=(const without_real_time_rights&) = delete;

private:
    bool dropped = false;
    rlimit limit{};
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[2] = {};
};

// Whether a thread started now is refused real-time priority when it asks for it.
bool real_time_refused();
