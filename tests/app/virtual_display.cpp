#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <vector>

extern char** environ;

namespace qv_test {

namespace {

constexpr int server_start_limit_ms = 30000;

// The display number the server writes to its -displayfd once it accepts clients.
std::string read_display_number(int fd)
{
    std::string digits;
    pollfd watch{fd, POLLIN, 0};
    while (::poll(&watch, 1, server_start_limit_ms) > 0) {
        char c = 0;
        if (::read(fd, &c, 1) != 1 || c == '\n')
            break;
        digits += c;
    }
    return digits;
}

void stop_server(pid_t& server, int signal)
{
    if (server <= 0)
        return;
    ::kill(server, signal);
    ::waitpid(server, nullptr, 0);
    server = 0;
}

} // namespace

virtual_display::virtual_display()
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return;
    // --pdeathsig: the server goes with the test however the test ends.
    // -noreset: by default the server resets when its last client leaves, and a client that
    // connects meanwhile is refused; the test's own short X calls (a window search) would make
    // the program's connection fail at its start ("Unable to initialize GTK+").
    std::vector<std::string> texts{"/usr/bin/setpriv", "--pdeathsig", "KILL", "Xvfb", "-displayfd", "3",
                                   "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"};
    std::vector<char*> arguments;
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 3);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&server, texts[0].c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned == 0) {
        const std::string number = read_display_number(pipe_ends[0]);
        if (!number.empty())
            name_ = ":" + number;
    } else {
        server = 0;
    }
    ::close(pipe_ends[0]);
}

// A server stopped by SIGTERM removes its lock file and socket.
virtual_display::~virtual_display()
{
    stop_server(server, SIGTERM);
}

void virtual_display::kill_server()
{
    stop_server(server, SIGKILL);
}

} // namespace qv_test
