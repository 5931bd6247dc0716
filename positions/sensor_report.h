#pragma once
// The texts of the position-sensor status report, one function a tracker family, each
// asking the tracker through what it is given. Every reply is bounded and checked before a
// field is read: a reply that fails gives the family's unexpected-record line, or no text
// for that step.
#include "positions/polaris_query.h"
#include "positions/serial_tracker.h"
#include "positions/tracker_picture.h"

#include <functional>
#include <string>

#include <wx/string.h>

class motive_api;
class sensor_report_ui;

// Sends `request` to a magnetic tracker and returns its reply of up to `length` bytes.
using magnetic_exchange = std::function<std::string(const std::string& request, unsigned length)>;

wxString fastrak_status_report(const magnetic_exchange& exchange);
wxString bird_status_report(const magnetic_exchange& exchange, float range_inches);
wxString liberty_status_report(const magnetic_exchange& exchange);

// The Polaris's roles: ports (0 to 5 into "123ABC", -1 none) and their handles.
struct polaris_report_roles {
    tracker_tools ports;
    int probe_handle = -1, reference_handle = -1, pointer_handle = -1;
    bool tx_mode = true;
    bool alerts = false;
};
wxString polaris_status_report(const polaris_query_link& link, const polaris_report_roles& roles,
                               sensor_report_ui& ui, tracker_picture& picture);

wxString optitrack_status_report(motive_api& api, const tracker_tools& bodies, sensor_report_ui& ui,
                                 tracker_picture& picture);

// Lines of the Polaris processor status (SSTAT) and supported features (SFLIST) values.
wxString polaris_processor_status(long value);
wxString polaris_features(long value);
// One tool block of a Polaris port-information reply at `at` (`newer` command set) for the
// port letter; empty when the block is cut short or a field is not a number. `next` is
// where the next block starts.
wxString polaris_tool_block(const std::string& reply, std::size_t at, bool newer, char letter, std::size_t& next);
