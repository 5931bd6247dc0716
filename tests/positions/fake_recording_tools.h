// A toolbar for the recorder that only remembers what it was told.
#pragma once

#include "positions/recording_control.h"

#include <map>
#include <vector>

// Stores what each call passes in public fields that a test reads back or sets beforehand. Tool
// states, picture, origin and stepping keep the latest value, while releases, restarts and shown
// counts build up over the object's life.
class fake_tools final : public recording_tools {
public:
    // A tool never set reads as up; count goes first because at throws on a missing key.
    bool is_down(recording_tool tool) const override { return down.count(tool) > 0 && down.at(tool); }
    void set_down(recording_tool tool, bool on) override { down[tool] = on; }
    bool is_enabled(recording_tool tool) const override { return enabled.count(tool) > 0 && enabled.at(tool); }
    void enable(recording_tool tool, bool on) override { enabled[tool] = on; }
    void live_released() override { ++live_releases; }
    void show_playing(bool on) override { playing_picture = on; }
    // Repeats are kept too, in call order.
    void show_frames_recorded(int count) override { shown_counts.push_back(count); }
    void set_playback_origin(std::int64_t value) override { origin = value; }
    void restart_frame_rate() override { ++rate_restarts; }
    void step_playback_on_idle(bool on) override { stepping = on; }

    std::map<recording_tool, bool> down;
    std::map<recording_tool, bool> enabled;
    int live_releases = 0;
    bool playing_picture = false;
    std::vector<int> shown_counts;
    std::int64_t origin = 0;
    int rate_restarts = 0;
    bool stepping = false;
};
