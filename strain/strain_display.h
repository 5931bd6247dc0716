// The last stages of a strain image: the post-filter of strain and quality, the cubic B-spline
// upsampling of the strain grid, and the mapping of strain and quality to palette indices of
// the colour map's strain scale. Strain grids hold `lines` lines of `samples` values, sample j
// of line i at i x samples + j; a quality of 0 means no estimate.
#pragma once

#include <cstdint>

namespace elastography {

struct regularisation_settings {
    int reg_type = 2;        // 0 before the gradient (strengths x 2000), 1 after normalisation, 2 post-filter
    int continuity = 50;     // strength 10^((value - 60)/20)
    int smoothness = 0;      // strength 10^((value - 60)/10)
    bool continuity_along = true, continuity_across = true;
    bool smoothness_along = false, smoothness_across = false;
    bool lateral_spacing = true;  // window columns as far apart as window rows
    int skip_pixels = 8;
    double rf_scale = 0.01;       // axial size of an RF sample
    double vector_scale = 0.03;   // vector spacing
    // The strengths' factors that bound the regularisation's reach (post_filter_reach.h).
    double continuity_scale = 1, smoothness_scale = 1;
};

// Replaces `values` (lines x samples) by the field that balances fidelity to them, weighted
// by `weights`, against continuity and smoothness along and across lines.
void regularise_strain(int lines, int samples, float* values, const float* weights, const regularisation_settings& s);

// The settings with their strengths scaled so that the regularisation of a field with these
// weights reaches no further than the widest post-filter reach.
regularisation_settings bounded_regularisation(const regularisation_settings& s, const float* weights, int count);

struct post_filter_settings {
    int algorithm = 4;     // 0 none, 1 mean, 2 median, 3 Gaussian, 4 regularise
    bool wrap_lines = false;  // a curved probe whose lines close into a ring
    regularisation_settings regularisation;  // the post-filter regularises only for type 2
};

// A curved probe whose half sector angle exceeds 15π/16.
bool lines_close_into_ring(double radius, double effective_vector_scale, int vectors);

// Copies the inputs to the outputs and, with `filter`, smooths the outputs in place; a value
// without an estimate (quality 0) has none after the filter either. Returns the windows the
// Mean or Gaussian filter (see `regularised_weight_floor`) or the regularisation (weighing
// less than the terms holding them) could not keep to their own strain, which lose their
// estimate.
std::int64_t filter_strain(int lines, int samples, int half_across, int half_along, float sigma_across, float sigma_along,
                   const float* strain_in, const float* quality_in, float* strain_out, float* quality_out, bool filter,
                   const post_filter_settings& settings);

// Resamples strain and quality to out_lines x out_samples with the cubic B-spline: output line
// i at i / line_step, output sample j at j / skip_pixels of the input grid; points of quality 0
// lend no strain (cubic_spline.h). Inputs may be the outputs when those hold out_lines x
// out_samples floats.
void upsample_strain(int out_lines, int out_samples, int in_lines, int in_samples, float line_step, int skip_pixels,
                     const float* strain_in, const float* quality_in, float* strain_out, float* quality_out);

struct display_settings {
    int noise = 57;          // quality gain 10^((noise - 40)/10); 100 makes every estimate full quality
    int component = 0;       // 0 axial, 1 axial shear, 2 lateral, 3 elevational, 4 quality
    double norm_range = 3;   // displayed strain range
    int norm_scale = 35;     // angle of the display curve at 0, degrees
    int normalise_model = 8; // 10: signed strain
};

// The quality as the display weighs it ("Strain noise mask level:" `noise`), and whether the
// noise mask lets it through: below a ninth the strain scale's darkest segment, which shows no
// strain, is chosen.
class noise_mask {
public:
    explicit noise_mask(int noise);
    float displayed(float quality) const { return all_ ? (quality > 0 ? 1.0f : quality) : quality * gain_; }
    bool shows(float quality) const { return displayed(quality) >= 1.0f / 9; }

private:
    bool all_;  // 100: every estimate at full quality
    float gain_;
};

// Writes palette indices at columns x0 .. x0 + lines - 1 and rows y0 .. y0 + samples - 1 of
// an image_width x image_height image (row after row); pixels outside the image are skipped.
// gradient_length 0: the grid holds displacement.
void strain_to_display(int lines, int samples, int image_width, int image_height, int x0, int y0,
                       int gradient_length, const float* strain, const float* quality, std::uint16_t* image,
                       const display_settings& settings);

}  // namespace elastography
