#pragma once
// The controls of the configuration dialogs that handlers and refresh procedures touch
// later, and the services of other subsystems the dialogs call. One set exists per main
// frame; it is owned by the comment dialog and goes with it.
#include "resources/base_functor.h"

#include <wx/clntdata.h>

#include <array>
#include <functional>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxRadioBox;
class wxDialog;
class wxSizer;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class MainFrame;

struct config_controls : wxClientData {
    ~config_controls() override;

    // The refresh procedure shared by the image-source, RF and strain dialogs.
    pmf_functor<MainFrame>* image_config_proc = nullptr;

    // Comment dialog.
    wxTextCtrl* comment_text = nullptr;
    bool comment_refilling = false;  // the refill's own text events leave the comment alone

    // Image configuration dialog.
    wxChoice* video_card = nullptr;
    wxButton* driver_button = nullptr;
    wxSlider* video_width = nullptr;
    wxSlider* video_height = nullptr;
    wxSlider* video_xoffset = nullptr;
    wxSlider* video_yoffset = nullptr;
    wxButton* auto_crop = nullptr;
    wxSlider* chroma_thresh = nullptr;
    wxSlider* grey_thresh = nullptr;
    wxChoice* rf_probe = nullptr;
    wxChoice* rf_frequency = nullptr;
    wxSlider* rf_focii = nullptr;
    wxStaticText* rf_phrase = nullptr;
    wxSlider* rf_focus = nullptr;

    // Video driver dialog.
    wxChoice* video_port = nullptr;
    wxChoice* video_port_number = nullptr;
    wxChoice* video_standard = nullptr;

    // RF digitiser dialog.
    wxTextCtrl* gage_tx_fire = nullptr;
    wxCheckBox* gage_tx_polarity = nullptr;
    wxCheckBox* gage_50_ohm = nullptr;
    wxCheckBox* gage_trailing_edge = nullptr;
    wxSlider* gage_variation = nullptr;
    wxTextCtrl* gage_frame_sync = nullptr;
    wxCheckBox* gage_frame_polarity = nullptr;
    wxStaticText* gage_timing = nullptr;

    // Telemed dialog: the eleven settings' controls in resource order of telemed_settings,
    // then the five TGC sliders.
    std::array<wxSlider*, 10> telemed_sliders{};
    wxCheckBox* telemed_dynamic = nullptr;
    std::array<wxSlider*, 5> telemed_tgc{};

    // Terason and Sonix dialogs.
    wxChoice* terason_preset = nullptr;
    wxTextCtrl* ultrasonix_ip = nullptr;
    wxCheckBox* ultrasonix_inject = nullptr;
    wxChoice* porta_preset = nullptr;
    wxChoice* texo_tx_type = nullptr;
    wxChoice* texo_rx_type = nullptr;
    wxSlider* texo_focus = nullptr;
    wxSlider* texo_depth = nullptr;
    wxSlider* texo_gain = nullptr;

    // UlaOp dialog.
    wxChoice* ulaop_sequence = nullptr;
    wxStaticText* ulaop_depth_label = nullptr;
    wxSlider* ulaop_depth = nullptr;
    wxStaticText* ulaop_prf_label = nullptr;
    wxSlider* ulaop_prf = nullptr;
    wxSlider* ulaop_tgc_initial = nullptr;
    wxSlider* ulaop_tgc_slope = nullptr;

    // Probe motor dialog; the motion buttons in their row's order.
    wxChoice* flap_port = nullptr;
    wxButton* flap_reset = nullptr;
    wxSlider* flap_range = nullptr;
    wxSlider* flap_steps = nullptr;
    wxStaticText* flap_spacing = nullptr;
    wxSlider* flap_volumes = nullptr;
    wxRadioBox* flap_loop = nullptr;
    wxRadioBox* flap_mode = nullptr;
    std::array<wxButton*, 5> flap_moves{};

