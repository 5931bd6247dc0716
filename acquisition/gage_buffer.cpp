// The RF digitiser source: construction, board initialisation, display geometry, the
// source-selected hook, the image scale and the automatic crop.
#include "acquisition/gage_buffer.h"

#include "acquisition/frame_publication.h"
#include "acquisition/image_source_type.h"
#include "acquisition/move_image_origin.h"
#include "acquisition/narrow_to_wstring.h"
#include "acquisition/rf_display_geometry.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>

gage_buffer::gage_buffer(driver_loader driver_source) : loader(std::move(driver_source)) {}

// The driver is released only after a complete initialisation, which is what `ready` records. The
// procedures are taken off the resources here, while the functors still exist, because the members
// are destroyed only after this body has run.
gage_buffer::~gage_buffer()
{
    if (ready && driver)
        driver->driver_remove();
    unregister_procedures();
    latest.frame.release();
}

bool gage_buffer::serves(std::int32_t type) const
{
    return type == image_source_gage_rf;
}

void gage_buffer::construct()
{
    // The result is dropped: on failure the source is simply not added to the list.
    construct_gage_buffer();
}

// Looks up the block for the current copy of rf_freq. The result can be null, so callers test it
// before use.
const probe_rate_block* gage_buffer::rate_block() const
{
    return rf_probe.rate_block(rate_index);
}

// Registers the two change procedures on every resource they follow, copying those
// that have a field; the probe definitions are reloaded on the way.
void gage_buffer::register_procedures()
{
    // Comes before the functors are replaced, because removal needs the old pointers. It also
    // keeps a repeated construction from registering twice.
    unregister_procedures();
    buffer_procedure = std::make_unique<pmf_functor<gage_buffer>>(this, &gage_buffer::change_gage_buffer);
    timing_procedure = std::make_unique<pmf_functor<gage_buffer>>(this, &gage_buffer::change_gage_timing);
    base_functor* proc = buffer_procedure.get();
    // Remembers the resource for later removal, registers the shared procedure on it and passes
    // back its current value, which the calls below either copy into a field or ignore.
    auto watch = [&](auto* resource) {
        watched.push_back(resource);
        return resource->read(proc);
    };

    crop_x = watch(res->vid_xpos);
    crop_y = watch(res->vid_ypos);
    crop_width = watch(res->buf_width);
    crop_height = watch(res->buf_height);
    read_probe_data();
    samples = watch(res->rf_samples);
    sample_offset = watch(res->rf_sample_offset);
    vectors = watch(res->rf_vectors);
    vector_offset = watch(res->rf_vector_offset);
    watch(res->rf_probe);
    watch(res->rf_probe_name);
    segments = watch(res->rf_focii);
    focus = watch(res->rf_focus);
    watch(res->rf_filter);
    rate_index = watch(res->rf_freq);
    watch(res->rf_display);
    rf_scale = watch(res->rf_scale);
    watch(res->rf_log_mult);
    watch(res->rf_log_offset);
    watch(res->rf_log_gamma);
    watch(res->rf_persist);
    watch(res->rf_tx_fire);
    watch(res->rf_frame_sync);
    watch(res->tx_polarity);
    watch(res->frame_polarity);
    watch(res->imp_50_ohm);
    watch(res->tx_fire_stop);
    watch(res->tx_fire_var);
    watch(res->flap_range);
    watch(res->flap_steps);
    watch(res->flap_volumes);
    watch(res->flap_loop);
    watch(res->flap_mode);
    watch(res->flapping);
    watch(res->recording_now);
    watch(res->strain_reg_type);
    watch(res->strain_normalise);
    watch(res->strain_persistence);
    watch(res->strain_weighting);
    watch(res->strain_gradient_2d);
    watch(res->strain_gradient_3d);
    watch(res->strain_diff_offset);
    watch(res->strain_track_from_top);
    watch(res->strain_track_from_zero);
    watch(res->strain_dropouts);
    watch(res->strain_diff_3d);
    watch(res->strain_diff_2d);
    watch(res->strain_skip_pixels);
    watch(res->strain_window_3d);
    watch(res->strain_window_2d);
    watch(res->strain_half_cycles);
    watch(res->strain_elevational);
    watch(res->strain_lateral);
    watch(res->strain_latel_smooth);
    watch(res->strain_logcompress);
    watch(res->strain_pweighting);
    watch(res->strain_eweighting);
    watch(res->strain_algorithm);
    watch(res->strain_subsample);
    watch(res->strain_noise);
    watch(res->strain_norm_scale);
    watch(res->strain_norm_range);
    watch(res->strain_filter_range);
    watch(res->strain_postfilter_algorithm);
    watch(res->strain_reg_cont);
    watch(res->strain_reg_smooth);
    watch(res->strain_reg_cont_ax);
    watch(res->strain_reg_cont_lat);
    watch(res->strain_reg_cont_el);
    watch(res->strain_reg_smooth_ax);
    watch(res->strain_reg_smooth_lat);
    watch(res->strain_reg_smooth_el);
    watch(res->rf_strain_display);
    watch(res->rf_select_sample);
    watch(res->rf_select_samples);
    watch(res->rf_select_vector);
    watch(res->rf_select_vectors);

    // These two have their own procedure and are not entered in `watched`, so
    // unregister_procedures names them separately.
    res->vid_rate->read(timing_procedure.get());
    res->vid_group_delay->read(timing_procedure.get());
    rate_cap = res->vid_rate->read();
    period_cap = rate_cap > 0 ? frame_rate_interval(rate_cap) : 0;
    group_delay_ms = res->vid_group_delay->read();
    // Negative delays are raised to 0 before the unsigned cast; 40 ms becomes 400,000 ticks.
    group_delay = static_cast<std::uint64_t>(std::max(group_delay_ms, 0)) * ticks_per_millisecond;
}

