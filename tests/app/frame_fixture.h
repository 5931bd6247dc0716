#pragma once
// A main frame over a fresh resource record, frame buffer and manual clock, at a chosen width.
#include "app/gl_attributes.h"
#include "app/main_frame.h"
#include "resources/dynabuf.h"
#include "resources/manual_tick_source.h"
#include "resources/resource_record.h"
#include "resources/timestamp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv_test {

// The real calibration object behind the main frame's hooks, counted, so that page switches and
// tool changes show neither leaks nor double deletions. Every frame fixture installs it.
void install_counted_calibration_objects();
int live_calibration_objects();

// Owns the program-wide objects a frame needs; the frame itself is made by build_frame().
class frame_fixture {
public:
    frame_fixture();
    ~frame_fixture();

    // Builds the frame `width` pixels wide; `before` may set resources the constructor reads.
    MainFrame* build_frame(int width = 1280, int height = 900, const std::function<void()>& before = {});
    // Shows the frame and waits until its windows are realised.
    void show_frame();
    // Destroys the frame (as the toolkit does after closing).
    void destroy_frame();

    // Sets RES_BUF_FRAMES and the frame buffer's time stamps (and poses when given).
    void load_frames(const std::vector<std::uint64_t>& stamps);

    MainFrame* frame = nullptr;
    manual_tick_source* clock_source = nullptr;  // owned by program_clock
    wxLongLong wall_ms = 1'000'000;
};

} // namespace qv_test
