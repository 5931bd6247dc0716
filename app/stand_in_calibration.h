#pragma once
// The calibration working object of the Probe calib and Cal with pointer pages, as far as the
// main window needs it: it exists while one of those pages is selected. The calibration
// subsystem gives it its line detection and region buffers.
class calib_internals {
public:
    calib_internals();
    ~calib_internals();
    calib_internals(const calib_internals&) = delete;
    calib_internals& operator=(const calib_internals&) = delete;

    // Ends a region definition still in progress.
    void end_region_definition();

    // Objects alive now (tests check that page switches neither leak nor double-free them).
    static int live_count();
};
