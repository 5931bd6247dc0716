#pragma once
// The panorama of a recording slid within its own image plane: every frame of the frame
// buffer chained into one wide image, kept up to date while data, positions, calibration or
// corrections change (frame by frame while recording), judged panoramic or not, and saved as
// a picture. The Panorama and Pressure view pages create one and publish it in RES_PANORAMA.
// GUI thread only.
#include "files/frame_pictures.h"
#include "reslice/panorama_layout.h"
#include "reslice/reslice_services.h"
#include "resources/base_functor.h"
#include "resources/image_handle.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class panorama_internals {
public:
    // `keep_size`: a rebuild never makes the image smaller than the previous one.
    explicit panorama_internals(bool keep_size);
    ~panorama_internals();
    panorama_internals(const panorama_internals&) = delete;
    panorama_internals& operator=(const panorama_internals&) = delete;

    void release_buffers();
    const std::uint8_t* image() const;  // null unless built
    void get_size(int& width, int& height) const;
    // False when frame k was not part of the last build.
    bool frame_corners(int k, std::array<point3, 4>& corners) const;
    bool is_panoramic() const { return panoramic_; }
    void set_use_correction(bool flag);
    // Mean depth direction down, first frame upright, last frame upright, and round again.
    void toggle_alignment();
    int alignment() const { return alignment_; }
    // Saves the image in the colour map's colours; false, with a message, when nothing was written.
    bool panorama_file_name_chosen(const wxString& name, picture_type type) const;
    void settings_changed();

    void build_panorama();
    bool following_live() const { return following_live_; }
    bool built() const { return built_; }
    // Builds started, for tests of the change procedure.
    long builds_started() const { return builds_started_; }

private:
    std::vector<std::optional<frame_pixel_transforms>> frame_transforms(int frames) const;
    // The display image of frame i, converted first when it holds RF samples; null to skip it.
    const std::uint8_t* source_image(int i, image_handle& held, std::vector<std::uint8_t>& corrected);
    void rebuild_and_raise();

    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::vector<panorama_frame> frame_records_;
    std::vector<std::uint8_t> pixels_;
    bool built_ = false;
    std::unique_ptr<pmf_functor<panorama_internals>> change_procedure_;
    bool use_correction_ = false;
    int alignment_ = 0;
    bool panoramic_ = false;
    bool keep_size_ = false;
    bool following_live_ = false;
    long builds_started_ = 0;
    // RF conversion during one build.
    std::unique_ptr<build_progress> conversion_progress_;
    bool conversion_cancelled_ = false;
};
