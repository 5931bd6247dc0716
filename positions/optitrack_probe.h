#pragma once
// Finding an Optitrack camera system through the Motive tracking API: the library and its
// companions, one start per run, the profile and calibration of the program's folder, and
// the rigid bodies chosen for the probe, its reference and the pointer, which are then the
// only ones enabled.
#include "positions/motive_session.h"
#include "positions/serial_tracker.h"

#include <wx/string.h>

// The bodies a tool selection and a pointer selection (polaris_port_t) ask for; `ok` is
// false when the profile has fewer bodies than either needs or the tool selection is none
// of the table's.
struct optitrack_choice {
    tracker_tools bodies;
    bool ok = false;
};
optitrack_choice choose_optitrack_bodies(int tool_selection, int pointer_selection, int body_count);

// True when the system is ready, its bodies in `bodies`; every failure but a missing library
// logs one warning. `folder` holds the profile and the calibration.
bool probe_for_optitrack(motive_session& session, const wxString& folder, int tool_selection, int pointer_selection,
                         tracker_tools& bodies);
