/*
 * Opens and closes the descriptor pair, with -1 marking an end that is not open.
 */
#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

bool open_pseudo_terminal(pseudo_terminal& pair)
{
    char name[256] = {};
    if (::openpty(&pair.device_fd, &pair.port_fd, name, nullptr, nullptr) != 0) {
        pair.device_fd = pair.port_fd = -1;
        return false;
    }
    pair.path = name;
    // Without raw mode the terminal would echo input and translate bytes such as carriage returns.
    termios line{};
    ::tcgetattr(pair.port_fd, &line);
    ::cfmakeraw(&line);
    ::tcsetattr(pair.port_fd, TCSANOW, &line);
    ::fcntl(pair.device_fd, F_SETFL, ::fcntl(pair.device_fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void close_pseudo_terminal(pseudo_terminal& pair)
{
    if (pair.device_fd >= 0)
        ::close(pair.device_fd);
    if (pair.port_fd >= 0)
        ::close(pair.port_fd);
    // Once both are -1, closing the pair again does nothing.
    pair.device_fd = pair.port_fd = -1;
}
