/*
 * Builds the back ends behind the image-source choice and hands them to the caller, who owns them
 * through the returned vector.
 */
#include "acquisition/dsimagecap.h"
#include "acquisition/gage_buffer.h"
#include "acquisition/qv_video_capture.h"
#include "acquisition/telemed_buffer.h"
#include "acquisition/terason_buffer.h"

std::vector<std::unique_ptr<image_source_backend>> make_image_source_backends()
{
    // The order fixes the order of the source list.
    std::vector<std::unique_ptr<image_source_backend>> backends;
    // program_time is passed uncalled, so this back end can read the clock itself.
    backends.push_back(std::make_unique<DSImageCap>(make_capture_device_system(), program_time));
    backends.push_back(std::make_unique<gage_buffer>());
    backends.push_back(std::make_unique<terason_buffer>());
    backends.push_back(std::make_unique<telemed_buffer>());
    return backends;
}
