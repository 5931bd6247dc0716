// The shape of a serial line in termios terms: raw bytes, data bits, parity, stop bits
// and flow control. The speed is set apart (serial_line_speed.h).
#pragma once

#include <termios.h>

// Rewrites `line` for raw transfer with 8 data bits (anything else means 7), parity
// 0 none, 1 odd, 2 even (other values: checking on, the kind left as it was, logged),
// one or two stop bits and RTS/CTS handshake on or off; never XON/XOFF.
void set_serial_line_shape(termios& line, int data_bits, unsigned parity, bool two_stop_bits, bool handshake);
