#include "positions/serial_line_shape.h"

#include <wx/log.h>

void set_serial_line_shape(termios& line, int data_bits, unsigned parity, bool two_stop_bits, bool handshake)
{
    // Raw bytes both ways: no echo, no line editing, no translation of CR, LF or XON/XOFF.
    line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    line.c_cflag |= CLOCAL | CREAD;

    if (handshake)
        line.c_cflag |= CRTSCTS;
    else
        line.c_cflag &= ~CRTSCTS;

    switch (parity) {
    case 0:
        line.c_iflag &= ~INPCK;
        line.c_cflag &= ~(PARENB | PARODD);
        break;
    case 1:
        line.c_iflag |= INPCK;
        line.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        line.c_iflag |= INPCK;
        line.c_cflag |= PARENB;
        line.c_cflag &= ~PARODD;
        break;
    default:
        // Checking on, the parity kind left as it was; the port is still configured.
        line.c_iflag |= INPCK;
        wxLogError("Strange parity argument to set_params %u", parity);
        break;
    }

    line.c_cflag &= ~CSIZE;
    line.c_cflag |= data_bits == 8 ? CS8 : CS7;
    if (two_stop_bits)
        line.c_cflag |= CSTOPB;
    else
        line.c_cflag &= ~CSTOPB;
}

