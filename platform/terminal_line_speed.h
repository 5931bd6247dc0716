#pragma once
// The speed a terminal's line is set to. Either end of a pseudo-terminal reads the speed the
// program set on its end, so a simulated device can pace its bytes as the line would.

// The output speed of the open terminal `fd` in bits per second, as the driver holds it
// (arbitrary rates included); -1 when it cannot be read.
int terminal_line_speed(int fd);
