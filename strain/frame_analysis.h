// One RF frame made ready for tracking (complex filtering at the sub-sampled rate, removal of
// the carrier, envelope and phase), and the tracking of one frame against another.
#pragma once

#include "strain/displacement_tracker.h"
#include "strain/elastogram_geometry.h"
#include "strain/tracking_reach.h"
#include "strain/window_estimator.h"

#include <cstdint>
#include <vector>

struct analysed_frame {
    std::vector<float> complex, envelope, phase;
    bool echoes = true;  // false: every RF sample alike, nothing to track
    frame_signal signal() const { return {complex.data(), envelope.data(), phase.data()}; }
};

struct demodulation {
    bool needed = false;
    std::vector<float> sine, cosine;
};

demodulation demodulation_for(const elastogram_geometry& g);

// Whether `count` RF samples vary at all: a frame dropped while recording comes through
// blank, one from a saturated receiver at a single value; neither holds echoes to track.
bool holds_echoes(const std::int16_t* rf, std::size_t count);

// Whether the frame handed to the pipeline at `rf` (its first line, before any steering
// angle's offset) holds echoes over the lines the settings say it has.
bool frame_holds_echoes(const std::int16_t* rf, const elastogram_geometry& g, const strain_settings& s);

// `lines` points at the frame's first line to use (a steering angle's lines in compound
// data). False, with a warning from the filter, when the probe gives no way to filter it.
bool analyse_rf_frame(const std::int16_t* lines, const elastogram_geometry& g, const strain_settings& s,
                      const demodulation& tables, std::vector<std::int16_t>& filtered, analysed_frame& out);

// Tracks the current frame against the reference over the window grid: the coarse lateral
// estimate first when the settings ask for it, then window by window; qualities end as weights.
// Says whether the tracking could follow the current frame.
tracking_reach track_frame_pair(const elastogram_geometry& g, const strain_settings& s, const analysed_frame& current,
                                const analysed_frame& reference, const tracking_images& images);
