/*
 * Copies the probe definition and the RF display resources into a snapshot and uses it to convert
 * between RF positions and image pixels. current() refuses scales that are not positive, and the
 * conversions divide by them without checking again. Both conversions branch on radius: 0 means
 * straight scaling, otherwise polar coordinates around the centre of the probe's arc, with a
 * separate angle formula for a nearly closed arc. The snapshot does not follow later changes of
 * the settings.
 */
#include "views/rf_image_geometry.h"

#include "resources/resource_record.h"
#include "strain/probe_definition.h"

#include <wx/log.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double sound_speed = 154000.0;  // cm/s
constexpr double full_circle_angle = 15.0 * std::numbers::pi / 16.0;

// Warns once for each different fault, not at every repaint of the overlays that ask.
void warn_once(const wxString& text)
{
    // Just the latest text is remembered: the messages A, A, B, A log three times.
    static wxString last;
    if (text == last)
        return;
    last = text;
    wxLogWarning("%s", text);
}

} // namespace

std::optional<rf_image_geometry> rf_image_geometry::current()
{
    rf_image_geometry g;
    g.radius = rf_probe.radius;
    g.start_angle = rf_probe.start_angle;
    g.vectors = rf_probe.vectors;
    g.steering_angles = rf_probe.steering_angles;
    g.vector_scale = rf_probe.vector_scale;
    g.effective_vector_scale = rf_probe.effective_vector_scale;
    // Without a block for this frequency the sample rate stays 0, which the first check below
    // turns into a warning and an empty result.
    if (const probe_rate_block* block = rf_probe.rate_block(static_cast<int>(res->rf_freq->read())))
        g.sample_rate = block->sample_rate;
    g.rf_scale = res->rf_scale->read();
    g.vid_x = static_cast<double>(res->vid_xpos->read());
    g.vid_y = static_cast<double>(res->vid_ypos->read());
    g.vector_offset = static_cast<double>(res->rf_vector_offset->read());
    g.sample_offset = static_cast<double>(res->rf_sample_offset->read());
    // to_image divides by this and takes a remainder with it, so it is at least 1.
    g.focal_zones = static_cast<int>(std::max(1L, static_cast<long>(res->rf_focii->read())));
    g.focus = static_cast<int>(res->rf_focus->read());
    g.samples = static_cast<int>(res->rf_samples->read());
    g.image_width = static_cast<double>(res->buf_width->read());
    g.image_height = static_cast<double>(res->buf_height->read());
    // Not positive would turn infinities into vector and sample indices.
    if (!(g.sample_rate > 0.0)) {
        warn_once(wxString::Format("The RF sample rate %g MHz is not positive: RF positions cannot be shown.",
                                   g.sample_rate));
        return std::nullopt;
    }
    if (!(g.vector_scale > 0.0) || !(g.effective_vector_scale > 0.0)) {
        warn_once(wxString::Format("The probe's vector scale %g cm is not positive: RF positions cannot be shown.",
                                   g.vector_scale));
        return std::nullopt;
    }
    if (!(g.rf_scale > 0.0)) {
        warn_once(wxString::Format("RES_RF_SCALE %g is not positive: RF positions cannot be shown.", g.rf_scale));
        return std::nullopt;
    }
    return g;
}

double rf_image_geometry::samples_per_pixel() const
{
    // Sound goes down and back, hence 2000000 per MHz: 40 MHz at 0.01 cm per pixel gives 800000 /
    // 154000, about 5.19 samples per pixel.
    return sample_rate * 2000000.0 * rf_scale / sound_speed;
}

double rf_image_geometry::half_angle(double scale) const
{
    return scale / (2.0 * radius) * vectors * 0.5;
}

double rf_image_geometry::apex_row(double half) const
{
    // Below a half angle of 90 degrees the centre lies above the image, at the height that puts
    // sample 0 of the outermost vectors on row 0; wider fields have it at mid-height.
    return half < std::numbers::pi / 2.0 ? -std::cos(half) * radius / rf_scale : image_height * 0.5;
}

bool rf_image_geometry::full_circle(double half) const
{
    return half > full_circle_angle;
}

image_point rf_image_geometry::to_image(double v, double s, double o) const
{
    const double d = samples_per_pixel();
    if (radius == 0.0 && steering_angles.empty())
        return {(vector_offset + v + o) * vector_scale / rf_scale - vid_x, (sample_offset + s) / d - vid_y};
    if (radius == 0.0) {
        const int zones = std::max(1, focal_zones);
        // Successive vectors step through the focal zones and advance by 1 / zones of a spacing:
        // with 3 zones and focus 0, vector 5 takes angle 2 and lies at 5 / 3 spacings.
        const int slot = focus + static_cast<int>(std::trunc(v)) % zones;
        const double theta = steering_angles[std::clamp<std::size_t>(slot, 0, steering_angles.size() - 1)];
        const double y = std::cos(theta) * (sample_offset + s) / d - vid_y;
        const double lead = std::max(0.0, std::tan(steering_angles[0]) * samples / d);
        return {(vector_offset + v / zones + o) * vector_scale / rf_scale + lead - vid_x - std::tan(theta) * y, y};
    }
    const double half = half_angle(effective_vector_scale);
    // Angles count from straight down, so the middle vector has phi 0.
    double phi = (v + o - vectors / 2.0) * effective_vector_scale / (2.0 * radius);
    if (full_circle(half))
        phi = -(start_angle * std::numbers::pi / 180.0 + phi);
    const double rho = s / d + radius / rf_scale;
    return {image_width * 0.5 - vid_x + rho * std::sin(phi), apex_row(half) - vid_y + rho * std::cos(phi)};
}

image_point rf_image_geometry::to_rf(const image_point& p) const
{
    const double d = samples_per_pixel();
    if (radius == 0.0)
        return {(vid_x + p.x) / (vector_scale / rf_scale) - vector_offset, (vid_y + p.y) * d - sample_offset};
    const double half = half_angle(vector_scale);
    const double dy = p.y - (apex_row(half) - vid_y);
    const double dx = p.x - (image_width * 0.5 - vid_x);
    const double sample = (std::sqrt(dx * dx + dy * dy) - radius / rf_scale) * d;
    const double theta = std::atan2(dx, dy);
    if (!full_circle(half))
        return {2.0 * theta * radius / vector_scale + vectors * 0.5, sample};
    // Solves to_image's full-circle angle for the vector. The result can fall outside the range by
    // a turn, so -6 of 256 vectors becomes 250.
    double vector = vectors * 0.5 - (start_angle * std::numbers::pi / 180.0 + theta) * 2.0 * radius / vector_scale;
    if (vector < 0.0)
        vector += vectors;
    else if (vector >= vectors)
        vector -= vectors;
    return {vector, sample};
}
