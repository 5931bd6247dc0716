#pragma once
// An X server of the test's own (Xvfb on a free display number), for a program whose display
// the test takes away.
#include <sys/types.h>

#include <string>

namespace qv_test {

class virtual_display {
public:
    // Starts the server and waits until it takes clients; started() says whether it did.
    virtual_display();
    ~virtual_display();
    virtual_display(const virtual_display&) = delete;
    virtual_display& operator=(const virtual_display&) = delete;

    bool started() const { return !name_.empty(); }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // Kills the server at once, as a crash of the server or a lost connection does.
    void kill_server();

private:
    pid_t server = 0;
    std::string name_;
};

} // namespace qv_test
