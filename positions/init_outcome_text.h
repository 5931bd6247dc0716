#pragma once
// The status-line text that reports what a probe for a tracker found.
#include <wx/string.h>

// `found` is a sensor_t, `kind` the pos_detect_t probed for, the tools polaris_port_t
// values (RES_POLARIS_PORT, RES_POLARIS_POINTER). Odd values add nothing and are logged
// at debug level.
wxString init_outcome_text(int found, int kind, int probe_tool, int pointer_tool);
