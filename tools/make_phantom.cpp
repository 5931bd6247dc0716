// qv_make_phantom: writes a synthetic recording (spheres and a plane in water, swept by a
// simulated probe) as a data file and its image file, through the program's own writer.
//
//   qv_make_phantom [--frames N] [--size WxH] [--rf VECTORSxSAMPLES] [--no-poses] [--icosphere MODEL.ply] FILE.qv
//   qv_make_phantom --plane-calibration FILE.qv   (a plane phantom for probe calibration)
//   qv_make_phantom --strain PERCENT [--volume-frames F] [--frames N] [--rf VECTORSxSAMPLES] FILE.qv
//     writes the RF strain phantom instead (a freehand sweep, or motor volumes of F frames) and
//     prints the strain it should show.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/icosphere_ply.h"
#include "tools/plane_calibration_recording.h"
#include "tools/record_session.h"
#include "tools/rf_phantom_recording.h"
#include "tools/rf_probe_phantom.h"
#include "tools/synthetic_recording.h"

namespace {

// Asked for, the usage goes to standard output; after a wrong argument, to standard error.
void usage(std::FILE* out = stderr)
{
    std::fprintf(out, "usage: qv_make_phantom [--frames N] [--size WxH] [--rf VECTORSxSAMPLES] [--no-poses] "
                      "[--icosphere MODEL.ply] FILE.qv\n");
    std::fprintf(out, "       qv_make_phantom --plane-calibration FILE.qv\n");
    std::fprintf(out, "       qv_make_phantom --strain PERCENT [--volume-frames F] [--frames N] [--rf VECTORSxSAMPLES] FILE.qv\n");
    std::fprintf(out, "       qv_make_phantom --rf-probe linear|curved|steered|iq [--speckle-pair] FILE.qv\n");
}

bool read_pair(const char* text, std::int32_t& a, std::int32_t& b)
{
    return std::sscanf(text, "%dx%d", &a, &b) == 2 && a > 0 && b > 0;
}

int write_strain_phantom(const char* output, const synthetic_recording_options& options, double strain_percent,
                         int volume_frames)
{
    rf_phantom_recording r;
    r.phantom.strain = strain_percent / 100;
    r.phantom.disc_radius = 0.5;
    if (options.rf) {
        r.phantom.vectors = options.rf_vectors;
        r.phantom.samples = options.rf_samples;
    }
    r.frames = options.frames;
    r.frames_in_volume = volume_frames;
    r.frame_spacing_cm = volume_frames > 1 ? 0.05 : 0.02;
    if (!write_rf_phantom_recording(wxString::FromUTF8(output), r))
        return 1;
    std::printf("Wrote %s and its image file: %d frames.\n%s", output, r.frames, rf_phantom_truth(r).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    synthetic_recording_options options;
    double strain_percent = 0;
    int volume_frames = 1;
    const char* output = nullptr;
    bool plane_calibration = false;
    const char* icosphere = nullptr;  // a sphere model inside the phantom, as a PLY file
    bool rf_probe = false;
    rf_probe_phantom probe_phantom;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && has_value) {
            options.frames = std::atoi(argv[++i]);
            if (options.frames < 1) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--size") && has_value) {
            if (!read_pair(argv[++i], options.width, options.height)) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--rf") && has_value) {
            options.rf = true;
            if (!read_pair(argv[++i], options.rf_vectors, options.rf_samples)) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--strain") && has_value) {
            strain_percent = std::atof(argv[++i]);
            if (!(strain_percent > 0 && strain_percent < 20)) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--volume-frames") && has_value) {
            volume_frames = std::atoi(argv[++i]);
            if (volume_frames < 1) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--plane-calibration")) {
            plane_calibration = true;
        } else if (!std::strcmp(argv[i], "--icosphere") && has_value) {
            icosphere = argv[++i];
        } else if (!std::strcmp(argv[i], "--rf-probe") && has_value) {
            rf_probe = true;
            if (!rf_probe_kind_from(argv[++i], probe_phantom.kind)) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--speckle-pair")) {
            probe_phantom.content = rf_probe_content::speckle_pair;
        } else if (!std::strcmp(argv[i], "--no-poses")) {
            options.with_poses = false;
        } else if (argv[i][0] != '-' && !output) {
            output = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (!output) {
        usage();
        return 2;
    }
    record_session session;
    if (!session.ok())
        return 1;
    if (plane_calibration) {
        const plane_calibration_options plane;
        if (!write_plane_calibration_recording(wxString::FromUTF8(output), plane))
            return 1;
        std::printf("Wrote %s and its image file: %d poses of a plane phantom, no calibration.\n%s", output, plane.poses,
                    describe_plane_calibration_truth(plane).c_str());
        return 0;
    }
    if (rf_probe)
        return write_rf_probe_phantom(output, probe_phantom);
    if (strain_percent > 0)
        return write_strain_phantom(output, options, strain_percent, volume_frames);
    if (!write_synthetic_recording(wxString::FromUTF8(output), options))
        return 1;
    std::printf("Wrote %s and its image file: %d frames.\n", output, options.frames);
    if (icosphere) {
        if (!write_icosphere_ply(icosphere, phantom_icosphere_centre_mm, phantom_icosphere_radius_mm,
                                 phantom_icosphere_subdivisions)) {
            std::fprintf(stderr, "Could not write %s\n", icosphere);
            return 1;
        }
        std::printf("Wrote the sphere model %s.\n", icosphere);
    }
    return 0;
}
