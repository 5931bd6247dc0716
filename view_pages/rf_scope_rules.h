#pragma once
// The RF Oscilloscope page's rules: when RF data can be shown, how many vectors one steering
// angle has, the sliders' ranges and the clamping that keeps the drawn window inside the lines.
// Nothing here divides by a count that is not positive or gives a slider an inverted range.

// What the viability depends on.
struct rf_scope_facts {
    long frequency_index = 0;            // RES_RF_FREQ
    int frequency_entries = 0;           // entries of the probe definition
    bool frequency_entry_defined = false;  // the indexed entry, when inside
    bool live = false;                   // RES_TOGGLE_LIVE
    int source_type = -1;                // type of the selected image source; -1 outside the list
    bool rf_frames = false;              // RES_BUF_RF
    long frames = 0;                     // RES_BUF_FRAMES
};
bool rf_scope_viable(const rf_scope_facts& facts);
// The image-source types whose RF lines the oscilloscope reads.
bool scope_reads_source_type(int type);

// Vectors of one steering angle: RES_RF_VECTORS / RES_RF_FOCII for a steered probe, else all;
// at least 1.
long rf_vectors_per_angle(long vectors, long angles, bool steered);

struct slider_range {
    int min;
    int max;
};
// 1 .. angles, at least 1 .. 1.
slider_range rf_angle_range(long angles);
int rf_angle_start(long angles);  // (F + 1) / 2, at least 1
// Vector count 1 .. n and start vector 0 .. n - 1 for n vectors per angle.
slider_range rf_vector_count_range(long per_angle);
slider_range rf_start_vector_range(long per_angle);
// Sample count 2 .. S and start sample 0 .. S - 1; a line shorter than two samples still gives
// ranges that are not inverted.
slider_range rf_sample_count_range(long samples);
slider_range rf_start_sample_range(long samples);

// A start or a count moved to `value` with the other held at `other`, inside `total`: the
// window start + count never exceeds the total, and the value stays inside its slider's range.
long clamped_rf_window_value(long value, long other, long total, slider_range range);
