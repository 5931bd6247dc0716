#pragma once
// The fixed waits that devices need around their state changes, taken on the program
// clock so that a test clock passes them at once.
#include <cstdint>

void device_wait_ms(std::int32_t milliseconds);
