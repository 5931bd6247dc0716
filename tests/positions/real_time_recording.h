// A tracked recording in real time, shared by its test and its benchmark: the machine's clock,
// the simulated frame grabber, a simulated Fastrak on a pseudo-terminal sending its replies
// paced at the line speed, the position-sensor layer, the pairer and the recorder, with the
// GUI thread kept as busy as the painting views keep it. The probe runs round a circle at
// about 300 mm/s. Optionally every core is kept busy by processes of its own, the program has
// no real-time rights, and the tracker falls silent for a second mid-recording. The data set
// is saved and read back, and every saved frame's pose is compared with the path at its time.
#pragma once

#include <cstddef>
#include <cstdint>

struct real_time_recording_setup {
    int baud = 115200;
    double seconds = 4.0;     // of recording
    bool busy_cores = true;   // one busy process per core
    bool no_real_time = true;  // the program may not raise any thread to real-time priority
    bool outage = false;      // the tracker answers nothing for 1 s from the middle of the recording
    unsigned seed = 1;        // draws the GUI thread's busy spells
};

struct real_time_recording_figures {
    bool tracker_found = false;        // the simulated Fastrak was found on its port
    std::size_t frames = 0;            // saved with a pose
    double median_mm = 0.0;            // median distance to the path
    double p95_mm = 0.0;               // 95th percentile
    double max_mm = 0.0;
    double sample_p95_mm = 0.0;        // the tracker's published poses against the path at their stamps
    double sample_max_mm = 0.0;
    std::size_t frames_in_outage = 0;  // saved frames of a time inside the outage
    std::size_t frames_near_outage = 0;  // saved frames within 0.1 s of it, either side
    bool real_time_refused = false;    // a thread asking for real-time priority was refused
    bool saved = false;                // the data set was written and read back
};

real_time_recording_figures run_real_time_recording(const real_time_recording_setup& setup);
