/*
 * Synthesises RF recordings for linear, curved, steered and I/Q phantom probes, holding either a
 * grid of point targets or two speckle frames with a known shift between them. Scatterers are
 * placed in probe coordinates (position, sample); for each beam, beam_coordinates turns them into
 * distances along and across it, and fill_beam adds up their pulses. make_rf_probe_recording
 * pushes the frames into the global frame buffer and describes them in the resource record; the
 * write functions save that and add a probe file made from the matching definition. The settings
 * and their seed alone determine the frames.
 */
#include "tools/rf_probe_phantom.h"

#include "resources/dynabuf.h"
#include "resources/pose_t.h"
#include "resources/resource_record.h"
#include "tools/probe_file_text.h"
#include "tools/synthetic_recording.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>

namespace {

constexpr int filter_half = 8;
constexpr double pulse_sigma_samples = 6;
constexpr double target_amplitude = 8000;
// The length must agree with angle_count and with the 3 segments set in rf_probe_phantom_probe,
// since make_frame indexes this array by angle.
constexpr double steering_degrees[3] = {-10, 0, 10};

double spacing_cm(const rf_probe_phantom& p)
{
    return 154000.0 / (2e6 * p.sample_rate);
}

int angle_count(const rf_probe_phantom& p)
{
    return p.kind == rf_probe_kind::steered ? 3 : 1;
}

// A scatterer in the probe's own coordinates: lateral position (beam) and sample along it.
struct scatterer {
    // Position and sample may be fractional. Amplitude is in output counts for a beam passing
    // straight through the scatterer, and is negative for about half of the speckle.
    double position, sample, amplitude;
};

// The sample along beam (v, angle) at which a scatterer echoes, and its distance from the
// beam's axis in cm.
void beam_coordinates(const rf_probe_phantom& p, const scatterer& s, int v, double angle, double& along,
                      double& across)
{
    const double spacing = spacing_cm(p);
    if (p.kind == rf_probe_kind::curved) {
        const double step = p.pitch / (2 * p.radius);
        const double centre = p.positions / 2.0;
        const double rho = p.radius + s.sample * spacing;
        // rho is the scatterer's distance from the centre of curvature and turn its angle from the
        // beam as seen from there; the probe's centre cancels out of the difference. On the beam
        // itself turn is 0, so along comes out as s.sample and across as 0.
        const double turn = (s.position - centre) * step - (v - centre) * step;
        along = (rho * std::cos(turn) - p.radius) / spacing;
        across = rho * std::sin(turn);
        return;
    }
    // A beam steered by +angle leans to smaller x with depth.
    const double dx = (s.position - v) * p.pitch, z = s.sample * spacing;
    // Rotates lateral offset and depth into the beam's own axes. At angle 0 this leaves s.sample
    // and dx. At 10 degrees, a scatterer on the beam's axis with s.sample = 500 echoes at 500 /
    // cos(10°) = 507.7, the slanted path being longer.
    along = (-dx * std::sin(angle) + z * std::cos(angle)) / spacing;
    across = dx * std::cos(angle) + z * std::sin(angle);
}

// Weights for 17 taps that sum to 1. With sigma a third of the half length, the outermost weights
// are down to exp(-4.5), about 0.011 of the middle one.
std::vector<double> gaussian_window()
{
    std::vector<double> g(2 * filter_half + 1);
    const double sigma = filter_half / 3.0;
    double sum = 0;
    for (int t = -filter_half; t <= filter_half; ++t)
        sum += g[static_cast<std::size_t>(t + filter_half)] = std::exp(-0.5 * t * t / (sigma * sigma));
    for (double& w : g)
        w /= sum;
    return g;
}

// The taps as the file gives them: the reader scales them by 0.9 to the wanted ones.
void file_taps(const rf_probe_phantom& p, std::vector<int>& real, std::vector<int>& imaginary)
{
    const double omega = 2 * std::numbers::pi * p.centre_freq / p.sample_rate;
    const std::vector<double> g = gaussian_window();
    for (int t = -filter_half; t <= filter_half; ++t) {
        // The 2 makes up for a complex band-pass keeping only one of the two halves of a real
        // signal's spectrum. Dividing by 0.9 cancels the scaling that loaded() applies afterwards.
        const double tap = 2 * g[static_cast<std::size_t>(t + filter_half)] * 65536 / 0.9;
        real.push_back(static_cast<int>(std::lround(tap * std::cos(omega * t))));
        imaginary.push_back(static_cast<int>(std::lround(tap * std::sin(omega * t))));
    }
}

// Uses the same float product and truncation that file_tap searches against, so the two must
// change together: 111 becomes 99. Taps 10 and 11 both load as 9, so the file may hold 10 where
// file_taps computed 11, with the same loaded value.
std::vector<int> loaded(const std::vector<int>& taps)
{
    std::vector<int> out;
    for (int tap : taps)
        out.push_back(static_cast<int>(static_cast<float>(tap) * 0.9f));
    return out;
}

std::vector<scatterer> content_scatterers(const rf_probe_phantom& p, bool displaced)
{
    std::vector<scatterer> all;
    if (p.content == rf_probe_content::points) {
        for (const rf_point_target& t : rf_probe_phantom_targets(p))
            all.push_back({static_cast<double>(t.position), static_cast<double>(t.sample), target_amplitude});
        return all;
    }
    std::mt19937 random(p.seed);
    // Reaches three positions past either edge, so that the outer beams get echoes from both
    // sides.
    std::uniform_real_distribution<double> position(-3, p.positions + 3), sample(0, p.samples);
    std::normal_distribution<double> amplitude(0, 1500);
    const int count = static_cast<int>(p.positions * p.samples / 12.0 * 4);
    for (int i = 0; i < count; ++i) {
        scatterer s{position(random), sample(random), amplitude(random)};
        // The shift is added after the draws, so with the same seed both frames hold the same
        // scatterers in the same order and differ only by the displacement.
        if (displaced) {
            s.position += p.shift_positions;
            s.sample += p.shift_samples;
        }
        all.push_back(s);
    }
    return all;
}

std::int16_t saturated(double value)
{
    // Clamped before the cast, which could not hold larger values: 40000 gives 32767.
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// One beam's samples: a Gaussian pulse at the carrier per scatterer (pairs at baseband for I/Q).
void fill_beam(const rf_probe_phantom& p, const std::vector<scatterer>& scatterers, int v, double angle,
               std::int16_t* out)
{
    const double omega = 2 * std::numbers::pi * p.centre_freq / p.sample_rate;
    const double beam_sigma = p.pitch * 0.7;
    std::vector<double> signal(static_cast<std::size_t>(p.samples), 0.0);
    for (const scatterer& s : scatterers) {
        // A cheap rejection before the trigonometry. The margin is 6 positions plus 0.3 of the
        // depth, because a steered beam drifts sideways on its way down: at a depth of 1.925 cm
        // and a pitch of 0.03 cm it is 25.25 positions, while a 10 degree beam drifts by 11.3.
        // Steering angles beyond about 16 degrees, whose tangent nears 0.3, would need a larger
        // factor.
        if (std::abs(s.position - v) > 6 + 0.3 * p.samples * spacing_cm(p) / p.pitch)
            continue;
        double along = 0, across = 0;
        beam_coordinates(p, s, v, angle, along, across);
        const double lateral = std::exp(-0.5 * across * across / (beam_sigma * beam_sigma));
        // Reached about 3.7 sigma, or 2.6 pitches, off the axis.
        if (lateral < 1e-3)
            continue;
        // Four sigma is 24 samples either way, where the envelope has fallen to exp(-8). An echo
        // centred well past the last sample gives first > last, and the loop adds nothing.
        const long first = std::max(0L, static_cast<long>(along - 4 * pulse_sigma_samples));
        const long last = std::min(static_cast<long>(p.samples) - 1, static_cast<long>(along + 4 * pulse_sigma_samples));
        for (long n = first; n <= last; ++n) {
            const double t = static_cast<double>(n) - along;
            const double envelope = s.amplitude * lateral * std::exp(-0.5 * t * t / (pulse_sigma_samples * pulse_sigma_samples));
            if (p.kind != rf_probe_kind::iq)
                signal[static_cast<std::size_t>(n)] += envelope * std::cos(omega * t);
            else if (n % 2 == 0) {
                // Pairs are interleaved: the even index holds the cosine part and the next one the
                // sine part, both taken at the even sample's time. The test on n + 1 keeps the
                // index inside the line when samples is odd.
                signal[static_cast<std::size_t>(n)] += envelope * std::cos(omega * t);
                signal[static_cast<std::size_t>(n) + (n + 1 < p.samples ? 1 : 0)] += envelope * std::sin(omega * t);
            }
        }
    }
    for (int n = 0; n < p.samples; ++n)
        out[n] = saturated(signal[static_cast<std::size_t>(n)]);
}

std::vector<std::int16_t> make_frame(const rf_probe_phantom& p, const std::vector<scatterer>& scatterers)
{
    const int angles = angle_count(p);
    std::vector<std::int16_t> frame(static_cast<std::size_t>(p.positions) * angles * p.samples);
    for (int v = 0; v < p.positions; ++v)
        for (int a = 0; a < angles; ++a) {
            const double angle = angles > 1 ? steering_degrees[a] * std::numbers::pi / 180 : 0;
            // Beams are stored position by position with their angles side by side: position 2 at
            // the middle of three angles is beam 1 + 2 * 3 = 7.
            fill_beam(p, scatterers, v, angle, frame.data() + static_cast<std::size_t>(a + v * angles) * p.samples);
        }
    return frame;
}

// The display image size that shows the whole field at the pixel size.
std::pair<int, int> image_size(const rf_probe_phantom& p)
{
    // The curved probe's image has a fixed size; the other kinds derive theirs from the field and
    // the pixel size.
    if (p.kind == rf_probe_kind::curved)
        return {768, 576};
    return {static_cast<int>(std::lround(p.positions * p.pitch / p.pixel_size_cm)),
            static_cast<int>(p.samples * spacing_cm(p) / p.pixel_size_cm)};
}

const char* kind_word(rf_probe_kind kind)
{
    switch (kind) {
    case rf_probe_kind::linear: return "linear";
    case rf_probe_kind::curved: return "curved";
    case rf_probe_kind::steered: return "steered";
    default: return "I/Q";
    }
}

}  // namespace

// The probe definition and the recording's fields both take the name from here, which keeps them
// equal.
wxString rf_probe_phantom_name(rf_probe_kind kind)
{
    return wxString::Format("Phantom %s probe", kind_word(kind));
}

// Integer division sets the grid: 127 positions give 31, 63 and 95, and 1000 samples give 250, 500
// and 750. The truth text calls this too, so it lists the same targets that were drawn.
std::vector<rf_point_target> rf_probe_phantom_targets(const rf_probe_phantom& p)
{
    std::vector<rf_point_target> targets;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            targets.push_back({p.positions * i / 4, p.samples * j / 4});
    return targets;
}

probe_definition rf_probe_phantom_probe(const rf_probe_phantom& p)
{
    probe_definition probe = cleared_probe_definition();
    probe.name = rf_probe_phantom_name(p.kind);
    probe.vectors = p.positions;
    probe.radius = p.kind == rf_probe_kind::curved ? p.radius : 0;
    probe.vector_scale = probe.effective_vector_scale = p.pitch;
    probe.centre_freq = probe.baseband_freq = p.centre_freq;
    probe.bandwidth = p.centre_freq * 0.6;
    if (p.kind == rf_probe_kind::steered) {
        probe.segments = 3;
        for (double d : steering_degrees)
            probe.steering_angles.push_back(d * std::numbers::pi / 180);
    }
    probe_rate_block block;
    block.external_clock = true;
    block.sample_rate = p.sample_rate;
    block.segment_offsets.assign(static_cast<std::size_t>(probe.segments) + 1, 0);
    if (p.kind != rf_probe_kind::iq) {
        std::vector<int> real, imaginary;
        file_taps(p, real, imaginary);
        block.filter_length = 2 * filter_half + 1;
        block.filter_half = filter_half;
        // Both filters get the same taps, stored as the reader would leave them, because
        // probe_file_text expects a definition as loaded.
        block.filter_pairs.assign(2, {loaded(real), loaded(imaginary)});
        probe.filters = 2;
        probe.filter_names = {"Low", "High"};
    }
    probe.rate_blocks = {block};
    return probe;
}

std::string rf_probe_phantom_file_text(const rf_probe_phantom& p)
{
    return probe_file_text(rf_probe_phantom_probe(p), "RF phantom probe written by qv_make_phantom");
}

std::vector<std::vector<std::int16_t>> rf_probe_phantom_frames(const rf_probe_phantom& p)
{
    std::vector<std::vector<std::int16_t>> frames;
    frames.push_back(make_frame(p, content_scatterers(p, false)));
    if (p.content == rf_probe_content::speckle_pair)
        frames.push_back(make_frame(p, content_scatterers(p, true)));
    return frames;
}

void make_rf_probe_recording(const rf_probe_phantom& p)
{
    const auto [width, height] = image_size(p);
    const std::vector<std::vector<std::int16_t>> frames = rf_probe_phantom_frames(p);
    frame_buffer->erase_frames(0, 0);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        auto rf = std::make_unique_for_overwrite<std::int16_t[]>(frames[k].size());
        std::memcpy(rf.get(), frames[k].data(), frames[k].size() * sizeof(std::int16_t));
        frame_buffer->push_image(make_rf_image_handle(std::move(rf), static_cast<std::int32_t>(frames[k].size()),
                                                      std::make_unique<std::uint8_t[]>(width * height),
                                                      width * height));
        frame_buffer->push_timestamp(132000000000000000ULL + k * 400000ULL);
        auto pose = std::make_unique<pose_t>();
        pose->z = static_cast<float>(k * 0.02);
        frame_buffer->push_position(make_pose_handle(std::move(pose)));
    }
    // Every steering angle counts as a vector of its own, so this times samples equals the length
    // of each frame pushed above.
    const int vectors = p.positions * angle_count(p);
    res->buf_width->write_no_changeprocs(width);
    res->buf_height->write_no_changeprocs(height);
    res->buf_rf->write_no_changeprocs(true);
    res->rf_vectors->write_no_changeprocs(vectors);
    res->rf_samples->write_no_changeprocs(p.samples);
    res->rf_freq->write_no_changeprocs(0);
    res->rf_filter->write_no_changeprocs(1);
    res->rf_focus->write_no_changeprocs(0);
    res->rf_focii->write_no_changeprocs(angle_count(p));
    res->rf_probe->write_no_changeprocs(-1);
    res->rf_probe_name->write_no_changeprocs(rf_probe_phantom_name(p.kind));
    res->frame_size->write_no_changeprocs(vectors * p.samples);
    res->frames_in_vol->write_no_changeprocs(1);
    res->pos_rec->write_no_changeprocs(true);
    res->xscale->write_no_changeprocs(p.pixel_size_cm);
    res->yscale->write_no_changeprocs(p.pixel_size_cm);
    res->rf_scale->write_no_changeprocs(p.pixel_size_cm);
    res->cal_date->write_no_changeprocs("synthetic");
    res->cal_probe->write_no_changeprocs(rf_probe_phantom_name(p.kind));
    res->buf_frames->write_no_changeprocs(static_cast<long>(frames.size()));
    auto* comments = res->comment->current_value();
    comments->assign({"Synthetic RF recording of known content for the " + wxString(kind_word(p.kind)) +
                      " phantom probe"});
    res->comment->write_no_changeprocs(comments);
    base_res_t::make_pending_writes_happen();
}

