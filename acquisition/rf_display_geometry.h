// Which part of the RF data the display window needs: the first RF sample and vector and
// how many of each, from the crop, the RF display scale and the probe definition.
#pragma once

#include "strain/probe_definition.h"

struct rf_crop {
    int x = 0;       // crop origin and size in display pixels
    int y = 0;
    int width = 0;
    int height = 0;
};

struct rf_window {
    int sample_offset = 0;
    int samples = 0;
    int vector_offset = 0;
    int vectors = 0;
};

enum class rf_geometry_variant {
    construction,     // when the source is built
    settings_change,  // from the change procedure: even sample bounds without a filter,
                      // vectors per focal zone for compounding probes
};

// Centimetres of depth covered by one RF sample at `sample_rate_mhz` (1540 m/s, two-way).
double rf_sample_depth(double sample_rate_mhz);

// `rf_scale`: display pixel size in cm; `block`: the selected rate block; `focal_zones`:
// RES_RF_FOCII.
rf_window rf_display_geometry(const rf_crop& crop, double rf_scale, const probe_definition& probe,
                              const probe_rate_block& block, int focal_zones, rf_geometry_variant variant);
