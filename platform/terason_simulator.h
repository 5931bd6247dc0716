#pragma once
// A simulated Terason scanner application with its automation server and its image and
// RF frame receivers, registered under the real class identifiers. Frames are queued by
// the caller and handed out by the receivers; every call the server receives is logged.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/com_types.h"

class terason_simulator {
public:
    // One B-mode frame as the scanner writes it: rows from the bottom row of the image up.
    struct image_frame {
        std::int16_t width = 0;
        std::int16_t height = 0;
        double spacing_x = 0.02;
        double spacing_y = 0.02;
        double origin_x = 0.0;
        double origin_y = 0.0;
        std::vector<std::uint8_t> pixels;
    };

    struct rf_zone {
        std::int16_t samples = 0;
        double sample_spacing = 0.0;
        double focal_depth = 0.0;
    };

    // One RF frame: `lines` holds zone after zone, each `vectors_sent` lines of samples.
    struct rf_frame {
        std::int16_t vectors_sent = 0;
        std::vector<rf_zone> zones;
        std::vector<std::vector<std::int16_t>> lines;
    };

    struct configuration {
        bool server_installed = true;       // the automation server's class is registered
        bool frame_receiver_installed = true;
        bool frame_receiver2_installed = true;
        bool rf_receiver_installed = true;
        bool attachable = true;
        bool live_imaging_starts = true;
        bool image_stream_opens = true;
        bool rf_stream_opens = true;
        bool frame_address_fails = false;   // the held frame's address reads as 0
        bool vector_address_fails = false;
        std::u16string version = u"Terason automation server: 4.1.3";
        std::u16string probe = u"5C2A";
        std::int16_t probe_index = 1;
        bool state_179 = false;
        std::int16_t imaging_mode = 0;
        std::int32_t stream_setting = 0x1234;
        std::int16_t rf_sampling_index = 0;
        std::int16_t scan_line_count = 128;
        // Linear scan geometry: scan line k lies at x = k * line_pitch, depth fraction d at y = d * depth.
        double line_pitch = 0.03;
        double depth = 6.0;
    };

    static terason_simulator& instance();

    void register_classes();
    void unregister_classes();
    // Back to the default configuration: detached, no streams, no frames, empty log.
    void reset();

    configuration config;
    // While set, every call fails as a call to a server that has gone away.
    bool server_gone = false;

    // The scanner application's preset files: writes <root>/AdvSet/<name>.uas for each name
    // (the scanner names them "<preset> Medium <variant> <probe>"); false when it cannot.
    static bool write_preset_folder(const std::string& root, const std::vector<std::string>& names);

    void push_image_frame(image_frame frame);
    void push_rf_frame(rf_frame frame);
    std::size_t pending_image_frames() const { return images_.size(); }
    std::size_t pending_rf_frames() const { return rf_frames_.size(); }

    bool attached() const { return attached_; }
    const std::u16string& current_preset() const { return current_preset_; }
    // Calls received, as "name(arg,arg)", in order.
    const std::vector<std::string>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }
    // Frames handed out and not yet released, over all receivers.
    int frames_held() const { return frames_held_; }

private:
    friend class terason_automation_object;
    friend class terason_image_receiver_object;
    friend class terason_rf_receiver_object;
    friend class terason_stream_receiver;

    terason_simulator() = default;
    void log(std::string call) { calls_.push_back(std::move(call)); }

    bool attached_ = false;
    std::u16string current_preset_;
    // The image and the RF stream: the name given when it was opened (empty when closed)
    // and whether it has been started.
    struct stream_state {
        std::u16string name;
        bool started = false;
    };
    stream_state image_stream_;
    stream_state rf_stream_;
    std::deque<image_frame> images_;
    std::deque<rf_frame> rf_frames_;
    std::vector<std::string> calls_;
    int frames_held_ = 0;
};
