#pragma once
// The methods shared by the two Terason image frame receivers, which read the frames the
// scanner writes into the shared-memory stream "TTSample". A held frame (after a wait that
// returned 0) stays valid until release_frame.
#include <cstdint>

#include "acquisition/ole_util.h"

class tt_image_receiver : public ole_util {
public:
    bool open_stream(const char16_t* name);
    bool close_stream();
    std::int32_t wait_frame(std::int32_t milliseconds);
    bool release_frame();
    std::int32_t dispid_5();
    // The held frame's pixels, rows from the bottom row up; 0 when there is none.
    std::int32_t frame_address();
    std::int16_t image_width();
    std::int16_t image_height();
    double spacing_x();
    double spacing_y();
    double origin_x();
    double origin_y();
};

class sa_ttframereceiver : public tt_image_receiver {
public:
    const com::guid* GetClsid() const override;
};

class sa_ttframereceiver2 : public tt_image_receiver {
public:
    const com::guid* GetClsid() const override;
};
