#pragma once
// The rules of the configuration dialogs that need no window: slider ranges and positions
// kept sane whatever the resources hold, the video input list, the level and address texts,
// and the texts the dialogs show for resource values.
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

// An inclusive slider range whose minimum never exceeds its maximum.
struct slider_range {
    int min = 0;
    int max = 0;
    // The nearest position of the range to `value`.
    int position_of(double value) const;
};

// A value held in a long resource, brought into the int range of a toolkit control.
int clamp_to_int(std::int64_t value);
// A floating-point value truncated towards zero into the int range; NaN gives 0.
int truncate_to_int(double value);

// Image width or height slider: 10 up to the source's full extent.
slider_range size_slider_range(std::int64_t full_extent);
// Horizontal or vertical offset slider: 0 up to the full extent less 10.
slider_range offset_slider_range(std::int64_t full_extent);
// A size or offset slider while frames are held: locked to 0 (or 10) up to its own value.
slider_range locked_slider_range(int min, std::int64_t value);

// The crop room left along one axis: the full extent less the other part (offset or size).
// A wanted value beyond it is refused with the slider shown at the room (never below 0).
struct crop_step {
    bool accepted = false;
    int shown = 0;
};
crop_step check_crop_step(std::int64_t wanted, std::int64_t full_extent, std::int64_t other_part);

// The video input kinds of a mask, in list order, and which of them becomes the chosen one.
inline constexpr int video_port_codes[] = {1, 2, 4, 8};
struct video_port_items {
    std::vector<int> codes;       // empty when the mask offers no input kind
    std::optional<int> new_port;  // set when the chosen kind must change to this code
    bool inputs_enabled = false;  // the source type and input number choices
};
// Keeps the current kind when the mask offers it, otherwise chooses the first offered kind.
video_port_items video_port_items_for(std::int64_t mask, std::int64_t current_port);

// A trigger level typed by the user: a finite number at the start of the text (characters
// after it are ignored, as in "1.5 V"); nothing for a text without one, or for nan and inf.
std::optional<double> parse_level(const wxString& text);

// A network address of four dot-separated whole numbers from 0 to 255.
bool is_valid_sonix_address(const wxString& text);

// "(Dual, auto B)", "(Single, valid A)" or "(Dual, valid B)" for the RF vector timing state;
// an unknown state reads as not measured.
wxString gage_timing_label(std::int64_t timing);

// The item of a sampling-rate block in the frequency choice.
wxString rate_block_label(double sample_rate_mhz, bool external_clock);

// The comment lines of a comment field's text. The line break after the last line (every
// refill writes one) ends that line and starts no empty one, so an edit-save cycle never adds
// an empty line; an empty text gives no line at all.
std::vector<wxString> comment_lines_of(const wxString& text);
// The text a comment field shows for comment lines: each line followed by a line break.
wxString comment_text_of(const std::vector<wxString>& lines);

// Index of the first item equal to `text` ignoring case, or -1.
int find_item_ignoring_case(const std::vector<wxString>& items, const wxString& text);

// --- Probe motor ---------------------------------------------------------------------------
// The mean spacing of a sweep's neighbouring frames at half the image depth.
struct frame_spacing {
    double mm = 0;
    double degrees = 0;
};
// Only the serial motor (type 1) steps by range / (steps − 1); fewer than two steps, or
// values that give no finite chord, give 0.
frame_spacing mean_frame_spacing(std::int64_t flap_type, std::int64_t range, std::int64_t steps, std::int64_t image_height,
                                 double rf_scale, double motor_radius);
// "Mean frame spacing is 0.103 mm, 0.204 degrees".
wxString frame_spacing_label(const frame_spacing& spacing);
// The Range slider: 1 up to the motor's field of view; without a field of view 1 … 29.
slider_range flap_range_limits(double field_of_view);
// The Steps slider: 10 … 200 for the serial motor; odd values 11 … 199 for other motors.
slider_range flap_steps_limits(std::int64_t flap_type);
// The step count stored for a slider value: odd (one less) for motors other than type 1.
std::int64_t stored_flap_steps(std::int64_t flap_type, std::int64_t value);

// --- Position source and manual positions ---------------------------------------------------
// "Fastrak sensor detected" and the like for a found sensor; nothing for a value outside the list.
std::optional<wxString> detected_sensor_text(std::int64_t position_source);
// The image width or height slider of manual scales, in mm: extent × scale × 10 rounded, within
// `range`; a scale that is not finite shows the range's minimum.
int manual_size_position(std::int64_t extent_pixels, double scale_cm_per_pixel, slider_range range);
// The manual settings apply to data with frames whose positions are not tracked.
bool manual_positions_editable(std::int64_t frames, bool manual, bool positions_recorded);
// The "Out-of-frame:" text of a span spread over the frames; nothing below two frames.
std::optional<wxString> out_of_frame_text(std::int64_t span_mm, std::int64_t frames);
// The in-frame scale typed in mm per pixel, as cm per pixel: a finite number other than 0, sign dropped.
std::optional<double> in_frame_scale_cm(const wxString& text);

// --- DICOM display ---------------------------------------------------------------------------
// The raw-to-HU line HU = raw × slope + intercept.
struct hu_line {
    double slope = 1;
    double intercept = 0;
};
// The line through raw air at −1000 HU and raw water at 0 HU; nothing unless water > air.
std::optional<hu_line> hu_line_from_air_water(double air, double water);
// The raw value mapping to `hu` as the box shows it ("%.0lf"); empty for a slope of 0 or values
// that give no finite raw value.
wxString raw_value_text(double hu, double slope, double intercept);
// A whole text reading as a finite number.
std::optional<double> parse_finite_number(const wxString& text);
// "No phantom detected." and "BMD = (HU -12.000) / 1.000".
wxString bmd_phantom_text(const wxString& phantom);
wxString bmd_equation_text(double offset, double scale);

// --- RF display ----------------------------------------------------------------------------
// The display scale slider (1 … 500) of a pixel size in cm per pixel: tenths of a micrometre,
// the nearest with halves upwards; 0, negative or NaN sizes show 1.
int rf_scale_position(double scale_cm);
// " 0.1000": the pixel size as the dialog shows it, in mm per pixel.
wxString rf_scale_text(double scale_cm);
// The filter list: the probe's filters in order, then "compounding" when the probe's
// compounding set starts at one of them.
std::vector<wxString> rf_filter_items(const std::vector<wxString>& filter_names, std::int64_t compounding_filter);
// A steering-angle box is enabled on a steered probe for the acquired angles, `focus` up to
// `focus` + `focii` − 1.
bool steering_box_enabled(int box, bool steered, std::int64_t focus, std::int64_t focii);

// --- UlaOp ----------------------------------------------------------------------------------
// "Acquisition samples, depth is 15.77 mm": sound covers 1.54 mm per µs there and back; a
// sample rate that is not positive and finite shows 0.
wxString ulaop_depth_label(std::int64_t samples, double sample_rate_mhz);
// The PRF slider counts hundreds of hertz, the nearest with halves upwards.
int ulaop_prf_position(std::int64_t prf_hz);
wxString ulaop_prf_label(std::int64_t prf_hz);
