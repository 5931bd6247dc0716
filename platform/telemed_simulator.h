#pragma once
// A simulated Telemed scanner behind the SDK interface: probes, a data view with every
// control (each can be made missing), and a scan converter whose plug-in calls the
// program's callback with images of the output rectangle's size in the chosen pixel
// format, about 30 times a second on a thread of its own (or one at a time on request).
#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/telemed_sdk.h"

class telemed_simulator {
public:
    enum class image_format { rgb32, argb32, rgb24, rgb565, rgb555, rgb8, a2r10g10b10 };

    struct configuration {
        bool installed = true;
        int probe_count = 1;
        std::u16string source_name = u"Simulated Telemed scanner";
        image_format format = image_format::rgb32;
        bool top_down = false;            // report a negative height
        bool threaded = true;             // images come from the simulator's own thread
        int frame_interval_ms = 33;
        std::array<std::uint8_t, 3> colour{200, 0, 0};   // red, green, blue of every pixel
        bool gradient = false;            // grey (x + 2y) mod 256 instead of the colour
        int extra_width = 0;              // images wider than the output rectangle by this
        std::vector<int> depths{20, 40, 60, 80};
        std::vector<int> densities{64, 128, 192, 256};
        int frequencies = 3;
        int focal_zones = 4;
        int tgc_points = 5;
        float probe_width = 40.0f;        // scan area: x -w/2 .. w/2, y 0 .. depth
        std::array<std::int32_t, 2> resolution{50, 40};
        bool no_probes_object = false;
        bool no_data_view = false;
        bool no_scan_mode = false;
        bool no_mixer = false;
        bool no_plugin_object = false;
        std::vector<com::guid> missing_controls;
    };

    static telemed_simulator& instance();

    void register_class();
    void unregister_class();
    // Stops the image thread and returns to the default configuration with an empty log.
    void reset();

    configuration config;

    // Hands one image to the installed callback from the calling thread; false when
    // no callback is installed or the scanner is not scanning.
    bool emit_frame();

    // Calls received, as "object.method(args)", in order.
    std::vector<std::string> calls() const;
    void clear_calls();
    bool scanning() const;
    bool callback_installed() const;
    std::vector<usgfw::palette_entry> palette() const;
    int frames_emitted() const;

private:
    friend class telemed_sim_access;
    telemed_simulator() = default;
    ~telemed_simulator();

    void log(std::string call);
    void set_scanning(bool on);
    void set_callback(usgfw::plugin_callback* cb);
    void image_loop();
    void stop_thread();
    static std::vector<std::uint8_t> make_image(const configuration& config, int width, int height);

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::string> calls_;
    bool scanning_ = false;
    bool thread_stop_ = false;
    std::thread thread_;
    usgfw::plugin_callback* callback_ = nullptr;
    usgfw::rect output_{0, 0, 512, 512};
    int depth_ = 0;
    std::vector<usgfw::palette_entry> palette_;
    int frames_emitted_ = 0;
};
