#pragma once
// prompt_scheduling: a thread that talks to a device in short exchanges sleeps between them;
// on a loaded machine an ordinary thread then waits tens of milliseconds for a core after
// each wake-up. Such a thread asks to run ahead of the ordinary ones.

// Puts the calling thread under the lowest real-time priority where the system allows it;
// false (and the thread unchanged) where it does not.
bool schedule_this_thread_promptly();
