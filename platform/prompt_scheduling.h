#pragma once
// prompt_scheduling: a thread that talks to a device in short exchanges sleeps between them;
// on a loaded machine an ordinary thread then waits tens of milliseconds for a core after
// each wake-up. Such a thread asks to run ahead of the ordinary ones.

// How the calling thread came to be scheduled.
enum class thread_scheduling {
    real_time,    // under the lowest real-time priority
    short_slice,  // ordinary, with the shortest time slice the scheduler grants
    ordinary,     // neither was allowed
};

// Puts the calling thread under the lowest real-time priority where the system allows it.
// Where it does not (an ordinary user), the thread stays an ordinary one but asks for the
// shortest time slice, which lets a scheduler that honours it (Linux 6.12 on) run the thread
// at its wake-up ahead of threads that use up long slices.
thread_scheduling schedule_this_thread_promptly();
