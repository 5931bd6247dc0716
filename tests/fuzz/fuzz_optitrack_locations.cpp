// Locations of tracked rigid bodies as Motive hands them over (seven floats: position in
// metres, then the quaternion x, y, z, w), read as the position-sensor layer reads them. A
// location the layer takes as valid must give a pose within Motive's range: 50 m, more than
// any capture room, and angles within their ranges.
#include <cstdint>
#include <cstring>

#include "published_sample_check.h"
#include "positions/optitrack_pose.h"

namespace {

constexpr device_range motive_range{"Motive", 5000.0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    float location[7];
    for (std::size_t at = 0; at + sizeof location <= size; at += sizeof location) {
        std::memcpy(location, data + at, sizeof location);
        const auto [x, y, z, qx, qy, qz, qw] = location;
        if (optitrack_location_valid(x, y, z, qx, qy, qz, qw))
            check_seen_pose(motive_range, optitrack_pose_to_euler(x, y, z, qx, qy, qz, qw));
    }
    return 0;
}
