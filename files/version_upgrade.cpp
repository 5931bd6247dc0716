/*
 * Brings the resources of a file that has just been read up to the running program's version.
 * update_resource_version drives the work: it repairs the RF image scales, compares the stored
 * version text with the program's, then runs the conversions whose version limit covers the file.
 * A converter reads the current values, writes the new ones and returns whether it counts as done.
 * Those answers decide the report, the new version text and the final commit of the pending
 * writes.
 */
#include "files/version_upgrade.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <wx/log.h>

#include "files/dicom_services.h"
#include "files/line_tokens.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"

std::optional<double> version_number(const wxString& version_text)
{
    double number = 0.0;
    if (parse_real_token(version_text, number))
        return number;
    if (!version_text.empty() && parse_real_token(version_text.Left(version_text.length() - 1), number))
        return number;
    return std::nullopt;
}

std::optional<std::int32_t> strain_pixels_to_steps(std::int32_t pixels, std::int32_t skip_pixels, bool at_least_one)
{
    if (skip_pixels <= 0)
        return std::nullopt;
    // Adding 0.5 before the truncating cast rounds halves up for the positive counts the callers
    // pass: 7 pixels at a step of 2 give 3.5, hence 4. One pixel at a step of 4 gives 0.75, hence
    // 0, which at_least_one lifts to 1.
    auto steps = static_cast<std::int32_t>(static_cast<double>(pixels) / skip_pixels + 0.5);
    if (at_least_one && steps == 0)
        steps = 1;
    return steps;
}

namespace {

// True when the value truncates to a 32-bit integer without overflow.
bool fits_in_int32(double value)
{
    // The cast drops the fraction, so values less than one past either limit still convert:
    // 2147483647.9 becomes 2147483647. NaN fails the comparisons and is refused.
    return value > double(std::numeric_limits<std::int32_t>::min()) - 1.0
           && value < double(std::numeric_limits<std::int32_t>::max()) + 1.0;
}

} // namespace

