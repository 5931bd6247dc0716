#pragma once
// The Polaris start-up's line over the program's serial port, with the tool definition
// files of a folder.
#include "positions/polaris_startup.h"

class serial_t;

// `warning_box` shows a tool warning to the user; `tool_folder` holds polaris<letter>.rom.
polaris_link polaris_serial_link(serial_t& port, const wxString& tool_folder,
                                 std::function<void(const wxString&)> warning_box);

// One whole reply, up to its CR, read in wait mode within `timeout` ticks; empty when none came. One
// whose first bytes came in time is read on to its CR.
std::string read_polaris_reply(serial_t& port, std::uint64_t timeout);

// Stops tracking at shutdown: "TSTOP " and its reply, up to 10 s.
void stop_polaris_tracking(serial_t& port);