    // Position source dialog.
    wxStaticText* pos_detected = nullptr;
    wxButton* pos_report = nullptr;
    wxComboBox* pos_serial_port = nullptr;
    wxChoice* pos_serial_speed = nullptr;
    wxChoice* pos_detect = nullptr;
    wxChoice* pos_probe_tool = nullptr;
    wxChoice* pos_pointer_tool = nullptr;
    // Its manual positions and scales.
    wxChoice* manual_translate = nullptr;
    wxSlider* manual_span = nullptr;
    wxChoice* manual_rotate = nullptr;
    wxSlider* manual_angle = nullptr;
    wxSlider* manual_radius = nullptr;
    wxSlider* manual_width = nullptr;
    wxSlider* manual_height = nullptr;
    wxTextCtrl* manual_in_frame = nullptr;
    wxTextCtrl* manual_out_of_frame = nullptr;

    // RF display dialog.
    wxChoice* rf_display = nullptr;
    wxCheckBox* rf_dual_display = nullptr;
    wxChoice* rf_filter = nullptr;
    wxSlider* rf_log_mult = nullptr;
    wxSlider* rf_log_offset = nullptr;
    wxStaticText* rf_gamma_label = nullptr;
    wxSlider* rf_gamma = nullptr;
    wxSlider* rf_persist = nullptr;
    wxStaticText* rf_scale_label = nullptr;
    wxSlider* rf_scale = nullptr;
    std::array<wxCheckBox*, 15> rf_steering{};

    // DICOM display dialog.
    wxTextCtrl* dicom_air = nullptr;
    wxTextCtrl* dicom_water = nullptr;
    wxSlider* dicom_centre = nullptr;
    wxSlider* dicom_width = nullptr;
    wxSlider* dicom_filter = nullptr;
    wxStaticText* dicom_phantom = nullptr;
    wxStaticText* dicom_equation = nullptr;

    // Advanced RF strain settings dialog.
    wxChoice* strain_algorithm = nullptr;
    wxCheckBox* strain_weighting = nullptr;
    wxCheckBox* strain_log_compress = nullptr;
    wxChoice* strain_envelope_weighting = nullptr;
    wxChoice* strain_phase_weighting = nullptr;
    wxCheckBox* strain_track_from_top = nullptr;
    wxCheckBox* strain_track_from_zero = nullptr;
    wxSlider* strain_dropouts = nullptr;
    wxCheckBox* strain_lateral = nullptr;
    wxCheckBox* strain_elevational = nullptr;
    wxCheckBox* strain_latel_smooth = nullptr;
    wxSlider* strain_subsample = nullptr;
    wxCheckBox* strain_window_2d = nullptr;
    wxCheckBox* strain_window_3d = nullptr;
    wxSlider* strain_half_cycles = nullptr;
    wxCheckBox* strain_diff_2d = nullptr;
    wxCheckBox* strain_diff_3d = nullptr;
    wxSlider* strain_skip_pixels = nullptr;
    wxStaticText* strain_window_summary = nullptr;
    wxCheckBox* strain_gradient_2d = nullptr;
    wxCheckBox* strain_gradient_3d = nullptr;
    wxSlider* strain_diff_offset = nullptr;
    wxChoice* strain_normalise = nullptr;
    wxStaticText* strain_norm_range_text = nullptr;
    wxSlider* strain_norm_range = nullptr;
    wxSlider* strain_norm_scale = nullptr;
    wxChoice* strain_filter = nullptr;
    wxSlider* strain_filter_range = nullptr;
    wxSlider* strain_persistence = nullptr;
    wxChoice* strain_display = nullptr;
    wxChoice* strain_colour_map = nullptr;
    wxCheckBox* strain_colour_invert = nullptr;
    wxSlider* strain_noise = nullptr;
    wxSlider* bscan_opacity = nullptr;
};

// The controls of the frame whose dialogs were built last; null before and after them.
config_controls* current_config_controls();
void set_current_config_controls(config_controls* controls);

// Services of other subsystems, installed by the program (nothing happens without them).
struct config_hooks {
    std::function<void()> rf_auto_crop;
    std::function<void(int mode)> pre_get_vector_timing;
};
config_hooks& installed_config_hooks();
