#pragma once
// Keeps the frame buffer, the per-frame tables and RES_DICOM_FRAME_LIST consistent when the
// frames of a DICOM data set change order.
#include <cstdint>
#include <vector>

namespace dicom_frame_order {

// The spatial order of the frames: by position along the direction from the first frame to
// the second, ties by content time, equal keys in file order.
std::vector<int> spatial_order(const std::vector<float>& poses, const std::vector<std::int32_t>& content_times,
                               int frames);

}
