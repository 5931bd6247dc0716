// Line speeds of the serial port: standard termios rates and Linux's arbitrary rates.
#pragma once

namespace qv::serial_line_speed {

// Sets both directions of the open terminal `fd` to exactly `baud` bits per second
// through the arbitrary-rate interface (termios2 with BOTHER). Returns false, with errno
// set, when the driver refuses.
bool set_arbitrary(int fd, int baud);

}  // namespace qv::serial_line_speed