void gage_buffer::unregister_procedures()
{
    if (!res)
        return;
    // The pointer must be the one that was registered, so buffer_procedure may be replaced only
    // after this loop. On the first construction the list is empty and nothing happens.
    for (base_res_t* resource : watched)
        resource->remove_proc(buffer_procedure.get());
    watched.clear();
    if (timing_procedure) {
        res->vid_rate->remove_proc(timing_procedure.get());
        res->vid_group_delay->remove_proc(timing_procedure.get());
    }
}

// Returns true only once the board is initialised and the source listed. The procedures are
// registered before the first possible failure, so the fields follow the resources even when there
// is no usable board.
bool gage_buffer::construct_gage_buffer()
{
    acquiring = false;
    ready = false;
    clear_queue();
    register_procedures();

    // The display geometry needs a rate block, so without any the driver is not even loaded.
    if (rf_probe.rate_blocks.empty())
        return false;
    driver = loader ? loader() : nullptr;
    if (!driver)
        return false;
    if (!initialise_gage()) {
        wxLogWarning("Gage driver found, but board could not be initialised.\nQuorvane gage driver will be disabled");
        // Leaves the driver pointer null, so the destructor makes no call on a driver that failed
        // to initialise.
        driver.reset();
        return false;
    }

    reset_display_window(false);

    // Listing comes last, so a user can select the source only after its board and display window
    // are set up.
    append_image_source("RF with Gage " + narrow_to_wstring(driver->board_description().c_str()), image_source_gage_rf);
    return true;
}

// Every failure returns before `ready` is set, and the caller then discards the driver. The board
// information is fetched and board 1 selected only after the driver has initialised.
bool gage_buffer::initialise_gage()
{
    if (!driver->read_config_file()) {
        wxLogWarning("Gage config file not found.\n");
        driver->set_default_records();
        return false;
    }
    driver->driver_remove();
    if (!driver->driver_initialize()) {
        wxLogWarning("No CompuScope boards found.\n");
        return false;
    }
    info = driver->driver_info();
    driver->select_board(1);
    ready = true;
    return true;
}

