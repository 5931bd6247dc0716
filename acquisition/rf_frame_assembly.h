// Cutting one RF frame out of the samples of a capture: each vector is made of its
// firings (focal zones), zone j covering the depths from boundary j to boundary j + 1 of
// the receive window; the frame keeps `samples` values per vector from `sample_offset` on.
#pragma once

#include <cstdint>
#include <vector>

struct rf_frame_layout {
    int vectors = 0;
    int segments = 1;          // firings per vector
    int focus = 0;             // first focal zone used: boundary j is segment_offsets[focus + j]
    std::vector<int> segment_offsets;
    int last_length = 0;       // receive-window length of the last zone; deeper values are 0
    int sample_offset = 0;
    int samples = 0;
};

// `captured` holds the transfer, its sample 0 being the start of firing 0 of vector 0;
// `starts` holds each firing's start (index segment + vector x segments) in the same time
// base as starts[0]. Writes vectors x samples values to `frame`, vector after vector.
void assemble_rf_frame(const std::int16_t* captured, const std::vector<int>& starts, const rf_frame_layout& layout,
                       std::int16_t* frame);

// The number of transferred samples the frame needs: from the first firing's start to the
// end of the last firing's receive window.
std::int64_t rf_frame_span(const std::vector<int>& starts, const rf_frame_layout& layout);
