/*
 * Builds a synthetic strain recording in the global frame buffer and resource record, and can
 * write it to disk with its probe file. make_rf_phantom_recording works out the display size, has
 * the frames generated and pushed, then sets the record's fields to match and commits them. A
 * recording is either a freehand sweep, where one set of scatterers is compressed further from
 * frame to frame, or motor volumes of F frames, where frame k is slice k % F of volume k / F. The
 * truth text is computed from the same settings, without looking at the frames.
 */
#include "tools/rf_phantom_recording.h"

#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"
#include "tools/probe_file_text.h"
#include "tools/rf_sweep_speckle.h"
#include "tools/synthetic_recording.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr std::uint64_t first_stamp = 132000000000000000ULL;
constexpr std::uint64_t frame_interval = 400000;  // 25 frames per second in 100-ns ticks

bool motor(const rf_phantom_recording& r)
{
    return r.frames_in_volume > 1;
}

// The phantom as frame f of a motor volume sees it: its own speckle, and the section of the
// sphere around the volume's middle frame.
rf_phantom motor_slice(const rf_phantom_recording& r, int f)
{
    rf_phantom slice = r.phantom;
    // phantom_scatterers draws from this seed, so without the offset every slice would get the
    // same scatterers.
    slice.seed = r.phantom.seed + static_cast<unsigned>(f);
    const double dz = (f - r.frames_in_volume / 2) * r.frame_spacing_cm;
    const double radius = r.phantom.disc_radius;
    // With 5 frames 0.03 cm apart and a radius of 0.05 cm, frame 2 is the middle and keeps 0.05,
    // frames 1 and 3 get sqrt(0.0025 - 0.0009) = 0.04, and frames 0 and 4 lie outside the sphere
    // and get 0, which chord_above takes as no disc.
    slice.disc_radius = std::abs(dz) < radius ? std::sqrt(radius * radius - dz * dz) : 0;
    return slice;
}

// Image, timestamp and position are pushed together for each frame, so that the three sequences
// stay in step. The display image is all zeros; the RF array can start uninitialised because the
// copy fills it completely.
void push_frame(const std::vector<std::int16_t>& samples, std::int32_t display_bytes, int k, double z)
{
    auto rf = std::make_unique_for_overwrite<std::int16_t[]>(samples.size());
    std::memcpy(rf.get(), samples.data(), samples.size() * sizeof(std::int16_t));
    frame_buffer->push_image(make_rf_image_handle(std::move(rf), static_cast<std::int32_t>(samples.size()),
                                                  std::make_unique<std::uint8_t[]>(display_bytes), display_bytes));
    frame_buffer->push_timestamp(first_stamp + static_cast<std::uint64_t>(k) * frame_interval);
    auto pose = std::make_unique<pose_t>();
    pose->z = static_cast<float>(z);
    frame_buffer->push_position(make_pose_handle(std::move(pose)));
}

void fill_frame_buffer(const rf_phantom_recording& r, std::int32_t display_bytes)
{
    frame_buffer->erase_frames(0, 0);
    if (!motor(r)) {
        const std::vector<phantom_scatterer> scatterers = phantom_scatterers(r.phantom);
        for (int k = 0; k < r.frames; ++k) {
            std::vector<std::int16_t> samples = phantom_frame(r.phantom, scatterers, k);
            // The default dropped_frame of -1 matches no k.
            if (k == r.dropped_frame)
                std::fill(samples.begin(), samples.end(), r.dropped_value);
            push_frame(samples, display_bytes, k, k * r.frame_spacing_cm);
        }
        return;
    }
    if (r.elevational_beam > 0) {
        const rf_sweep_speckle sweep(r.phantom, r.frames_in_volume, r.elevational_beam, r.elevational_shift);
        for (int k = 0; k < r.frames; ++k) {
            const int f = k % r.frames_in_volume, v = k / r.frames_in_volume;
            // The scatterers come from the sweep here, so the slice's seed plays no part; what it
            // changes is the disc radius.
            push_frame(phantom_frame(motor_slice(r, f), sweep.seen_by(f, v), v), display_bytes, k,
                       f * r.frame_spacing_cm);
        }
        return;
    }
    // Frame f of every volume lies at the same elevation; volume v is compressed by v ε.
    std::vector<std::vector<phantom_scatterer>> speckle(static_cast<std::size_t>(r.frames_in_volume));
    for (int k = 0; k < r.frames; ++k) {
        const int f = k % r.frames_in_volume;
        const rf_phantom slice = motor_slice(r, f);
        std::vector<phantom_scatterer>& scatterers = speckle[static_cast<std::size_t>(f)];
        // Drawn in the first volume and reused afterwards: later volumes must compress the same
        // scatterers, or their speckle would not follow from the volume before.
        if (scatterers.empty())
            scatterers = phantom_scatterers(slice);
        push_frame(phantom_frame(slice, scatterers, k / r.frames_in_volume), display_bytes, k,
                   f * r.frame_spacing_cm);
    }
}

}  // namespace

