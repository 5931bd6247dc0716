// The transmit-fire signal of the RF digitiser: edges of its pulses and the receive-window
// lengths measured from them. Samples are indexed from the first sample of a transfer.
#pragma once

#include <cstdint>
#include <vector>

struct transmit_fire_signal {
    const std::int16_t* samples = nullptr;
    std::int64_t count = 0;
    int threshold = 0;       // sample units, positive
    bool positive = true;    // pulses rise above +threshold (else fall below -threshold)

    // A leading edge at i: sample i is the first inside a pulse (needs 1 <= i < count).
    bool leading_edge(std::int64_t i) const;
    // A trailing edge at i: sample i is the first after a pulse.
    bool trailing_edge(std::int64_t i) const;
    // The first leading (trailing) edge at or after `from` and below `end`; -1 when none.
    std::int64_t next_leading_edge(std::int64_t from, std::int64_t end) const;
    std::int64_t next_trailing_edge(std::int64_t from, std::int64_t end) const;
    // The last trailing edge at or below `from`, searching down to sample 1; -1 when none.
    std::int64_t previous_trailing_edge(std::int64_t from) const;
};

// The typical receive-window length of a set of pulse widths (0 = no width): the mean of
// the widths after dropping, one at a time, the width farthest from the mean while it lies
// more than 1 sample away. 0 when there are no widths.
int typical_pulse_width(std::vector<int> widths);

// The smallest difference between consecutive entries of starts[0 .. count]; 0 when
// there are fewer than two entries.
int smallest_spacing(const std::vector<int>& starts, std::size_t count);
