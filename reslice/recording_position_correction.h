#pragma once
// The correction job as the recorder uses it: positions only, no window and no question;
// a sweep moving the data by more than 2 mm is left as recorded.
#include "reslice/recording_correction.h"

// Makes the recorder's jobs correction jobs.
void install_recording_position_correction();