// Derives the sample and vector window from the crop rectangle, the scale and the probe. Without a
// rate block the four window fields keep their previous values.
void gage_buffer::compute_display_geometry(bool settings_change)
{
    const probe_rate_block* block = rate_block();
    if (!block)
        return;
    const rf_window window = rf_display_geometry(
        {crop_x, crop_y, crop_width, crop_height}, rf_scale, rf_probe, *block, res->rf_focii->read(),
        settings_change ? rf_geometry_variant::settings_change : rf_geometry_variant::construction);
    sample_offset = window.sample_offset;
    samples = window.samples;
    vector_offset = window.vector_offset;
    vectors = window.vectors;
}

// Recomputes the window, sets the selection's offsets and sizes to zero and stores all eight
// values with one commit. The writes bypass change procedures because buffer_procedure is
// registered on these same resources and would otherwise be run by this object's own update.
void gage_buffer::reset_display_window(bool settings_change)
{
    compute_display_geometry(settings_change);
    res->rf_select_vector->write_no_changeprocs(0);
    res->rf_select_vectors->write_no_changeprocs(0);
    res->rf_select_sample->write_no_changeprocs(0);
    res->rf_select_samples->write_no_changeprocs(0);
    res->rf_vectors->write_no_changeprocs(vectors);
    res->rf_vector_offset->write_no_changeprocs(vector_offset);
    res->rf_samples->write_no_changeprocs(samples);
    res->rf_sample_offset->write_no_changeprocs(sample_offset);
    base_res_t::make_pending_writes_happen();
}

void gage_buffer::source_selected(std::int32_t type)
{
    // Selecting a source of another type must leave these shared video settings alone.
    if (type != image_source_gage_rf)
        return;
    res->max_video_width->write(1000);
    res->max_video_height->write(1000);
    res->vid_stan_ctrl_working->write(false);
    res->vid_ports_available->write(0);
    res->vid_auto_crop->write(true);
    // Only an empty buffer is switched to RF; stored frames keep the setting they have.
    if (res->buf_frames->read() == 0)
        res->buf_rf->write(true);
}

bool gage_buffer::image_scale(std::int32_t type, double& x, double& y)
{
    // One scale serves both axes, so pixels are square whatever the type passed in.
    x = y = res->rf_scale->read();
    return true;
}

void gage_buffer::rf_auto_crop()
{
    const probe_rate_block* block = rate_block();
    // The crop is left alone once frames are stored, as well as when there is no rate block. With
    // a non-zero rf_timing it also needs a running acquisition.
    if (res->buf_frames->read() != 0 || !block || (res->rf_timing->read() != 0 && !acquiring))
        return;
    const double c = rf_sample_depth(block->sample_rate);
    const double s = rf_scale;
    const int h = block->filter_half;
    const int d = last_length;
    double width_cm = rf_probe.vectors * rf_probe.vector_scale;
    // Steered outer beams spread with depth, so the width is taken at the full depth d * c. With
    // angles of 0.1 and -0.1 radians and a depth of 4 cm, this adds about 0.8 cm.
    if (rf_probe.has_steering_angles())
        width_cm += (std::tan(rf_probe.steering_angles.front()) - std::tan(rf_probe.steering_angles.back())) * d * c;

    // The filter's half length is cut from both ends of the vector. With d = 2000, h = 52, c =
    // 0.0012 and s = 0.01, 1896 samples span 2.2752 cm, which gives 227 pixels. Very short data
    // still gets 10 pixels.
    const int height = std::max(10, static_cast<int>((d - 2 * h) * c / s));
    const int width = std::max(10, static_cast<int>(width_cm / s));
    // The limit matches the maximum video size set in source_selected. Returning before any write
    // keeps the previous crop whole.
    if (height > 1000 || width > 1000) {
        wxLogWarning("The rf scale is currently too small for all the data to fit in the maximum\n"
                     "window dimensions. Please increase the scale and try again.\n");
        return;
    }
    res->buf_width->write_no_changeprocs(width);
    res->buf_height->write_no_changeprocs(height);
    base_res_t::make_pending_writes_happen();
    // The vertical value skips the samples cut at the top, with one pixel added to get past a
    // partly covered row: 52 * 0.0012 / 0.01 = 6.24 becomes 7. The new size is already committed
    // when the origin moves.
    move_image_origin(0, static_cast<int>(h * c / s) + 1);
}
