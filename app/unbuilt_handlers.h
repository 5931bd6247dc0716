#pragma once
// Handlers whose subsystem has not filled them yet report that they were reached, so that a
// control that does nothing is visible in the debug log (and to the tests of the event table).
#include <string_view>

void note_unbuilt_handler(const char* handler_name);
// The name of the last unbuilt handler reached; empty after forget_unbuilt_handler().
std::string_view last_unbuilt_handler();
void forget_unbuilt_handler();
