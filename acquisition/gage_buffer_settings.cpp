// The RF digitiser source: its change procedures, which keep the crop, the probe, its
// focal zones, the rate block, the RF window, the vector timing and the motor set-up
// consistent, restart acquisition when needed and tell the RF and strain views what to
// redraw.
#include "acquisition/flapping.h"
#include "acquisition/frame_publication.h"
#include "acquisition/gage_buffer.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool any_changed(std::initializer_list<const base_res_t*> resources)
{
    return std::any_of(resources.begin(), resources.end(), [](const base_res_t* r) { return r->has_changed(); });
}

}  // namespace

// Limits the zone count first and the first zone second, so that the chosen zones fit the probe.
// With 5 probe segments, 3 zones and a focus of 4, the focus becomes 2. Corrected values are
// written back to the resources.
void gage_buffer::apply_focal_zones()
{
    focus = res->rf_focus->read();
    segments = res->rf_focii->read();
    if (segments > rf_probe.segments) {
        segments = rf_probe.segments;
        res->rf_focii->write(segments);
    }
    if (rf_probe.segments - segments < focus) {
        focus = rf_probe.segments - segments;
        res->rf_focus->write(focus);
    }
    if (rf_probe.has_steering_angles()) {
        // With steering angles each zone adds a full set of vectors: 3 zones of 127 vectors give
        // 381, spaced at a third of the scale. Both results need the zone count, so they come
        // before segments is overwritten. The scale is taken from vector_scale each time, so
        // repeated calls do not compound.
        vectors = segments * rf_probe.vectors;
        rf_probe.effective_vector_scale = rf_probe.vector_scale / segments;
        segments = rf_probe.segments == 3 ? 5 : rf_probe.segments == 5 ? 3 : 1;
        res->rf_vectors->write(vectors);
    }
}

void gage_buffer::apply_rate_block()
{
    rate_index = res->rf_freq->read();
    // An index left over from another probe falls back to 0. That index is also invalid when the
    // probe has no rate blocks, hence the null test below.
    if (rate_index < 0 || rate_index >= static_cast<int>(rf_probe.rate_blocks.size())) {
        rate_index = 0;
        res->rf_freq->write(0);
    }
    const probe_rate_block* block = rate_block();
    // A centre frequency of 0 means that the block gives none, and the probe's current frequencies
    // are kept.
    if (block && block->centre_freq != 0) {
        rf_probe.centre_freq = block->centre_freq;
        rf_probe.baseband_freq = block->baseband_freq;
        rf_probe.bandwidth = block->bandwidth;
    }
    // Filter numbers up to the probe's count are kept: with 3 filters, 3 stays and 4 becomes 0.
    if (rf_probe.filters < res->rf_filter->read())
        res->rf_filter->write(0);
}

// Does nothing when stopped, so a settings change never starts acquisition by itself. The flag is
// cleared before starting because start_gage_buffer can return early, and the poll must not then
// run on an emptied buffer.
void gage_buffer::restart_acquisition()
{
    if (!acquiring)
        return;
    clear_queue();
    driver->abort();
    acquiring = false;
    start_gage_buffer();
}

