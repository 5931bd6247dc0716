// Kept apart: <asm/termbits.h> redefines what <termios.h> declares, so the two must never meet
// in one translation unit.
#include "platform/terminal_line_speed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

int terminal_line_speed(int fd)
{
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return -1;
    return static_cast<int>(line.c_ospeed);
}