std::optional<std::int32_t> upgraded_thickness_scale(std::int32_t old_scale)
{
    // Widened before multiplying, since the product may leave 32 bits: 214748364 still gives
    // 2147483640, but 214748365 is refused.
    const std::int64_t scale = std::int64_t(old_scale) * 10;
    if (scale < std::numeric_limits<std::int32_t>::min() || scale > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(scale);
}

std::optional<rf_log_compression> upgraded_rf_log_compression(std::int32_t old_multiplier, std::int32_t old_offset)
{
    if (old_multiplier == 0)
        return std::nullopt;
    const auto multiplier = static_cast<std::int32_t>(2550.0 / (std::numbers::ln10 * old_multiplier) + 0.5);
    // The offset follows the already rounded multiplier, not the exact quotient. Old values 10 and
    // 20 give 111.2, cut to 111, then 2220 / 255 + 0.5 = 9.2, cut to 9.
    const std::int64_t product = std::int64_t(multiplier) * old_offset;
    const double offset = static_cast<double>(product) / 255.0 + 0.5;
    if (!fits_in_int32(offset))
        return std::nullopt;
    return rf_log_compression{multiplier, static_cast<std::int32_t>(offset)};
}

namespace {

const wxString program_version(version_string);

void repair_uncalibrated_rf_scales()
{
    const double rf_scale = res->rf_scale->current_value();
    // A repair needs RF data, no calibration date and both image scales different from the RF
    // scale; one matching scale is enough to leave the file alone.
    if (!res->cal_date->current_value().empty() || !res->buf_rf->current_value()
        || rf_scale == res->xscale->current_value() || rf_scale == res->yscale->current_value())
        return;
    res->xscale->write_no_changeprocs(rf_scale);
    res->yscale->write_no_changeprocs(rf_scale);
    base_res_t::make_pending_writes_happen();
    wxLogWarning("This is an RF data file with no valid calibration and incorrect image scales.\n"
                 "These scales have now been corrected - please ensure the file is saved before closing.");
}

bool convert_strain_parameters()
{
    const std::int32_t skip = res->strain_skip_pixels->current_value();
    if (skip <= 0) {
        wxLogWarning("The strain parameters of this file were kept: its RES_STRAIN_SKIP_PIXELS is %d.", skip);
        return false;
    }
    // The test above ensures that the conversion returns a value, so it is dereferenced directly.
    // Zero and negative values stay as they are. A positive offset never drops below one step,
    // whereas a small range may round to 0.
    const std::int32_t offset = res->strain_diff_offset->current_value();
    if (offset > 0)
        res->strain_diff_offset->write_no_changeprocs(*strain_pixels_to_steps(offset, skip, true));
    const std::int32_t range = res->strain_filter_range->current_value();
    if (range > 0)
        res->strain_filter_range->write_no_changeprocs(*strain_pixels_to_steps(range, skip, false));
    return true;
}

bool convert_rf_display_parameters()
{
    const std::int32_t multiplier = res->rf_log_mult->current_value();
    const std::int32_t offset = res->rf_log_offset->current_value();
    // Both old values are read and the new pair is computed before the first write, so a refusal
    // leaves multiplier, offset and gamma as they were.
    const auto upgraded = upgraded_rf_log_compression(multiplier, offset);
    if (!upgraded) {
        if (multiplier == 0)
            wxLogWarning("The RF display parameters of this file were kept: its RES_RF_LOG_MULT is 0.");
        else
            wxLogWarning("The RF display parameters of this file were kept: its RES_RF_LOG_OFFSET %d is out of range.",
                         offset);
        return false;
    }
    res->rf_log_mult->write_no_changeprocs(upgraded->multiplier);
    res->rf_log_offset->write_no_changeprocs(upgraded->offset);
    res->rf_log_gamma->write_no_changeprocs(1.0);
    return true;
}

bool convert_thickness_scale()
{
    const std::int32_t scale = res->thickness_scale_mm->current_value();
    const std::optional<std::int32_t> upgraded = upgraded_thickness_scale(scale);
    if (!upgraded) {
        wxLogWarning("The thickness scale of this file was kept: its RES_THICKNESS_SCALE_MM %d is out of range.",
                     scale);
        return false;
    }
    res->thickness_scale_mm->write_no_changeprocs(*upgraded);
    return true;
}

bool add_hounsfield_rescale()
{
    const std::optional<dicom_rescale> rescale = dicom_rescale_found();
    if (!res->buf_dicom->current_value() || !rescale)
        return false;
    res->dicom_hum->write_no_changeprocs(rescale->slope);
    res->dicom_hub->write_no_changeprocs(rescale->intercept);
    res->dicom_redraw->write_no_changeprocs();
    return true;
}

} // namespace

void update_resource_version()
{
    // Runs ahead of the version test, so files of the current version are repaired too.
    repair_uncalibrated_rf_scales();
    const wxString file_version = res->version->current_value();
    if (file_version == program_version)
        return;
    const std::optional<double> version = version_number(file_version);
    if (!version)
        return;

    wxString report;
    bool converted = false;
    // The limits are independent: an RF file of version 3.5 is offered to all four conversions,
    // one of 3.7 skips the strain step. Testing the version first keeps a newer file from being
    // converted or warned about.
    if (res->buf_rf->current_value()) {
        if (*version <= 3.6 && convert_strain_parameters()) {
            report += wxString::Format("Converting strain imaging parameters from a version %s file to the current "
                                       "version %s.\nThis will enable the strain display to work correctly should "
                                       "you use it.\n\n",
                                       file_version, program_version);
            converted = true;
        }
        if (*version <= 3.7 && convert_rf_display_parameters()) {
            report += wxString::Format("Converting rf display parameters from a version %s file to the current "
                                       "version %s.\nThis will enable the rf display to work correctly should you "
                                       "use it.\n\n",
                                       file_version, program_version);
            converted = true;
        }
    }
    if (*version <= 5 && convert_thickness_scale()) {
        report += wxString::Format("Converting thickness scale from a version %s file to the current version %s.\n\n",
                                   file_version, program_version);
        converted = true;
    }
    if (*version <= 5.3 && add_hounsfield_rescale()) {
        report += "Adding resources for conversion to Hounsfield Units which can now be adjusted using the DICOM "
                  "display dialog.\n";
        converted = true;
    }
    if (!converted)
        return;
    report += "Please ensure the file is saved if you want to preserve the conversion.";
    // Written only after a conversion, together with the converted values. It makes a later call
    // return at the text comparison; with the old text kept, a saved file would have its thickness
    // scale multiplied by ten again.
    res->version->write_no_changeprocs(program_version);
    base_res_t::make_pending_writes_happen();
    wxLogWarning("%s", report);
}
