#pragma once
// The image source of a Telemed ultrasound scanner (type 12), driven through the vendor's
// SDK. The SDK hands every converted image to ScanConverterCallback on its own thread;
// this back end sets the scanner up, applies its settings (RES_TMD_...), starts and stops
// scanning, and publishes the newest due frame on the GUI thread.
#include <cstdint>
#include <memory>

#include "acquisition/image_source_backend.h"
#include "acquisition/lost_frames_report.h"
#include "acquisition/telemed_stream.h"
#include "acquisition/vid_stat.h"
#include "platform/telemed_sdk.h"
#include "resources/base_functor.h"

class ScanConverterCallback;

class telemed_buffer final : public image_source_backend {
public:
    telemed_buffer();
    ~telemed_buffer() override;
    telemed_buffer(const telemed_buffer&) = delete;
    telemed_buffer& operator=(const telemed_buffer&) = delete;

    // --- The back-end contract ---------------------------------------------------------
    bool serves(std::int32_t type) const override;
    void construct() override { construct_telemed_buffer(); }
    void source_selected(std::int32_t) override { source_selected(); }
    void start(std::int32_t) override { start_telemed_buffer(); }
    void poll() override { activ_telemed_buffer(); }
    void stop() override { stop_telemed_buffer(); }
    void auto_crop() override { rescale_telemed_buffer(); }
    bool image_scale(std::int32_t type, double& x, double& y) override;

    // Creates the SDK object, lists the source and watches the settings; false without the SDK.
    bool construct_telemed_buffer();
    void source_selected();
    void start_telemed_buffer();
    // Publishes at most one frame; throws std::bad_alloc after the callback ran out of memory.
    void activ_telemed_buffer();
    void stop_telemed_buffer();
    // Fits RES_BUF_WIDTH, RES_BUF_HEIGHT, RES_XSCALE and RES_YSCALE to the scanner's geometry.
    void rescale_telemed_buffer();
    // x := 100 / resolution x, y := 100 / resolution y (0, 0 while unknown); returns resolution x.
    std::int32_t get_image_scale(double& x, double& y) const;

    // Change procedure of the settings, the frame size, the rate cap and the group delay.
    void telemed_settings_changed();

    // The setting operations: each applies its resources' current values to the scanner.
    void change_gain();
    void change_power();
    void change_depth(bool rescale);
    void change_range();
    void change_tgc();
    void change_average();
    void change_focus();
    void change_reject();
    void change_gamma();
    void change_frequency();
    void change_density();

    bool available() const { return sdk_available_; }
    bool started() const { return started_; }
    // The SDK's output size that the depth setting chose.
    std::int32_t output_width() const;
    std::int32_t output_height() const;

private:
    // A control of the data view, or null when the scanner lacks it.
    template <class Control>
    Control* control(const com::guid& iid) const;
    // Stops scanning around a setting while started; restarts it when destroyed.
    class scan_pause;
    void apply_all_settings();
    void copy_shared_settings();
    void recording_switched();
    void set_value_setting(const com::guid& iid, std::int32_t value, const char* warning);
    bool read_probe(usgfw::unknown*& probe_element);
    void release_scan_objects();
    void deliver(telemed_frame frame);
    void watch_resources(bool watch);

    telemed_stream stream_;
    usgfw::sdk* sdk_ = nullptr;
    usgfw::unknown* probe_ = nullptr;
    usgfw::data_view* data_view_ = nullptr;
    usgfw::mixer* mixer_ = nullptr;
    usgfw::scan_converter_control* scan_converter_ = nullptr;
    usgfw::scan_converter_plugin* plugin_ = nullptr;
    ScanConverterCallback* callback_ = nullptr;
    std::int32_t imaging_mode_ = 1;
    bool com_initialised_ = false;
    bool sdk_available_ = false;
    bool scanning_ = false;
    bool started_ = false;
    std::int32_t group_delay_ms_ = 0;
    std::uint64_t group_delay_ticks_ = 0;
    std::unique_ptr<pmf_functor<telemed_buffer>> settings_proc_;
    vid_stat_t record_;
    lost_frames_report lost_frames_;
    std::int32_t resolution_x_ = 0;
    std::int32_t resolution_y_ = 0;
    float x_min_ = 0.0f, x_max_ = 0.0f, y_min_ = 0.0f, y_max_ = 0.0f;
    bool rescale_pending_ = false;
};