bool write_rf_probe_recording(const wxString& data_file_path, const rf_probe_phantom& p)
{
    make_rf_probe_recording(p);
    return write_current_recording(data_file_path) && write_probe_file_beside(data_file_path, rf_probe_phantom_file_text(p));
}

std::string rf_probe_phantom_truth(const rf_probe_phantom& p)
{
    std::ostringstream text;
    text << "RF recording for the " << kind_word(p.kind) << " phantom probe (probeP.cfg beside it): " << p.positions
         << " lateral positions x " << p.samples << " samples at " << p.sample_rate << " MHz, f0 " << p.centre_freq
         << " MHz.\n";
    if (p.content == rf_probe_content::points) {
        text << "Point targets at (position, sample):";
        for (const rf_point_target& t : rf_probe_phantom_targets(p))
            text << " (" << t.position << ", " << t.sample << ")";
        text << ".\n";
    } else {
        text << "Two speckle frames; the second is displaced by " << p.shift_samples << " samples along the beams and "
             << p.shift_positions << " positions across them.\n";
    }
    return text.str();
}

// The match is exact and case-sensitive, and kind is left untouched when the result is false. The
// word must not be null.
bool rf_probe_kind_from(const char* word, rf_probe_kind& kind)
{
    const std::pair<const char*, rf_probe_kind> kinds[] = {{"linear", rf_probe_kind::linear},
                                                           {"curved", rf_probe_kind::curved},
                                                           {"steered", rf_probe_kind::steered},
                                                           {"iq", rf_probe_kind::iq}};
    for (const auto& [name, value] : kinds)
        if (!std::strcmp(word, name)) {
            kind = value;
            return true;
        }
    return false;
}

// The path is read as UTF-8. Returns 0 once both the recording and its probe file are written;
// otherwise returns 1 without printing the truth text.
int write_rf_probe_phantom(const char* output, const rf_probe_phantom& p)
{
    if (!write_rf_probe_recording(wxString::FromUTF8(output), p))
        return 1;
    std::printf("Wrote %s, its image file and probeP.cfg.\n%s", output, rf_probe_phantom_truth(p).c_str());
    return 0;
}
