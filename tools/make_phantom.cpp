// qv_make_phantom: writes a synthetic recording (spheres and a plane in water, swept by a
// simulated probe) as a data file and its image file, through the program's own writer.
//
//   qv_make_phantom [--frames N] [--size WxH] [--rf VECTORSxSAMPLES] [--no-poses] [--straight MM]
//                   [--icosphere MODEL.ply] [--contours] FILE.qv
//   qv_make_phantom --plane-calibration FILE.qv   (a plane phantom for probe calibration)
//   qv_make_phantom --strain PERCENT [--volume-frames F] [--elevational-shift FRAMES] [--frames N]
//                   [--rf VECTORSxSAMPLES] FILE.qv
//     writes the RF strain phantom instead (a freehand sweep, or motor volumes of F frames, each
//     optionally moved along the sweep by part of a frame) and prints the strain it should show.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ct_bone_phantom.h"
#include "tools/contour_sections.h"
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
                      "[--straight MM] [--icosphere MODEL.ply] [--contours] FILE.qv\n");
    std::fprintf(out, "       qv_make_phantom --plane-calibration FILE.qv\n");
    std::fprintf(out, "       qv_make_phantom --ct-bone FOLDER   (a CT bone phantom series and its outer_surface.ply)\n");
    std::fprintf(out, "       qv_make_phantom --strain PERCENT [--volume-frames F] [--elevational-shift FRAMES] [--frames N] "
                      "[--rf VECTORSxSAMPLES] FILE.qv\n");
    std::fprintf(out, "       qv_make_phantom --rf-probe linear|curved|steered|iq [--speckle-pair] FILE.qv\n");
}

// Reads two positive numbers joined by an "x": "320x240" converts both and passes, "320" converts
// one and fails, "0x240" fails because the first number is zero. The targets may already be
// overwritten when it returns false, so a caller must stop rather than go on with them.
bool read_pair(const char* text, std::int32_t& a, std::int32_t& b)
{
    return std::sscanf(text, "%dx%d", &a, &b) == 2 && a > 0 && b > 0;
}

// Copies the command line's choices over the phantom's defaults, writes the recording and returns
// the process exit code for main to pass on. Of the general options it reads just the frame count
// and the RF size.
int write_strain_phantom(const char* output, const synthetic_recording_options& options, double strain_percent,
                         int volume_frames, double elevational_shift)
{
    rf_phantom_recording r;
    // The phantom takes a fraction, the command line a percentage: 2 becomes 0.02.
    r.phantom.strain = strain_percent / 100;
    r.phantom.disc_radius = 0.5;
    // Without --rf the phantom keeps its own vector and sample counts.
    if (options.rf) {
        r.phantom.vectors = options.rf_vectors;
        r.phantom.samples = options.rf_samples;
    }
    r.frames = options.frames;
    r.frames_in_volume = volume_frames;
    // More than one frame per volume means motor volumes, spaced 0.05 cm apart; a freehand sweep
    // uses 0.02 cm.
    r.frame_spacing_cm = volume_frames > 1 ? 0.05 : 0.02;
    // The shift is between volumes, so it has no meaning for a freehand sweep. With no shift the
    // elevational beam also stays at its default.
    if (volume_frames > 1 && elevational_shift != 0) {
        r.elevational_beam = 0.7;
        r.elevational_shift = elevational_shift;
    }
    if (!write_rf_phantom_recording(wxString::FromUTF8(output), r))
        return 1;
    // The truth text is worked out from the same r that was written, so r must not change between
    // the two calls.
    std::printf("Wrote %s, its image file and probeP.cfg: %d frames.\n%s", output, r.frames, rf_phantom_truth(r).c_str());
    return 0;
}

} // namespace

// Parses all the arguments first, then runs one kind of output. If several kinds are asked for,
// the order of the tests after the loop decides: CT bone, plane calibration, RF probe, strain,
// contours, then the plain recording. Exit codes are 0 for success, 1 for a failed write or
// session and 2 for wrong arguments.
int main(int argc, char** argv)
{
    synthetic_recording_options options;
    // Zero doubles as "no strain phantom asked for", which works because the parser accepts
    // nothing but values above zero.
    double strain_percent = 0;
    int volume_frames = 1;
    double elevational_shift = 0;  // frames along the sweep between motor volumes
    const char* output = nullptr;
    bool plane_calibration = false;
    bool ct_bone = false;  // output names a folder for the CT bone phantom
    const char* icosphere = nullptr;  // a sphere model inside the phantom, as a PLY file
    bool contours = false;            // the spheres' cross-sections as objects' contours
    bool rf_probe = false;
    rf_probe_phantom probe_phantom;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value matches only if another argument follows. A trailing
        // "--frames" therefore drops through to the last branch and gets the usage text.
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--frames") && has_value) {
            options.frames = std::atoi(argv[++i]);
            // atoi gives 0 for text that isn't a number, so this test rejects that as well as zero
            // and negative counts.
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
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. Both ends are excluded: 20 itself is an error.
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
        } else if (!std::strcmp(argv[i], "--elevational-shift") && has_value) {
            char* end = nullptr;
            elevational_shift = std::strtod(argv[++i], &end);
            // After ++i, argv[i] is the value itself. An end pointer still at its start means
            // nothing was converted, and a remaining character means trailing text, as in "0.5x".
            // Negative shifts are allowed, down to -4.
            if (end == argv[i] || *end != '\0' || !(std::abs(elevational_shift) <= 4)) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--plane-calibration")) {
            plane_calibration = true;
        } else if (!std::strcmp(argv[i], "--ct-bone")) {
            ct_bone = true;
        } else if (!std::strcmp(argv[i], "--icosphere") && has_value) {
            icosphere = argv[++i];
        } else if (!std::strcmp(argv[i], "--straight") && has_value) {
            options.straight_spacing_mm = std::atof(argv[++i]);
            // Refuses zero, negatives, NaN and text without a number, which atof turns into 0.
            if (!(options.straight_spacing_mm > 0)) {
                usage();
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--contours")) {
            contours = true;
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
            // The first argument without a dash is the output; a second one falls to the usage
            // error below.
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
    if (ct_bone) {
        const std::string folder = output;
        // The surface is attempted only once the series has been written.
        if (!write_ct_bone_phantom_series(folder) || !write_ct_bone_phantom_surface(folder + "/outer_surface.ply")) {
            std::fprintf(stderr, "Could not write the CT bone phantom into %s\n", output);
            return 1;
        }
        return 0;
    }
    // Stays alive until main returns, so it spans all the writers below; the CT bone series above
    // is made without it.
    record_session session;
    if (!session.ok())
        return 1;
    if (plane_calibration) {
        // This kind uses its own defaults, so --frames and --size don't affect it; the number of
        // frames is its pose count, 24.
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
        return write_strain_phantom(output, options, strain_percent, volume_frames, elevational_shift);
    if (contours) {
        const int written = write_contour_phantom_recording(wxString::FromUTF8(output), options);
        // A negative result means failure; zero contours still counts as success.
        if (written < 0)
            return 1;
        std::printf("Wrote %s and its image file: %d frames, %d contours of the spheres in objects 0-2.\n", output,
                    options.frames, written);
        return 0;
    }
    if (!write_synthetic_recording(wxString::FromUTF8(output), options))
        return 1;
    std::printf("Wrote %s and its image file: %d frames.\n", output, options.frames);
    // Runs after the recording is written, so a failure here gives exit code 1 with the recording
    // already in place.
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
