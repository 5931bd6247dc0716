// The RF probe definition: what RF processing reads from the probe definition files
// (probe*.cfg) about the selected probe and its sampling-rate blocks. Image acquisition
// reads and adjusts it too, so it is plain data in its own small library; reading the
// files belongs to RF processing, which installs the reload at start-up.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

// One sampling-rate section of a definition, indexed by RES_RF_FREQ.
struct probe_rate_block {
    bool valid = true;             // false when the file left the block unusable
    double sample_rate = 0;        // MHz: 50, 100, 200 or the external clock's rate
    bool external_clock = false;
    double centre_freq = 0;        // 0 when the block does not give its own
    double baseband_freq = 0;
    double bandwidth = 0;
    int start_offset = 0;          // samples
    std::vector<int> segment_offsets;  // samples, per segment
    int filter_length = 0;         // samples; 0 when the block has no filter
    int filter_half = 0;           // samples
    // Complex band-pass filter pairs (fixed point, 16 fraction bits), filter_length taps each.
    struct filter_pair {
        std::vector<int> real, imaginary;
    };
    std::vector<filter_pair> filter_pairs;
    std::uint16_t scanner_rate_index = 0;
};

struct probe_definition {
    wxString name;                 // empty when no definition is selected
    double radius = 0;             // 0 for a linear probe
    double start_angle = 0;        // degrees
    int vectors = 0;
    int segments = 1;              // transmit segments: steering angles or focal zones
    std::vector<double> steering_angles;  // radians; empty except for compounding probes
    double vector_scale = 0.01;    // vector spacing as read
    double effective_vector_scale = 0.01;  // spacing per acquired vector
    int filters = 0;
    std::vector<wxString> filter_names;
    int compounding_filter = 0;    // first filter of the compounding set
    double centre_freq = 0;
    double baseband_freq = 0;
    double bandwidth = 0;
    double motor_radius = 0;         // cm; 0 when the probe has no motor
    double motor_field_of_view = 0;  // degrees; 0 when the definition gives none
    int motor_steps = 0;
    bool has_motor = false;
    // Acquisition sequences of the research scanner, kept as read.
    struct sequence_block {
        bool single = false;
        int value = 0, a = 0, b = 0;
        bool flag = false;
    };
    struct sequence {
        wxString name;
        std::vector<wxString> items;
        std::vector<sequence_block> blocks;
    };
    std::vector<sequence> sequences;
    std::vector<probe_rate_block> rate_blocks;

    bool has_steering_angles() const { return !steering_angles.empty(); }
    // The selected rate block, or nullptr when `index` selects none.
    const probe_rate_block* rate_block(int index) const;
};

// The definition with no file loaded: one vector, one segment, no sampling-rate block.
probe_definition cleared_probe_definition();

// The loaded definition of the current probe.
extern probe_definition rf_probe;

// Reloads the definition files and selects the current probe (by RES_RF_PROBE_NAME, else
// RES_RF_PROBE). Without an installed reader the loaded definition stays as it is.
void read_probe_data();
// Installing an empty function removes the reader.
void install_probe_reader(std::function<void()> reader);

// One probe definition found on disk: its probe name and numeric code.
struct probe_list_entry {
    wxString name;
    long code = 0;
    wxString path;
};
// The definitions found by the last list_probe_files, names in alphabetical order.
extern std::vector<probe_list_entry> rf_probe_list;
// Rebuilds rf_probe_list from the definition files. Without an installed lister the list
// stays as it is.
void list_probe_files();
void install_probe_lister(std::function<void()> lister);
// The index of the entry named `name`, else of the first with code `code`; -1 when none.
int find_probe(const std::vector<probe_list_entry>& list, const wxString& name, long code);
