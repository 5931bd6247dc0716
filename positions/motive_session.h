#pragma once
// The program's use of the Motive tracking API: the library found at start, the API once
// loaded, whether it was started, and the guard every call into it runs under.
#include <functional>

class motive_api;
class motive_library;

struct motive_session {
    // The installed library when it can be found, else null.
    motive_library* library = nullptr;
    // Loaded for use (stays loaded for the run); null until then.
    motive_api* api = nullptr;
    // TT_Initialize was accepted; TT_Shutdown is owed at the end.
    bool started = false;
};

// Runs calls into the library; a failure to bind the library or a function, or any other
// exception, logs its warning and gives false.
bool motive_guarded(const std::function<void()>& calls);
