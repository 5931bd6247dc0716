/*
 * Turns stored numbers and typed text into slider ranges, slider positions, labels and checked
 * values for the dialogs. Each function works from its arguments alone and keeps no state, so
 * calls may come in any order. Range builders return a slider_range, and position_of then brings a
 * stored value inside it. Input that gives no usable result comes back as an empty optional, an
 * empty string, a default struct or the low end of a range, and callers test for that.
 */
#include "config/config_rules.h"

#include "resources/resource_text.h"
#include "resources/saturated_int.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

int slider_range::position_of(double value) const
{
    // NaN has to go first: its comparisons are all false, so std::clamp would hand it back, and
    // casting it to int is undefined.
    if (std::isnan(value))
        return min;
    // Clamping in double before the cast keeps the cast within int. The fraction is dropped, so in
    // a range of 1 to 500 a value of 2.9 gives 2 and 1e12 gives 500.
    return static_cast<int>(std::clamp(value, static_cast<double>(min), static_cast<double>(max)));
}

int clamp_to_int(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

int truncate_to_int(double value)
{
    return saturated_int32(value);
}

slider_range size_slider_range(std::int64_t full_extent)
{
    // The lower end wins over a small source: an extent of 4 gives 10 to 10, which keeps min from
    // exceeding max.
    return {10, std::max(10, clamp_to_int(full_extent))};
}

slider_range offset_slider_range(std::int64_t full_extent)
{
    // An extent of 640 gives 0 to 630; an extent of 8 would give -2 and is raised to 0.
    return {0, std::max(0, clamp_to_int(full_extent - 10))};
}

slider_range locked_slider_range(int min, std::int64_t value)
{
    return {min, std::max(min, clamp_to_int(value))};
}

crop_step check_crop_step(std::int64_t wanted, std::int64_t full_extent, std::int64_t other_part)
{
    // With an extent of 640 and another part of 200 the room is 440: a wanted 440 is accepted, 441
    // is refused and 440 shown. If the other part is 700 the room is -60, so the refused slider
    // shows 0.
    const std::int64_t room = full_extent - other_part;
    if (wanted <= room)
        return {true, clamp_to_int(wanted)};
    return {false, std::max(0, clamp_to_int(room))};
}

video_port_items video_port_items_for(std::int64_t mask, std::int64_t current_port)
{
    video_port_items items;
    // For a mask of 6, a current port of 4 is kept and new_port stays empty; a current port of 1
    // is not offered, so new_port becomes 2, the first code found.
    const bool kept = (mask & current_port) != 0;
    for (int code : video_port_codes) {
        if ((mask & code) == 0)
            continue;
        items.codes.push_back(code);
        if (!kept && !items.new_port)
            items.new_port = code;
    }
    items.inputs_enabled = !items.codes.empty();
    return items;
}

std::optional<double> parse_level(const wxString& text)
{
    return parse_leading_double(text);
}

namespace {

// A part of an address: a whole base-10 number from 0 to 255 and nothing else.
bool is_address_byte(const wxString& part)
{
    if (part.empty())
        return false;
    unsigned long value = 0;
    // The explicit base 10 stops a leading zero from selecting octal, so "010" reads as ten.
    if (!part.ToCULong(&value, 10))
        return false;
    // ToCULong accepts a sign and blanks; an address part is digits only.
    for (wxUniChar c : part)
        if (c < '0' || c > '9')
            return false;
    return value <= 255;
}

} // namespace

bool is_valid_sonix_address(const wxString& text)
{
    wxString rest = text;
    // Each round cuts off the part before the next dot, and what remains must be the fourth part.
    // "1.2.3" runs out of dots in the third round; "1.2.3.4.5" leaves "4.5", which the digit check
    // refuses.
    for (int i = 0; i < 3; ++i) {
        const int dot = rest.Find('.');
        if (dot == wxNOT_FOUND || !is_address_byte(rest.Left(static_cast<size_t>(dot))))
            return false;
        rest = rest.Mid(static_cast<size_t>(dot) + 1);
    }
    return is_address_byte(rest);
}

wxString gage_timing_label(std::int64_t timing)
{
    static const char* const labels[] = {"(Dual, auto B)", "(Single, valid A)", "(Dual, valid B)"};
    // Keeps the index inside the three labels whatever value is stored.
    if (timing < 0 || timing > 2)
        timing = 0;
    return labels[timing];
}

wxString rate_block_label(double sample_rate_mhz, bool external_clock)
{
    if (external_clock)
        return wxString::Format("Ext. (%2.2fMHz)", sample_rate_mhz);
    return wxString::Format("%3.2fMHz", sample_rate_mhz);
}

std::vector<wxString> comment_lines_of(const wxString& text)
{
    std::vector<wxString> lines;
    if (text.empty())
        return lines;
    wxString line;
    for (wxUniChar c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Only an unfinished last line is still waiting here. "a\nb" gives two lines, "a\n" gives one,
    // and "\n" gives one empty line.
    if (!text.EndsWith("\n"))
        lines.push_back(line);
    return lines;
}

wxString comment_text_of(const std::vector<wxString>& lines)
{
    wxString text;
    // comment_lines_of undoes this exactly as long as no line itself holds a line break; an empty
    // list gives an empty text and comes back as an empty list.
    for (const wxString& line : lines)
        text << line << '\n';
    return text;
}

int find_item_ignoring_case(const std::vector<wxString>& items, const wxString& text)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].IsSameAs(text, false))
            return static_cast<int>(i);
    return -1;
}

