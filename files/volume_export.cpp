/*
 * Chooses which frames a volume export keeps and hands them to the frame export. Ordinary volumes
 * are picked by number with two_volume_selection. For a paired scan, rate_paired_frames checks the
 * probe, builds one request shared by the ratings and lets best_pair_selection call back for the
 * SNRe of single frames. Both ways yield a selection with one entry per frame, which
 * export_volumes_as_data_set passes on. volume_export_refusal tells beforehand whether the data
 * suit the mode.
 */
#include "files/volume_export.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "files/frame_export.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

bool finite_positive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

wxString probe_refusal(const std::optional<rf_probe_geometry>& probe, double rf_scale)
{
    if (!probe)
        return "No probe is defined for the RF data: paired volumes cannot be exported.";
    if (!finite_positive(probe->sample_rate))
        return wxString::Format("The probe's sample rate (%g MHz) is not positive: paired volumes cannot be exported.",
                                probe->sample_rate);
    if (!finite_positive(rf_scale))
        return wxString::Format("RES_RF_SCALE (%g) is not positive: paired volumes cannot be exported.", rf_scale);
    // A radius of 0 passes, because elastogram_depth takes it as a probe without sag. The RF scale
    // had to be positive above since that function divides by it.
    if (!std::isfinite(probe->radius) || probe->radius < 0.0 || !std::isfinite(probe->vector_scale))
        return "The probe's radius or vector scale is not valid: paired volumes cannot be exported.";
    return {};
}

// Restores RES_STRAIN_PERSISTENCE however the rating pass ends.
class persistence_for_rating {
public:
    persistence_for_rating() : kept_(res->strain_persistence->current_value())
    {
        // The old value is already kept when 1 is written, and the commit follows at once so that
        // the new value is in force before the first rating.
        res->strain_persistence->write(1);
        base_res_t::make_pending_writes_happen();
    }
    ~persistence_for_rating()
    {
        res->strain_persistence->write(kept_);
        base_res_t::make_pending_writes_happen();
    }
    // A copy would restore the value a second time.
    persistence_for_rating(const persistence_for_rating&) = delete;
    persistence_for_rating& operator=(const persistence_for_rating&) = delete;

private:
    long kept_;
};

} // namespace

bool is_paired_scan(long paired_group)
{
    return paired_group >= 2;
}

wxString volume_export_refusal(long frames, long frames_per_volume, long paired_group, bool rf_frames)
{
    if (is_paired_scan(paired_group)) {
        if (!rf_frames)
            return "Paired volumes are chosen by strain: the data set has no RF frames.";
        if (frames < paired_group)
            return wxString::Format("The data set has %li frames, fewer than one group of %li paired frames.", frames,
                                    paired_group);
        if (!installed_strain_pair_rating())
            return "The strain estimator is not available: paired volumes cannot be exported.";
        return {};
    }
    if (frames_per_volume < 1)
        return wxString::Format("The data set has %li frames per volume: volumes cannot be exported.",
                                frames_per_volume);
    if (whole_volumes(frames, frames_per_volume) < 2)
        return wxString::Format("Exporting volumes needs two whole volumes of %li frames; the data set has %li frames.",
                                frames_per_volume, frames);
    return {};
}

long whole_volumes(long frames, long frames_per_volume)
{
    return frames_per_volume < 1 ? 0 : frames / frames_per_volume;
}

wxString volumes_label(long n)
{
    return wxString::Format("Volumes %li to %li:", n - 1, n);
}

long middle_of_volume(long frames_per_volume, long n)
{
    // Volumes count from 0 and the fraction is cut off: with 10 frames per volume the middle of
    // volume 1 is frame 15, with 5 it is frame 7.
    return static_cast<long>(static_cast<double>(frames_per_volume) * (static_cast<double>(n) + 0.5));
}

frame_selection two_volume_selection(long frames, long frames_per_volume, long n)
{
    frame_selection selection(static_cast<std::size_t>(std::max(frames, 0L)), 0);
    // With 10 frames per volume, n = 2 keeps frames 10 to 29. The loop clips volumes outside the
    // data, so n = 0 keeps volume 0 alone.
    for (long i = 0; i < frames; ++i)
        selection[static_cast<std::size_t>(i)] = (n - 1) * frames_per_volume <= i && i < (n + 1) * frames_per_volume;
    return selection;
}

int elastogram_depth(long buffer_height, const rf_probe_geometry& probe, long rf_vectors, double rf_scale)
{
    if (probe.radius == 0.0)
        return static_cast<int>(buffer_height);
    const auto half_angle =
        static_cast<float>(probe.vector_scale / (2.0 * probe.radius) * static_cast<double>(rf_vectors) * 0.5);
    // The cosine less 1 is never positive, so the sag shortens the picture. Radius 60, vector
    // scale 0.3 and 200 vectors give a half angle of 0.25 and, at an RF scale of 0.1, a sag of
    // -18.65, cut to -18: a height of 400 becomes 382.
    const double sag = static_cast<double>(std::cos(half_angle) - 1.0f) * probe.radius / rf_scale;
    return static_cast<int>(buffer_height + static_cast<long>(std::trunc(sag)));
}

