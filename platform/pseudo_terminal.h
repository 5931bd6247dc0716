#pragma once
// A pseudo-terminal pair standing in for a serial line: a program opens the terminal end by
// its path as its serial port; a simulated device talks on the device end.
#include <string>

struct pseudo_terminal {
    int device_fd = -1;  // non-blocking
    int port_fd = -1;    // kept open so the device end never sees the line hang up
    std::string path;    // the terminal end's path
};

// Opens a pair set raw, as a serial line is until the program sets its own line; false (and
// both descriptors -1) when none could be had.
bool open_pseudo_terminal(pseudo_terminal& pair);
// Closes both ends.
void close_pseudo_terminal(pseudo_terminal& pair);
