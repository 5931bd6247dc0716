#pragma once
// The CRC-16 that ends every Polaris reply (polynomial 0x8005, reflected, initial value 0):
// shared by the program's reader and the simulated unit.
#include <string_view>

unsigned polaris_crc16(std::string_view text);
