#pragma once
// Upgrade of the parameters of data files and templates written by older program versions,
// run on the committed values right after a read.
#include <cstdint>
#include <optional>

#include <wx/string.h>

// The version number of a RES_VERSION text: the text read as a decimal number, or else the
// text without its last character (so "5.3a" counts as 5.3); none when neither reads.
std::optional<double> version_number(const wxString& version_text);

// Strain parameters of versions up to 3.6 were counted in pixels, now in sampling steps.
// None when the step is not positive: the value is then kept.
std::optional<std::int32_t> strain_pixels_to_steps(std::int32_t pixels, std::int32_t skip_pixels, bool at_least_one);

// Thickness scale of versions up to 5, now ten times finer; none when that leaves 32 bits.
std::optional<std::int32_t> upgraded_thickness_scale(std::int32_t old_scale);

// RF display log compression of versions up to 3.7; none when the old multiplier is 0 or
// the new offset leaves 32 bits.
struct rf_log_compression {
    std::int32_t multiplier;
    std::int32_t offset;
};
std::optional<rf_log_compression> upgraded_rf_log_compression(std::int32_t old_multiplier, std::int32_t old_offset);

// Repairs the image scales of uncalibrated RF data and converts parameters of files older
// than the program, committing the converted values with saving on so that they count as
// unsaved. Called after a data file or a template has been read.
void update_resource_version();
