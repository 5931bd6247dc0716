// A recording in real time in the running program: its own start-up and wiring, the simulated
// frame grabber named in QUORVANE_SIMULATE, the kit's simulated Fastrak on its port as a user
// would set it, live imaging on so that the review view paints the frames as they come, and
// Record pressed on the toolbar. The program's own event loop runs throughout. Needs a display
// and the toolkit started; the rest is as the recording kit's (real_time_recording.h).
#pragma once

#include "real_time_recording.h"

real_time_recording_figures run_recording_in_program(const real_time_recording_setup& setup);
