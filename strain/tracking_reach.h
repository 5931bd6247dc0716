// Whether the tracking could follow one frame (or volume) against its reference. The phase
// estimators converge only within half a carrier period of their start. The seed row starts
// from a fixed range of displacements, which a compression can carry the seed row beyond; every
// other window starts from a neighbour one window row nearer the seed, which the compression
// has moved by strain x the row spacing, and its own samples add strain x L on either side of
// its centre, so once omega x strain x (row spacing + L) passes pi its phase differences wrap.
// Beyond either limit the displacement slips by whole periods and the strain comes out plainly
// wrong, often with the weights of a good one. Frames that no longer correlate take the weight
// from most windows.
#pragma once

#include "strain/displacement_tracker.h"
#include "strain/window_estimator.h"

#include <wx/string.h>

#include <cmath>
#include <cstdint>
#include <optional>

struct tracking_reach {
    std::int64_t measured = 0;  // windows with data (weight above 0)
    std::int64_t weighted = 0;  // of those, windows whose quality earned a weight above the floor
    // The frame's compression: from its envelopes, or where they match too poorly, the median
    // between vertically neighbouring weighted windows, which reads low once phases slipped.
    double strain = 0;
    bool from_envelopes = false;
    double limit = 0;           // the compression beyond which the windows lose the phase
    // Windows of a followed frame that lost their weight for lying whole periods off their
    // column, where the tissue strains beyond `limit`, as a softer inclusion may.
    std::int64_t slipped = 0;

    // Most measured windows lost their weight: the strain measured is no guide then.
    bool collapsed() const { return 2 * weighted < measured; }
    double share() const { return measured > 0 ? static_cast<double>(weighted) / static_cast<double>(measured) : 1; }
    bool followed() const { return !collapsed() && std::abs(strain) < limit; }
    // Why the frame was not followed, for the user: its compression against the reach where
    // known, and the windows that kept their quality when most did not.
    wxString why() const;
};

// A tracked window grid: rows fastest, then columns (and planes); `location_values` floats
// per window, the first its display row.
struct tracked_grid {
    const float* displacement;  // sub-sampled samples
    const float* weight;        // from `qualities_to_weights` with `floor`
    const float* location;
    int location_values;
    int rows;
    std::int64_t columns;  // columns x planes
    double floor;
};

// `compression` is the envelopes' measure (envelope_compression.h) when they gave one.
tracking_reach tracking_reach_of(const tracked_grid& grid, const window_geometry& g,
                                 const displacement_tracker& tracker, std::optional<double> compression);

// The compression (as strain in the compressed frame) beyond which the windows of this
// geometry, each started from its neighbour's displacement, no longer converge to their own.
double neighbour_reach_strain(const window_geometry& g);
