// The strain signal-to-noise figure of one RF frame, over the selected RF window, the whole
// frame, or a quarter-size window in the centre of either.
#include "strain/elastography.h"

#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "strain/strain_scan_conversion.h"

#include <algorithm>

namespace elastography {

namespace {

// Adding a half before the cast rounds halves upwards for values from 0 on: 127 vectors x 0.25 =
// 31.75 gives 32.
int rounded(double value)
{
    return static_cast<int>(value + 0.5);
}

struct rf_window {
    int first_vector = 0, first_sample = 0, vectors = 0, samples = 0;
};

}  // namespace

float strain_snr(const std::int16_t* rf, bool centred)
{
    const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read()));
    // Without a frame, or a rate block for the current frequency, there is nothing to measure and
    // the figure is 0.
    if (!rf || !block)
        return 0;
    const float spp = static_cast<float>(block->sample_rate * 2'000'000 * res->rf_scale->read() / 154000);
    const int rf_vectors = static_cast<int>(res->rf_vectors->read());
    const int rf_samples = static_cast<int>(res->rf_samples->read());
    const int select_vectors = static_cast<int>(res->rf_select_vectors->read());
    const int select_samples = static_cast<int>(res->rf_select_samples->read());
    const int rows = strain_picture_rows(current_strain_scan_geometry(), rf_vectors);
    const int top = static_cast<int>(res->vid_ypos->read());
    const int offset = static_cast<int>(res->rf_sample_offset->read());
    float snr = 0;
    // A selection counts when it is deeper than one picture row and at least one vector wide;
    // anything less is treated as no selection.
    const bool selected = select_samples > spp && select_vectors > 0;
    if (!selected && !centred) {
        generate_elastogram(rf_samples, rf_vectors, rf, rows, nullptr, top, spp, offset, 0, 0, 0, 0, -1, 0, nullptr,
                            nullptr, &snr);
        return snr;
    }
    rf_window w;
    if (!selected) {
        w.vectors = rounded(rf_vectors * 0.25);
        w.samples = rounded(rf_samples * 0.25);
        // A quarter-size window is centred by a margin of 3/8 of the frame, which is 1.5 times its
        // own size: 32 of 127 vectors start at 48.
        w.first_vector = rounded(w.vectors * 1.5);
        w.first_sample = rounded(w.samples * 1.5);
    } else if (centred) {
        // The quarter is taken of the whole frame, not of the selection, and is capped so that the
        // window stays inside a smaller selection.
        w.vectors = std::min(rounded(rf_vectors * 0.25), select_vectors);
        w.samples = std::min(rounded(rf_samples * 0.25), select_samples);
        w.first_vector = (select_vectors - w.vectors) / 2 + static_cast<int>(res->rf_select_vector->read());
        w.first_sample = (select_samples - w.samples) / 2 + static_cast<int>(res->rf_select_sample->read());
    } else {
        w = {static_cast<int>(res->rf_select_vector->read()), static_cast<int>(res->rf_select_sample->read()),
             select_vectors, select_samples};
    }
    // The picture height follows the window's own samples, while the full frame's vectors and rows
    // go in after the window's origin.
    generate_elastogram(w.samples, w.vectors, rf, static_cast<int>(w.samples / spp), nullptr, top, spp, offset,
                        w.first_vector, w.first_sample, rf_vectors, rows, -1, 0, nullptr, nullptr, &snr);
    return snr;
}

}  // namespace elastography
