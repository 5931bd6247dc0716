#pragma once
// The Terason RF frame receiver, reading the shared-memory stream "TTRFSample".
#include <cstdint>

#include "acquisition/ole_util.h"

class sa_ttrfreceiver : public ole_util {
public:
    const com::guid* GetClsid() const override;

    bool open_stream(const char16_t* name);
    bool close_stream();
    std::int32_t wait_frame(std::int32_t milliseconds);
    bool release_frame();
    std::int16_t vector_count();
    std::int16_t zone_count();
    bool zone_parameters(std::int16_t zone, std::int16_t* first, std::int16_t* samples, double* spacing,
                         double* fourth, double* focal_depth);
    // The samples of one vector of the held frame; `samples` receives their count.
    std::int32_t vector_address(std::int16_t a, std::int16_t b, std::int16_t* samples);
};
