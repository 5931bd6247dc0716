// gage_buffer: the RF digitiser source (image-source type 3). It records raw RF echo
// lines with a digitiser board: it measures from the transmit-fire signal where each RF
// vector begins and how long it lasts, sets the board up to capture one frame (or, with
// the probe motor, a whole sweep) per trigger, cuts the vectors out of the captured
// samples and publishes them as RF frames through a time-stamped delay queue. With the
// probe motor it also steers the motor so that each frame lands at a known tilt.
//
// GUI thread only: the front calls it, its change procedures run in resource passes and
// the board is only polled.
#pragma once

#include "acquisition/image_source_backend.h"
#include "acquisition/rf_frame_assembly.h"
#include "acquisition/rf_transmit_fire.h"
#include "acquisition/vid_stat.h"
#include "platform/rf_digitiser_driver.h"
#include "resources/base_functor.h"
#include "strain/probe_definition.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class base_res_t;

// One RF frame waiting in the delay queue.
struct rf_frame_node {
    std::unique_ptr<std::int16_t[]> samples;  // vectors x samples
    std::uint64_t time = 0;
    int frame_count = 0;
    int motor_position = 0;
    int motor_movement = 0;
};

class gage_buffer final : public image_source_backend {
public:
    using driver_loader = std::function<std::unique_ptr<rf_digitiser_driver>()>;

    explicit gage_buffer(driver_loader loader = load_rf_digitiser_driver);
    ~gage_buffer() override;
    gage_buffer(const gage_buffer&) = delete;
    gage_buffer& operator=(const gage_buffer&) = delete;

    // image_source_backend
    bool serves(std::int32_t type) const override;
    void construct() override;
    void source_selected(std::int32_t type) override;
    void start(std::int32_t type) override { start_gage_buffer(); }
    void poll() override { activ_gage_buffer(); }
    void stop() override { stop_gage_buffer(); }
    void auto_crop() override { rf_auto_crop(); }
    bool image_scale(std::int32_t type, double& x, double& y) override;
    void pre_get_vector_timing(int which) override;

    bool construct_gage_buffer();
    bool initialise_gage();
    bool get_vector_timing(int timing_code);
    bool set_capture_timing();
    void start_gage_buffer();
    void activ_gage_buffer();
    void stop_gage_buffer();
    void arm_capture();
    void clear_queue();
    void change_gage_buffer();
    void change_gage_timing();
    void rf_auto_crop();

    // State, for the settings pages and tests.
    bool is_ready() const { return ready; }
    bool is_acquiring() const { return acquiring; }
    const std::vector<int>& starts() const { return vector_starts; }
    const std::vector<int>& lengths() const { return vector_lengths; }
    int measured_frame_period() const { return frame_period; }
    double scanner_frame_rate() const { return frame_rate; }
    int capture_depth() const { return depth; }
    int capture_start_margin() const { return start_margin; }
    int capture_pretrigger() const { return pretrigger; }
    int queued_frames() const { return static_cast<int>(queue.size()); }
    const vid_stat_t& frame_record() const { return latest; }
    rf_digitiser_driver* board() const { return driver.get(); }

private:
    bool motor_in_use() const;
    bool motor_recording() const;
    bool timing_covers_window() const;
    bool set_capture_mode(int channel_mode);
    bool set_inputs();
    bool wait_for_timing_capture();
    bool measure_firings(const transmit_fire_signal& signal, int measured_vectors, std::vector<int>& stops);
    void measure_lengths(const std::vector<int>& stops);
    bool finish_timing();
    bool retime_frame(std::int64_t channel_b_trigger);
    int trigger_level() const;
    int trigger_slope() const;
    int transmit_threshold() const;
    double sample_period_ns() const;
    std::int64_t wrapped_address(std::int64_t address) const;
    void steer_step_modes(int& position);
    bool place_frame(std::uint64_t t, int& position, int& movement);
    void rearm_after_read();
    rf_frame_node& queue_node();
    void deliver_due_frame(std::uint64_t now);
    void deliver(rf_frame_node& node);
    rf_frame_layout frame_layout() const;
    void compute_display_geometry(bool settings_change);
    // Computes the displayed window and publishes it in the RF window resources, selection cleared.
    void reset_display_window(bool settings_change);
    void register_procedures();
    void unregister_procedures();
    void restart_acquisition();
    void apply_focal_zones();
    void apply_rate_block();
    void notify_rf_views(bool display_changed);
    const probe_rate_block* rate_block() const;

    driver_loader loader;
    std::unique_ptr<rf_digitiser_driver> driver;
    rf_digitiser_info info;

    bool ready = false;
    int segments = 1;
    int focus = 0;
    double rf_scale = 0.01;
    int start_margin = 0;
    int depth = 0;
    int frame_period = 0;
    int vectors = 127;
    int vector_offset = 0;
    int pretrigger = 0;
    std::vector<int> vector_starts;
    std::vector<int> vector_lengths;
    int samples = 1000;
    int sample_offset = 0;
    int last_length = 0;
    std::vector<std::int16_t> sample_buffer;
    std::deque<std::unique_ptr<rf_frame_node>> queue;
    int rate_index = 0;
    int crop_x = 0;
    int crop_y = 0;
    int crop_width = 768;
    int crop_height = 576;
    int rate_cap = -1;
    int group_delay_ms = 50;
    std::uint64_t group_delay = 500'000;
    std::uint64_t period_cap = 0;
    std::uint64_t trigger_time = 0;
    std::uint64_t next_due = 0;
    std::uint64_t last_delivered = 0;
    std::unique_ptr<pmf_functor<gage_buffer>> timing_procedure;
    std::unique_ptr<pmf_functor<gage_buffer>> buffer_procedure;
    std::vector<base_res_t*> watched;
    vid_stat_t latest;
    bool acquiring = false;
    int frame_count = 0;
    int step_frames = 0;
    int step_position = 0;
    bool going_right = true;
    int record_index = 0;
    int sweep_index = 0;
    double frame_rate = 0;
};
