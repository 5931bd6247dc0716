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
