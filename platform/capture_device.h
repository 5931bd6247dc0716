#pragma once
// The capture-device layer: what the frame-grabber back end needs of a video
// capture device and of the system that lists such devices. Implementations
// live behind these interfaces (the simulated device in this folder).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Pixel formats a capture device can stream, with the codes of the frame queue.
enum capture_pixel_format : int {
    capture_format_none = -1,
    capture_format_yuy2 = 0,
    capture_format_yuyv = 1,
    capture_format_uyvy = 2,
    capture_format_i420 = 3,
    capture_format_rgb24 = 4,
    capture_format_other = 99  // any subtype the program cannot convert (MJPG, ...)
};

// Bytes of one sample of a w x h frame as the converters read it (rows without padding).
std::size_t capture_frame_bytes(int format, int width, int height);

// One entry of a device's capability list.
struct capture_capability {
    int format = capture_format_none;
    int width = 0;
    int height = 0;
    bool video_info = true;  // described by a plain video-info header (others are ignored)
};

// What kind of capture output the device's filter has.
enum class capture_pin_kind { video, other_media, none };

// Physical connector types of a crossbar.
enum capture_connector : int {
    connector_composite = 2,
    connector_svideo = 3,
    connector_video_decoder = 12
};

// Analogue TV formats a video decoder may offer (bit values).
enum capture_tv_format : long {
    tv_format_ntsc_m = 0x1,
    tv_format_pal_b = 0x10,
    tv_format_pal_i = 0x100
};

// Receives the samples of a running device, on the device's own streaming thread.
class capture_sample_sink {
public:
    virtual ~capture_sample_sink() = default;
    // stream_time: seconds since the instant the stream was told to start.
    virtual void sample(double stream_time, const std::uint8_t* data, std::size_t length) = 0;
};

// The routing switch in front of a device's video decoder.
class capture_crossbar {
public:
    virtual ~capture_crossbar() = default;
    // Physical connector type of each pin; nullopt when the pins cannot be read.
    virtual std::optional<std::vector<int>> output_types() = 0;
    virtual std::optional<std::vector<int>> input_types() = 0;
    virtual bool can_route(int output, int input) = 0;
    virtual bool route(int output, int input) = 0;
};

// Allocates the bytes of one converted frame (delete[]-compatible); nullptr when memory is out.
using capture_frame_allocator = std::function<std::uint8_t*(std::size_t)>;
// The clock a device stamps its stream against, in 100-ns ticks.
using capture_clock = std::function<std::uint64_t()>;

// One opened device with its capture path (the filter graph of the device).
// Destroying the session releases the device.
class capture_session {
public:
    virtual ~capture_session() = default;

    virtual capture_pin_kind capture_pin() const = 0;

    // Capability list; nullopt when the count or an entry cannot be read.
    virtual std::optional<int> capability_count() = 0;
    virtual std::optional<capture_capability> capability(int index) = 0;
    virtual bool set_format(const capture_capability& format, std::size_t sample_bytes) = 0;

    // TV standard control; no decoder means the standard cannot be set.
    virtual bool has_video_decoder() = 0;
    virtual std::optional<long> available_tv_formats() = 0;
    virtual bool set_tv_format(long format) = 0;

    // The crossbar upstream of the device, or nullptr when it has none.
    virtual capture_crossbar* crossbar() = 0;

    // Connects the device to a sink for frames of the given format, stamped on the clock.
    virtual bool connect(int format, capture_sample_sink* sink, capture_clock clock) = 0;
    // Starts streaming; stream time 0 is start_time on the connected clock.
    virtual bool run(std::uint64_t start_time) = 0;
    virtual bool stop() = 0;
    // True once streaming has ended (no more samples will arrive), waiting at most timeout_ms.
    virtual bool wait_stopped(int timeout_ms) = 0;

    virtual std::string filter_name() const = 0;
    // The device's own settings dialog; false when it has none.
    virtual bool show_property_pages() = 0;

    // Where the frames made from this device's samples get their memory.
    virtual capture_frame_allocator frame_allocator();
};

// Lists the capture devices of the machine and opens them.
class capture_device_system {
public:
    virtual ~capture_device_system() = default;
    // False when the device layer itself cannot be used.
    virtual bool initialise() { return true; }
    // Friendly names, in enumeration order (the position of a device is its index here).
    virtual std::vector<std::string> device_names() = 0;
    // Opens the device at a position; nullptr when it is missing or already in use.
    virtual std::unique_ptr<capture_session> open_device(int position) = 0;
};

// The devices of this machine: the simulated capture device when QUORVANE_SIMULATE
// names "capture", otherwise none (Linux offers no frame-grabber layer of this kind).
std::shared_ptr<capture_device_system> make_capture_device_system();
