// How much a frame (or volume) is compressed against its reference, from its envelopes alone.
// The phase estimators wrap once the compression carries a window more than half a carrier
// period from its start, and the strains measured from wrapped phases read low, even near 0,
// however far beyond the reach the frame is. The envelope has no period: blocks of it matched
// along each column find the displacement at several depths whatever the compression, and the
// displacement's slope with depth is the compression itself.
#pragma once

#include <cstdint>
#include <optional>

struct envelope_columns {
    const float* current;    // the compressed frame's envelope, samples fastest
    const float* reference;
    int samples = 0;         // sub-sampled samples per column
    std::int64_t columns = 0;  // vectors (x frames of a volume)
    int half_window = 0;     // the strain windows' half length, samples
    std::int64_t plane_columns = 0;  // columns of one frame of a volume; 0: a single frame
};

// The median over bands of columns of the slope of the displacement with depth: strain in the
// compressed frame, positive for compression. Nothing when too few blocks match.
std::optional<double> envelope_compression(const envelope_columns& e);
