#pragma once
// The Terason scanner application's automation server: attaches to the running scanner,
// controls imaging and opens the shared-memory streams of image and RF frames. Every
// method is one late-bound call; a failed call returns false, 0 or an empty text.
#include <cstdint>

#include <wx/string.h>

#include "acquisition/ole_util.h"

class sa_ttautomate : public ole_util {
public:
    const com::guid* GetClsid() const override;

    bool attach();
    bool detach();
    bool is_attached();
    bool load_preset(const char16_t* name);
    bool start_live_imaging();
    bool dispid_23(const char16_t* text);
    bool dispid_24(std::int16_t value);
    wxString server_version();
    bool dispid_28(std::int16_t value);
    std::int16_t dispid_31(std::int32_t a, std::int32_t b);
    bool open_image_stream(const char16_t* name, std::int16_t a, std::int32_t size, const char16_t* kind, std::int16_t b);
    bool close_image_stream();
    bool start_image_stream();
    bool stop_image_stream();
    std::int16_t image_stream_state();
    bool dispid_38(std::int16_t a, std::int16_t b, std::int16_t c);
    std::int32_t dispid_49();
    wxString current_preset();
    bool set_imaging_mode(std::int16_t mode);
    std::int16_t imaging_mode();
    std::int16_t probe_index();
    wxString probe_name(std::int16_t index, std::int16_t* ignored);
    std::int16_t scan_line_count();
    bool scan_point_position(double line, double depth, double* x, double* y);
    bool set_rf_sampling_index(std::int16_t index);
    std::int16_t rf_sampling_index();
    bool dispid_142(std::int16_t value);
    bool open_rf_stream(const char16_t* name, std::int16_t a, const char16_t* kind, std::int16_t b);
    bool close_rf_stream();
    bool start_rf_stream();
    bool stop_rf_stream();
    std::int16_t rf_stream_state();
    bool dispid_179();
};
