// Kept apart from the rest of the serial port: <asm/termbits.h> redefines what
// <termios.h> declares, so the two must never meet in one translation unit.
#include "positions/serial_line_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace qv::serial_line_speed {

bool set_arbitrary(int fd, int baud)
{
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ispeed = static_cast<speed_t>(baud);
    line.c_ospeed = static_cast<speed_t>(baud);
    return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace qv::serial_line_speed
