/*
 * Feeds each byte in low bit first, so 0x8005 appears bit-reversed as 0xA001.
 */
#include "platform/polaris_crc.h"

unsigned polaris_crc16(std::string_view text)
{
    unsigned crc = 0;
    for (unsigned char byte : text) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return crc & 0xFFFFu;
}