float elastogram_rows_scale(double sample_rate, double rf_scale)
{
    return static_cast<float>(sample_rate * 2000000.0 * static_cast<double>(static_cast<float>(rf_scale)) / 154000.0);
}

std::optional<frame_selection> best_pair_selection(long frames, long paired_group,
                                                   const std::function<std::optional<float>(long frame)>& snre)
{
    frame_selection selection(static_cast<std::size_t>(std::max(frames, 0L)), 0);
    // Leaves before the remainders below, which a group size of 0 would make a division by zero; a
    // group of 1 would have no rated frame to choose.
    if (!is_paired_scan(paired_group))
        return selection;
    std::vector<float> group;
    for (long i = 0; i < frames; ++i) {
        if (i % paired_group != 0) {
            const std::optional<float> value = snre(i);
            if (!value)
                return std::nullopt;
            // An estimate that failed (NaN) never beats a real one.
            group.push_back(std::isnan(*value) ? -std::numeric_limits<float>::infinity() : *value);
        }
        if ((i + 1) % paired_group != 0)
            continue;
        const long first = i + 1 - paired_group;
        const auto best = std::max_element(group.begin(), group.end()) - group.begin();  // the first maximum
        // The list lacks the group's first frame, hence the + 1. With groups of 4 and ratings 0.5,
        // 0.9, 0.9 for frames 1 to 3, index 1 wins and frames 1 and 2 are kept. If all ratings are
        // NaN, index 0 wins and the group's first two frames are kept.
        const long frame = first + static_cast<long>(best) + 1;
        selection[static_cast<std::size_t>(frame - 1)] = 1;
        selection[static_cast<std::size_t>(frame)] = 1;
        group.clear();
    }
    return selection;
}

std::optional<frame_selection> rate_paired_frames(strain_pair_rating& rating,
                                                  const std::function<void(long done)>& progress)
{
    const std::optional<rf_probe_geometry> probe = rating.current_probe();
    const double rf_scale = res->rf_scale->current_value();
    if (const wxString refusal = probe_refusal(probe, rf_scale); !refusal.empty()) {
        wxLogError("%s", refusal);
        return std::nullopt;
    }
    elastogram_request request;
    request.samples = static_cast<int>(res->rf_samples->current_value());
    request.vectors = static_cast<int>(res->rf_vectors->current_value());
    request.depth = elastogram_depth(res->buf_height->current_value(), *probe, request.vectors, rf_scale);
    request.display_top = static_cast<int>(res->vid_ypos->current_value());
    request.samples_per_row = elastogram_rows_scale(probe->sample_rate, rf_scale);
    request.sample_offset = static_cast<int>(res->rf_sample_offset->current_value());
    const long frames = std::min<long>(res->buf_frames->current_value(), static_cast<long>(frame_buffer->images.size()));
    const long wanted = static_cast<long>(request.samples) * request.vectors;

    // Created after the settings are checked, so a refusal writes nothing; its destructor restores
    // the value on success and failure alike.
    const persistence_for_rating persistence;
    long reported = 0;
    auto rate = [&](long frame) -> std::optional<float> {
        // Catches up on the frames before this one, including group openers that are not rated:
        // with pairs, rating frame 3 first reports 2 and 3. The loop after the pass reports the
        // rest, which a failed pass leaves out.
        for (; reported < frame; ++reported)
            progress(reported + 1);
        const image_handle image = frame_buffer->imagecp(static_cast<std::int32_t>(frame));
        if (!image.rf() || wanted <= 0 || image.rf_size() < wanted) {
            wxLogError("Frame %li holds %i RF samples, not the %li of RES_RF_SAMPLES x RES_RF_VECTORS: the volumes "
                       "were not exported.",
                       frame, image.rf_size(), wanted);
            return std::nullopt;
        }
        return rating.frame_snre(image.rf(), request);
    };
    std::optional<frame_selection> selection = best_pair_selection(frames, res->flap_pairedscan->current_value(), rate);
    if (selection)
        for (; reported < frames; ++reported)
            progress(reported + 1);
    return selection;
}

bool export_volumes_as_data_set(const frame_selection& selection, const wxString& chosen_path, bool paired)
{
    // Reached with an all-zero selection when the frames did not fill one group.
    if (kept_frame_count(selection) == 0) {
        wxLogError("No whole group of paired frames was rated: nothing was exported.");
        return false;
    }
    // Each group has shrunk to its chosen frame and the one before it, hence a group size of 2;
    // otherwise no size is passed.
    return export_frames_as_data_set(selection, chosen_path, paired ? std::optional<long>(2) : std::nullopt);
}
