#pragma once
// The image source of a Terason scanner: "Terason" (type 4, the scanner's 8-bit image)
// and "RF with Terason" (type 5, its 16-bit RF vectors). The scanner runs its own
// application; the program attaches through the automation server and polls the frames
// the scanner writes into a shared-memory stream. GUI thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <wx/filename.h>

#include "acquisition/image_source_backend.h"
#include "acquisition/sa_ttautomate.h"
#include "acquisition/sa_ttrfreceiver.h"
#include "acquisition/terason_frames.h"
#include "acquisition/tt_image_receiver.h"
#include "acquisition/vid_stat.h"
#include "resources/base_functor.h"

// One frame taken from the scanner and waiting for delivery.
struct terason_frame {
    std::unique_ptr<std::int16_t[]> rf;
    std::int32_t rf_count = 0;
    std::unique_ptr<std::uint8_t[]> image;
    std::int32_t image_size = 0;
    std::uint64_t time = 0;
    bool delivered = false;   // its buffer went out with the last delivery; reused next
};

class terason_buffer final : public image_source_backend {
public:
    terason_buffer();
    ~terason_buffer() override;
    terason_buffer(const terason_buffer&) = delete;
    terason_buffer& operator=(const terason_buffer&) = delete;

    // --- The back-end contract ---------------------------------------------------------
    bool serves(std::int32_t type) const override;
    void construct() override { construct_terason_buffer(); }
    void source_selected(std::int32_t) override { source_selected(); }
    void start(std::int32_t type) override;
    void poll() override { activ_terason_buffer(); }
    void stop() override { stop_terason_buffer(); }
    void auto_crop() override { rf_auto_crop(); }
    bool image_scale(std::int32_t type, double& x, double& y) override;

    bool construct_terason_buffer();
    void source_selected();
    void start_terason_buffer(bool rf);
    // Takes at most one new frame from the receiver and publishes the newest due one; while
    // recording, the oldest undelivered due one captured since Record was pressed.
    void activ_terason_buffer();
    void stop_terason_buffer();
    void rf_auto_crop();
    // The pixel spacing of the last image frame (0 before the first).
    void get_image_scale(double& x, double& y) const;
    // Change procedure of the rate cap, the group delay, the frame size, the RF restart
    // and the preset.
    void change_terason_buffer();

    bool initialised() const { return initialised_; }
    bool running() const { return running_; }
    bool new_api() const { return new_api_; }
    std::size_t queued_frames() const { return frames_.size(); }

private:
    bool initialise_terason();
    void read_terason_presets();
    void start_rf_stream();
    void start_image_stream(std::int16_t mode);
    bool take_frame_image_mode();
    bool take_frame_rf_mode();
    terason_frame& take_node(std::uint64_t t);
    void fill_image_frame(terason_frame& node, tt_image_receiver& receiver);
    void fill_rf_frame(terason_frame& node);
    std::vector<terason_band> check_zones_and_freq(std::int16_t zones_reported, std::int32_t& scanner_samples);
    void deliver_due(std::uint64_t limit);
    void free_frames();
    void watch_resources(bool watch);
    std::vector<wxFileName>* preset_list();

    bool ole_initialised_ = false;
    bool initialised_ = false;
    bool new_api_ = false;
    bool rf_mode_ = false;
    std::int32_t rf_vector_samples_ = 0;
    std::deque<terason_frame> frames_;       // oldest first
    std::int32_t rate_ = -1;
    std::int32_t group_delay_ms_ = 0;
    std::int32_t group_delay_ticks_ = 0;
    std::uint64_t frame_period_ = 0;
    std::uint64_t next_due_ = 0;
    std::uint64_t last_delivered_ = 0;
    std::unique_ptr<pmf_functor<terason_buffer>> changed_proc_;
    vid_stat_t latest_;
    bool running_ = false;
    double origin_x_ = 0.0, origin_y_ = 0.0, spacing_x_ = 0.0, spacing_y_ = 0.0;
    std::int32_t source_width_ = 0, source_height_ = 0;
    std::int16_t current_mode_ = 0;
    std::int32_t saved_stream_setting_ = 0;
    std::unique_ptr<sa_ttautomate> automation_;
    std::unique_ptr<sa_ttframereceiver> frame_receiver_;
    std::unique_ptr<sa_ttframereceiver2> frame_receiver2_;
    std::unique_ptr<sa_ttrfreceiver> rf_receiver_;
    // Warnings given once per new value, for the program's life.
    static std::int32_t warned_vector_count_;
    static double warned_sampling_frequency_;
};