// Applies the changes in order of dependence: crop, probe, focal zones, rate block, then the RF
// window. The flags collect what has to follow, so that several changes in one pass cause a single
// restart at the end.
void gage_buffer::change_gage_buffer()
{
    bool geometry = false;
    bool timing = false;
    bool restart = false;

    if (any_changed({res->vid_xpos, res->vid_ypos, res->buf_width, res->buf_height})) {
        crop_x = res->vid_xpos->read();
        crop_y = res->vid_ypos->read();
        crop_width = res->buf_width->read();
        crop_height = res->buf_height->read();
        geometry = true;
    }
    const bool probe_changed = any_changed({res->rf_probe, res->rf_probe_name});
    if (probe_changed) {
        // A new probe may have fewer segments, rate blocks or filters, so the two apply steps
        // below run again after it is read, even if their own resources did not change.
        read_probe_data();
        if (res->flap_type->read() == 1 && probe_motor)
            probe_motor->find_centre(true);
        res->rf_new_probe->write();
        geometry = true;
    }
    if (probe_changed || any_changed({res->rf_focii, res->rf_focus})) {
        apply_focal_zones();
        timing = true;
    }
    if (probe_changed || res->rf_freq->has_changed()) {
        apply_rate_block();
        geometry = timing = true;
    }
    if (res->rf_scale->has_changed()) {
        rf_scale = res->rf_scale->read();
        geometry = timing = true;
    }

    // When samples or vectors were set in this pass, those values are adopted instead of being
    // replaced by a computed window. The window is also left alone while buf_frames is not 0.
    const bool window_set_elsewhere = any_changed({res->rf_samples, res->rf_vectors});
    if (res->buf_frames->read() == 0 && geometry && !rf_probe.rate_blocks.empty() && !window_set_elsewhere) {
        reset_display_window(true);
    } else {
        if (res->rf_samples->has_changed()) {
            samples = res->rf_samples->read();
            restart = true;
        }
        if (res->rf_sample_offset->has_changed()) {
            sample_offset = res->rf_sample_offset->read();
            restart = true;
        }
        if (res->rf_vectors->has_changed()) {
            vectors = res->rf_vectors->read();
            restart = true;
        }
        if (res->rf_vector_offset->has_changed()) {
            vector_offset = res->rf_vector_offset->read();
            restart = true;
        }
    }

    if (any_changed({res->rf_frame_sync, res->frame_polarity, res->imp_50_ohm, res->tx_fire_var, res->rf_tx_fire,
                     res->tx_polarity, res->tx_fire_stop}))
        timing = restart = true;
    // Motor settings matter to acquisition only while the motor is in use, so otherwise they cause
    // no restart.
    if (motor_in_use() && any_changed({res->flap_steps, res->flap_volumes, res->flap_range, res->flap_loop,
                                       res->flap_mode, res->recording_now}))
        restart = true;

    if (timing) {
        // This must come before the restart, because start_gage_buffer measures the timing again
        // only when it reads 0.
        res->rf_timing->write(0);
        restart = true;
    }
    if (restart) {
        res->rf_restart->write();
        restart_acquisition();
    } else if (res->flapping->has_changed()) {
        res->rf_timing->write(0);
        restart_acquisition();
    }

    notify_rf_views(any_changed({res->rf_log_gamma, res->rf_persist, res->rf_scale, res->rf_filter, res->rf_display,
                                 res->rf_log_mult, res->rf_log_offset}));
}

// While recorded RF frames are reviewed: redraw for display changes, recompute the strain
// first when the strain display shows results that a setting changed.
void gage_buffer::notify_rf_views(bool display_changed)
{
    if (!res->buf_rf->read() || res->toggle_live->read())
        return;
    const bool strain_shown = res->rf_display->read() == 3;
    // A display change is handled first and returns, as it already asks for all that a strain
    // change in the same pass would need.
    if (display_changed) {
        if (strain_shown)
            res->strain_recalc->write();
        res->rf_redraw->write();
        return;
    }
    if (!strain_shown)
        return;
    const bool recalculate = any_changed({res->strain_reg_type, res->strain_normalise, res->strain_persistence,
        res->strain_weighting, res->strain_gradient_2d, res->strain_gradient_3d, res->strain_diff_offset,
        res->strain_track_from_top, res->strain_track_from_zero, res->strain_dropouts, res->strain_diff_3d,
        res->strain_diff_2d, res->strain_skip_pixels, res->strain_window_3d, res->strain_window_2d,
        res->strain_half_cycles, res->strain_elevational, res->strain_lateral, res->strain_latel_smooth,
        res->strain_logcompress, res->strain_pweighting, res->strain_eweighting, res->strain_algorithm,
        res->strain_subsample, res->rf_strain_display, res->rf_select_vector, res->rf_select_vectors,
        res->rf_select_sample, res->rf_select_samples});
    // These settings act on strain results that already exist, so a redraw is enough unless a
    // setting from the list above changed as well.
    const bool redraw_only = any_changed({res->strain_noise, res->strain_norm_scale, res->strain_norm_range,
        res->strain_filter_range, res->strain_postfilter_algorithm, res->strain_reg_cont, res->strain_reg_smooth,
        res->strain_reg_cont_ax, res->strain_reg_cont_lat, res->strain_reg_cont_el, res->strain_reg_smooth_ax,
        res->strain_reg_smooth_lat, res->strain_reg_smooth_el});
    if (recalculate) {
        res->strain_recalc->write();
        res->rf_redraw->write();
    } else if (redraw_only) {
        res->rf_redraw->write();
    }
}

void gage_buffer::change_gage_timing()
{
    if (res->vid_rate->has_changed()) {
        rate_cap = res->vid_rate->read();
        // A cap of 0 or less means unlimited: period_cap keeps its old value, but the poll does
        // not use it then.
        if (rate_cap > 0)
            period_cap = frame_rate_interval(rate_cap);
        // A due time set under a slow old cap would otherwise hold back frames after the cap is
        // raised.
        next_due = 0;
        last_delivered = 0;
    }
    if (res->vid_group_delay->has_changed()) {
        group_delay_ms = res->vid_group_delay->read();
        // Negative delays count as 0, since the unsigned conversion would turn them into huge
        // ones. Converting before multiplying keeps the product in 64 bits.
        group_delay = static_cast<std::uint64_t>(std::max(group_delay_ms, 0)) * ticks_per_millisecond;
    }
}