void install_rf_phantom_probe(const rf_phantom& p)
{
    // The lambda keeps its own copy of p, so it does not depend on the caller's object after this
    // call returns.
    install_probe_reader([p] { rf_probe = phantom_probe(p); });
    read_probe_data();
}

void make_rf_phantom_recording(const rf_phantom_recording& r)
{
    const rf_phantom& p = r.phantom;
    // 127 vectors of 0.03 cm at 0.01 cm per pixel give a width of 381. A depth of 1.925 cm gives
    // 192.5 rows, cut to 192 so that the image ends within the sampled depth.
    const auto width = static_cast<std::int32_t>(std::lround(p.vectors * p.pitch / r.pixel_size_cm));
    const auto height = static_cast<std::int32_t>(p.depth_cm() / r.pixel_size_cm);
    fill_frame_buffer(r, width * height);
    res->buf_width->write_no_changeprocs(width);
    res->buf_height->write_no_changeprocs(height);
    res->buf_rf->write_no_changeprocs(true);
    res->rf_vectors->write_no_changeprocs(p.vectors);
    res->rf_samples->write_no_changeprocs(p.samples);
    res->rf_freq->write_no_changeprocs(0);
    res->rf_probe->write_no_changeprocs(-1);
    res->rf_probe_name->write_no_changeprocs(phantom_probe(p).name);
    // Counted in 16-bit values, the same number that each pushed frame holds.
    res->frame_size->write_no_changeprocs(p.vectors * p.samples);
    res->frames_in_vol->write_no_changeprocs(motor(r) ? r.frames_in_volume : 1);
    res->pos_rec->write_no_changeprocs(true);
    res->xscale->write_no_changeprocs(r.pixel_size_cm);
    res->yscale->write_no_changeprocs(r.pixel_size_cm);
    res->rf_scale->write_no_changeprocs(r.pixel_size_cm);
    res->cal_date->write_no_changeprocs("synthetic");
    res->cal_probe->write_no_changeprocs(phantom_probe(p).name);
    res->buf_frames->write_no_changeprocs(r.frames);
    auto* comments = res->comment->current_value();
    comments->assign({"Synthetic RF recording: speckle compressed by a known strain around a stiff inclusion"});
    res->comment->write_no_changeprocs(comments);
    // Commits the fields written above, so it has to come last.
    base_res_t::make_pending_writes_happen();
}

// The data set in memory is replaced whatever the result. The probe file is tried only once the
// recording itself is written, so false can still leave the recording's files on disk.
bool write_rf_phantom_recording(const wxString& data_file_path, const rf_phantom_recording& r)
{
    make_rf_phantom_recording(r);
    return write_current_recording(data_file_path) &&
           write_probe_file_beside(data_file_path,
                                   probe_file_text(phantom_probe(r.phantom), "Strain phantom probe written by qv_make_phantom"));
}

std::string rf_phantom_truth(const rf_phantom_recording& r)
{
    const rf_phantom& p = r.phantom;
    std::ostringstream text;
    if (motor(r))
        text << "Motor volumes of " << r.frames_in_volume << " frames " << r.frame_spacing_cm * 10
             << " mm apart, each compressed by " << p.strain * 100 << " % against the one before";
    else
        text << "Freehand sweep, frames " << r.frame_spacing_cm * 10 << " mm apart along z, each compressed by "
             << p.strain * 100 << " % against the one before";
    if (motor(r) && r.elevational_beam > 0)
        text << " and lying " << r.elevational_shift << " frame further along the sweep (elevational beam of "
             << r.elevational_beam << " frame)";
    text << "; " << p.vectors << " vectors x " << p.samples << " samples, f0 " << p.centre_freq << " MHz, fs "
         << p.sample_rate << " MHz, pitch " << p.pitch << " cm.\n";
    // The program reports strain against the compressed frame: a step of ε after k ε shows
    // as ε / (1 - k ε).
    const char* step = motor(r) ? "volume" : "frame";
    // Whole volumes only: 12 frames in volumes of 4 give volumes 0 to 2, so last is 2.
    const int last = motor(r) ? r.frames / r.frames_in_volume - 1 : r.frames - 1;
    // A strain of 0.01 shows as 1.0101 % at k = 1 and as 1.08696 % at k = 8.
    const auto shown = [&](double strain, int k) { return 100 * strain / (1 - k * strain); };
    const auto range = [&](double strain) {
        std::ostringstream out;
        out << shown(strain, 1) << " %";
        if (last > 1)
            out << " (" << step << " 1) to " << shown(strain, last) << " % (" << step << " " << last << ")";
        return out.str();
    };
    text << "Axial strain as the program shows it (against the compressed " << step << ", e / (1 - k e) for " << step
         << " k): background " << range(p.strain);
    if (p.disc_radius > 0)
        text << ", " << (motor(r) ? "sphere" : "disc") << " of radius " << p.disc_radius << " cm at (" << p.disc_x
             << ", " << p.disc_y << ") cm " << range(p.strain / p.stiffness);
    text << ".\n";
    return text.str();
}