frame_spacing mean_frame_spacing(std::int64_t flap_type, std::int64_t range, std::int64_t steps, std::int64_t image_height,
                                 double rf_scale, double motor_radius)
{
    // One step would make the divisor below zero.
    if (flap_type != 1 || steps < 2)
        return {};
    const float angle = static_cast<float>(range) / static_cast<float>(steps - 1);
    const double radius_cm = static_cast<double>(image_height) * 0.5 * rf_scale + motor_radius;
    // The chord is 2 × radius × sin(angle / 2), and the factor 20 also turns cm into mm. A range
    // of 60 over 61 steps gives 1 degree; at a radius of 3 cm that is 60 × sin(0.5°), about 0.524
    // mm.
    const double chord_mm = radius_cm * 20.0 * std::sin(static_cast<double>(angle) * std::numbers::pi / 180.0 * 0.5);
    if (!std::isfinite(chord_mm) || !std::isfinite(angle))
        return {};
    return {chord_mm, static_cast<double>(angle)};
}

wxString frame_spacing_label(const frame_spacing& spacing)
{
    return wxString::Format("Mean frame spacing is %.3f mm, %.3f degrees", spacing.mm, spacing.degrees);
}

slider_range flap_range_limits(double field_of_view)
{
    constexpr int unknown_field_max = 29;
    // A field below 1 would truncate to a maximum of 0, under the minimum of 1.
    if (!std::isfinite(field_of_view) || field_of_view < 1)
        return {1, unknown_field_max};
    return {1, truncate_to_int(field_of_view)};
}

slider_range flap_steps_limits(std::int64_t flap_type)
{
    return flap_type == 1 ? slider_range{10, 200} : slider_range{11, 199};
}

std::int64_t stored_flap_steps(std::int64_t flap_type, std::int64_t value)
{
    // For a motor of type 2, 100 is stored as 99 and 99 stays. The lowest even slider value, 12,
    // becomes 11 and so stays within flap_steps_limits.
    return flap_type != 1 && value % 2 == 0 ? value - 1 : value;
}

std::optional<wxString> detected_sensor_text(std::int64_t position_source)
{
    // A returned text does not by itself mean that a sensor was found, since 0 has a text too; 5
    // falls to the default.
    switch (position_source) {
    case 0: return wxString("No position source available");
    case 1: return wxString("Fastrak sensor detected");
    case 2: return wxString("Bird or Star sensor detected");
    case 3: return wxString("Polaris sensor detected");
    case 4: return wxString("Liberty/Patriot sensor detected");
    case 6: return wxString("Optitrack sensor detected");
    default: return std::nullopt;
    }
}

int manual_size_position(std::int64_t extent_pixels, double scale_cm_per_pixel, slider_range range)
{
    // The scale is in cm, hence the 10; adding 0.5 before the floor rounds to the nearest mm. 333
    // pixels at 0.02 cm are 66.6 mm and show as 67.
    const double mm = static_cast<double>(extent_pixels) * scale_cm_per_pixel * 10 + 0.5;
    // Infinity is replaced here because position_of would clamp it to the maximum.
    return range.position_of(std::isfinite(mm) ? std::floor(mm) : static_cast<double>(range.min));
}

