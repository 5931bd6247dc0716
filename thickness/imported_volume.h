#pragma once
// What a thickness measurement needs of the import state, which sits above the thickness
// subsystem: the program installs the query (program_wiring.cpp); without one no volume counts
// as loaded.
#include <cstdint>
#include <functional>

struct imported_volume_facts {
    bool data_loaded = false;
    double slice_thickness_cm = 0.0;
    std::uint16_t padding_value = 0;  // raw sample value of padded background
};

using imported_volume_query = std::function<imported_volume_facts()>;

void install_imported_volume_query(imported_volume_query query);
imported_volume_facts imported_volume();
