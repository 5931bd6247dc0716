// Strain and quality images from pairs of RF frames: the two-dimensional strain pipeline with
// its work state kept between calls, the strain signal-to-noise figure of a frame, and the
// release of the work state at exit.
#pragma once

#include "strain/strain_noise_mask.h"

#include <wx/string.h>

#include <cstdint>

namespace elastography {

// One frame of RF samples (vector after vector) against its reference: the previous frame of
// a run of consecutive frames, or a neighbour in the frame buffer. Fills `picture`
// (full_vectors x full_height palette indices, row after row) when given, `strain_out` and
// `quality_out` (the filtered window grid, row index fastest) when both are given, and
// `snr_out` with the mean strain signal-to-noise figure of a full computation. Window mode
// when full_vectors and full_height are both non-zero; angle_index -1 for ordinary data,
// else the steering angle whose lines are used. False when no strain image was made; the
// picture is then all 255 where the frame has no usable reference or component.
bool generate_elastogram(int samples, int vectors, const std::int16_t* rf, int rows_out, std::uint16_t* picture,
                         int display_top, float samples_per_row, int sample_offset, int window_vector,
                         int window_sample, int full_vectors, int full_height, int angle_index, int reserved,
                         float* strain_out, float* quality_out, float* snr_out);

// Whether the last call made no strain image because its frame is compressed too much
// against its reference for the tracking to follow (the status line then says so).
bool last_frame_beyond_tracking();
// Why, then: the frame's compression against the reach ("about 7.1 %, where these windows
// follow up to 5.6 %").
wxString last_frame_refusal();

// The windows of the last call with an estimate, and those masked (strain_noise_mask.h).
strain_masks last_frame_masks();

// The strain signal-to-noise figure of the frame with these RF samples, over the selected
// RF window (or the whole frame), or over a quarter-size window in its centre; 0 when the
// pipeline makes none.
float strain_snr(const std::int16_t* rf, bool centred);

// Releases the pipeline's kept arrays; the next call makes them again.
void free_work_arrays();

}  // namespace elastography
