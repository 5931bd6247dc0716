/*
 * Writes one of three presets into the strain settings. The sampling block and the derived counts
 * are checked before the first write, so a false return leaves the settings as they were. After
 * that come the values common to the presets, then those that depend on the chosen one.
 */
#include "strain/strain_preset_writes.h"

#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "strain/strain_preset_counts.h"

#include <wx/log.h>

namespace {

// The settings every preset shares, in the page's order.
void write_common_settings(bool freehand_3d)
{
    // Freehand 3D and other recordings differ only in this setting and the next; the rest of the
    // common values are fixed.
    res->strain_filter_range->write(freehand_3d ? 1 : 25);
    res->strain_postfilter_algorithm->write(freehand_3d ? 3 : 4);
    res->strain_noise->write(57);
    res->strain_persistence->write(20);
    res->strain_reg_smooth_el->write(false);
    res->strain_reg_smooth_lat->write(false);
    res->strain_reg_smooth_ax->write(false);
    res->strain_reg_cont_el->write(true);
    res->strain_reg_cont_lat->write(true);
    res->strain_reg_cont_ax->write(true);
    res->strain_reg_smooth->write(0);
    res->strain_reg_cont->write(50);
    res->strain_reg_type->write(2);
    res->strain_norm_scale->write(35);
    res->strain_norm_range->write(3.0);
    res->strain_normalise->write(8);
    res->strain_weighting->write(true);
    res->strain_gradient_3d->write(true);
    res->strain_gradient_2d->write(false);
    res->strain_diff_offset->write(1);
    res->strain_track_from_top->write(true);
    res->strain_track_from_zero->write(false);
    res->strain_dropouts->write(3);
    res->strain_diff_3d->write(true);
    res->strain_diff_2d->write(false);
    res->strain_window_3d->write(true);
    res->strain_window_2d->write(true);
    res->strain_pweighting->write(1);
    res->strain_eweighting->write(1);
    res->strain_algorithm->write(5);
    res->strain_logcompress->write(false);
}

}  // namespace

bool write_strain_preset(strain_page_preset preset)
{
    const long rate_index = res->rf_freq->read();
    // A negative index never reaches rate_block; it counts as having no block, and the function
    // returns without a warning.
    const probe_rate_block* block = rate_index >= 0 ? rf_probe.rate_block(static_cast<int>(rate_index)) : nullptr;
    if (!block)
        return false;
    const strain_preset_counts counts =
        expected_preset_counts(block->sample_rate, rf_probe.centre_freq, rf_probe.bandwidth, res->rf_scale->read());
    // expected_preset_counts returns either all zeros or counts of at least 1, so testing one of
    // them is enough.
    if (counts.sub15 == 0) {
        wxLogWarning("The strain presets need the probe's sampling rate, centre frequency and bandwidth and the "
                     "pixel size to be positive; no setting was changed.");
        return false;
    }
    // Freehand means that positions are recorded, the buffer holds frames and a volume has at most
    // one frame.
    const bool freehand_3d =
        res->pos_rec->read() && res->buf_frames->read() > 0 && res->frames_in_vol->read() <= 1;
    write_common_settings(freehand_3d);
    const bool fine = preset == strain_page_preset::fine, fast = preset == strain_page_preset::fast;
    // Fine takes the smaller sub-sample count and the shortest skip. Fast shares the larger
    // sub-sample count with the standard preset but has the longest skip.
    res->strain_subsample->write(fine ? counts.sub15 : counts.sub25);
    res->strain_skip_pixels->write(fine ? counts.skip50 : fast ? counts.skip90 : counts.skip80);
    res->strain_latel_smooth->write(false);
    // Fast turns off both the elevational and the lateral setting; the other two presets turn them
    // on.
    res->strain_elevational->write(!fast);
    res->strain_lateral->write(!fast);
    res->strain_half_cycles->write(4);
    return true;
}