bool manual_positions_editable(std::int64_t frames, bool manual, bool positions_recorded)
{
    return frames >= 1 && (manual || !positions_recorded);
}

std::optional<wxString> out_of_frame_text(std::int64_t span_mm, std::int64_t frames)
{
    if (frames < 2)
        return std::nullopt;
    // Frames are separated by one gap fewer than their number: 30 mm over 4 frames gives
    // "10.0000".
    return wxString::Format("%.4lf", static_cast<double>(span_mm) / static_cast<double>(frames - 1));
}

std::optional<double> in_frame_scale_cm(const wxString& text)
{
    const std::optional<double> mm = parse_level(text);
    if (!mm || *mm == 0)
        return std::nullopt;
    return std::abs(*mm / 10);
}

std::optional<hu_line> hu_line_from_air_water(double air, double water)
{
    if (!std::isfinite(air) || !std::isfinite(water) || !(water - air > 0))
        return std::nullopt;
    // Solves the line through both points: air 24 and water 1024 give slope 1 and intercept -1024,
    // so 24 maps to -1000 and 1024 to 0.
    const hu_line line{1000 / (water - air), water * 1000 / (air - water)};
    // A very small difference between water and air can still overflow the division.
    if (!std::isfinite(line.slope) || !std::isfinite(line.intercept))
        return std::nullopt;
    return line;
}

wxString raw_value_text(double hu, double slope, double intercept)
{
    if (slope == 0 || !std::isfinite(slope))
        return {};
    const double raw = (hu - intercept) / slope;
    if (!std::isfinite(raw))
        return {};
    return wxString::Format("%.0lf", raw);
}

std::optional<double> parse_finite_number(const wxString& text)
{
    double value = 0;
    // ToCDouble must consume the whole text, so "24 HU" fails here although parse_level would take
    // its number. It also accepts "nan" and "inf", which the second test refuses.
    if (!text.Strip(wxString::both).ToCDouble(&value) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

wxString bmd_phantom_text(const wxString& phantom) { return phantom + " phantom detected."; }

wxString bmd_equation_text(double offset, double scale)
{
    // Adding 0 turns a negated zero offset into +0.000.
    return wxString::Format("BMD = (HU %+.3lf) / %.3lf", -offset + 0.0, scale);
}

int rf_scale_position(double scale_cm)
{
    constexpr slider_range range{1, 500};
    return range.position_of(std::trunc(scale_cm / 0.0001 + 0.5));
}

wxString rf_scale_text(double scale_cm) { return wxString::Format(" %6.4lf", scale_cm * 10); }

std::vector<wxString> rf_filter_items(const std::vector<wxString>& filter_names, std::int64_t compounding_filter)
{
    std::vector<wxString> items = filter_names;
    // The index must name an existing filter: with three filters 2 adds the item, while 3 and -1
    // do not. The size is cast to signed so that a negative index is not compared as a huge
    // unsigned one.
    if (compounding_filter >= 0 && compounding_filter < static_cast<std::int64_t>(filter_names.size()))
        items.emplace_back("compounding");
    return items;
}

// With focus 2 and focii 3, boxes 2, 3 and 4 are enabled. The test focii > 0 must stay ahead of
// the subtraction, which it keeps from overflowing.
bool steering_box_enabled(int box, bool steered, std::int64_t focus, std::int64_t focii)
{
    // box < focus + focii, arranged so that no stored value can overflow it.
    return steered && focii > 0 && focus <= box && std::int64_t{box} - focii < focus;
}

wxString ulaop_depth_label(std::int64_t samples, double sample_rate_mhz)
{
    // The rate is tested before it divides, so a rate of zero shows 0.00 mm rather than infinity.
    const double depth_mm = sample_rate_mhz > 0 && std::isfinite(sample_rate_mhz)
                                ? static_cast<double>(samples) * 1.54e6 / (sample_rate_mhz * 1e6)
                                : 0;
    return wxString::Format("Acquisition samples, depth is %.2f mm", depth_mm);
}

// The slider moves in steps of 100 Hz: 1249 gives 12 and 1250 gives 13.
int ulaop_prf_position(std::int64_t prf_hz) { return clamp_to_int((prf_hz + 50) / 100); }

wxString ulaop_prf_label(std::int64_t prf_hz)
{
    return wxString::Format("Pulse repetition frequency, %.1f kHz", static_cast<double>(prf_hz) / 1000);
}
