/*
 * Supplies the sizes and memory of captured frames and chooses the machine's capture system. That
 * is the simulated one on request, otherwise one that lists no devices.
 */
#include "platform/capture_device.h"

#include "platform/simulated_capture_device.h"
#include "platform/simulation_request.h"

#include <new>

std::size_t capture_frame_bytes(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying, so large frames do not overflow int.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    switch (format) {
    case capture_format_yuy2:
    case capture_format_yuyv:
    case capture_format_uyvy:
        return 2 * pixels;
    case capture_format_i420:
        // A full plane and two of half width and height, each rounded down: 5 x 3 gives 15 + 2 * 2
        // * 1 = 19.
        return pixels + 2 * static_cast<std::size_t>(width / 2) * (height / 2);
    case capture_format_rgb24:
        return 3 * pixels;
    default:
        return 0;
    }
}

capture_frame_allocator capture_session::frame_allocator()
{
    return [](std::size_t bytes) { return new (std::nothrow) std::uint8_t[bytes]; };
}

namespace {

// A machine without capture devices.
class empty_capture_system : public capture_device_system {
public:
    std::vector<std::string> device_names() override { return {}; }
    std::unique_ptr<capture_session> open_device(int) override { return nullptr; }
};

std::weak_ptr<simulated_capture_system>& requested_simulation()
{
    // A weak pointer, so remembering the system does not keep it alive;
    // requested_simulated_capture returns null once its last owner is gone.
    static std::weak_ptr<simulated_capture_system> made;
    return made;
}

}  // namespace

std::shared_ptr<simulated_capture_system> requested_simulated_capture()
{
    return requested_simulation().lock();
}

std::shared_ptr<capture_device_system> make_capture_device_system()
{
    if (simulation_requested("capture")) {
        auto simulated = std::make_shared<simulated_capture_system>(std::vector<simulated_capture_config>{{}});
        requested_simulation() = simulated;
        return simulated;
    }
    return std::make_shared<empty_capture_system>();
}
