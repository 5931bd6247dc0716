#pragma once
// The image's pixel scales from two marked lines of known length, when the image source cannot
// report them: each line's pixel extents, scaled, must give its length.
#include "resources/resource_value_types.h"

enum class scale_lines_outcome { solved, unset_end, coincident_ends, not_orthogonal, lengths_do_not_fit };

struct scale_lines_result {
    scale_lines_outcome outcome = scale_lines_outcome::unset_end;
    double x_scale = 0.0;  // cm per pixel
    double y_scale = 0.0;
};

// Lengths in centimetres. The lines must be more than 60 degrees apart once both are folded
// into the first quadrant.
scale_lines_result scales_from_lines(const scale_point_pos_t& first, const scale_point_pos_t& second,
                                     double first_length, double second_length);

// The message of a refusal, as the Probe calib page shows it.
const char* scale_lines_message(scale_lines_outcome outcome);
