// A tracked recording in real time, shared by its tests and benchmark: the machine's clock,
// the simulated frame grabber, a simulated Fastrak on a pseudo-terminal sending its replies
// paced at the line speed, and the probe running round a circle at about 300 mm/s.
// Optionally every core is kept busy by processes of its own, the program has no real-time
// rights, and the tracker falls silent for a second mid-recording. The data set is saved and
// read back, and every saved frame's pose is compared with the path at its time.
//
// Two kits record so: this one runs the position layer, the pairer and the recorder with the
// GUI thread kept as busy as the painting views keep it (no display needed);
// recording_in_program runs the program itself, its views painting the live frames.
#pragma once

#include "platform/simulated_tracker_line.h"
#include "positions/position_source_types.h"
#include "capture_listeners.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class published_poses;

struct real_time_recording_setup {
    int baud = 115200;
    double seconds = 4.0;     // of recording
    bool busy_cores = true;   // one busy process per core
    bool no_real_time = true;  // the program may not raise any thread to real-time priority
    bool outage = false;      // the tracker answers nothing for 1 s from the middle of the recording
    bool line_closed = false;  // the program only: the tracker's line closes in the middle, which stops the recording
    unsigned seed = 1;        // draws the busy spells of the stand-in for the views, the late stretches and the holds
    // The tracker and how the program is told to look for it; a Polaris counts its frames at
    // `polaris_rate` a second (the program's kit: a Fastrak only).
    simulated_tracker_model model = simulated_tracker_model::fastrak;
    int detect = pos_detect_fastrak;
    int polaris_rate = 60;
    // Replies handed over late in half-second stretches by up to this many ticks, and write calls
    // held up to this many at random once the tracker is found (the position layer's kit only).
    std::uint64_t late_stretch_max = 0;
    std::uint64_t hold_max = 0;
    wxString review_picture;  // the program only: a picture of the review view at the end, in this file
};

struct real_time_recording_figures {
    bool tracker_found = false;        // the simulated Fastrak was found on its port
    std::size_t frames = 0;            // saved with a pose
    double median_mm = 0.0;            // median distance to the path
    double p95_mm = 0.0;               // 95th percentile
    double max_mm = 0.0;
    double sample_p95_mm = 0.0;        // the tracker's published poses against the path at their stamps
    double sample_max_mm = 0.0;
    // The published sample farthest from the path, beside the exchange whose frame its pose is
    // and that exchange's neighbours (the position layer's kit only). A text of fixed size: the
    // figures cross a pipe from a recording's own process.
    char farthest_sample[1024] = {};
    // Saved frames inside the stretch the device left unmeasured through its silence that no two
    // published samples bracket (the aim is none).
    std::size_t frames_in_outage = 0;
    std::size_t frames_near_outage = 0;  // saved frames within 0.1 s of it, either side
    // The grabber's frames of the recording by its own stamps, from the press of Record to its
    // release, less those of the stretch the outage left without samples, and how many of them
    // were saved with a pose.
    std::size_t grabbed_frames = 0;
    std::size_t grabbed_frames_saved = 0;
    // Of the grabbed frames, those the image source handed over: the rest were lost before
    // the pairer saw them, and the handed-over frames not saved were refused a pose.
    std::size_t grabbed_frames_handed_over = 0;
    // Of the handed-over frames, those two published samples bracket, both seen, no missing one
    // between them and no further apart than the pairer's widest bracket, and, where the two lie
    // more than one and a half spacings apart (a sample lost between them), whose path the
    // pairer's history of those samples reads as bending little enough to pose them: the frames
    // the program could pair with the samples a loaded machine let the tracker's reader take,
    // and how many of them were saved.
    std::size_t pairable_frames = 0;
    std::size_t pairable_frames_saved = 0;
    // Bracketed frames across such a gap that the pairer's history does not pose: the path, as
    // the samples on either side show it, bends too much for the straight line between the two
    // (or no seen sample on either side shows how much).
    std::size_t bent_gap_frames = 0;
    double unsampled_ms = 0.0;         // the outage's stretch without samples
    bool real_time_refused = false;    // a thread asking for real-time priority was refused
    bool saved = false;                // the data set was written and read back
    std::size_t review_paints = 0;     // the review view's paints while recording (the program only)
    std::size_t live_frames_shown = 0;  // live frames it showed meanwhile (the program only)
    int dialogs = 0;                   // dialogs the program opened, each cancelled (the program only)
    // The frames the grabber sent, by its own stamps, between the press of Record and its
    // release (or the stop the tracker's loss made) as the program timed them; of them, those
    // saved; and saved frames the grabber did not send in that stretch (the aim is none).
    std::size_t sent_while_recording = 0;
    std::size_t sent_saved = 0;
    std::size_t saved_outside_recording = 0;
    // The program's count of the recording's frames withheld for want of a pose, and of those
    // left in the image source when its stop could wait no longer (the program only).
    std::uint64_t counted_without_pose = 0;
    std::size_t counted_not_taken = 0;
    std::uint64_t counted_lost = 0;  // given up by the grabber's full queue, said by its lost-frames report
    // The program's times of the press and the release lie between the moments the run pressed
    // and released Record (closed the line), and the recording had ended when it was saved.
    bool recording_timed_by_the_presses = false;
};

real_time_recording_figures run_real_time_recording(const real_time_recording_setup& setup);

// --- What the two kits share --------------------------------------------------------------

// The probe's path on the machine's clock, from `start`.
using probe_path = std::function<simulated_pose(int sensor, std::uint64_t ticks)>;
probe_path circle_path_from(std::uint64_t start);

// The times the simulated device measured the poses it answered with, noted on its side of
// the line: a request is answered with the device's latest internal frame, measured before the
// request came, so the stretch it left unmeasured is its own, not the test's clock's.
class device_measurements {
public:
    // `path`, noting every time the device measures on it. The log outlives the line.
    probe_path noting(probe_path path);
    std::vector<std::uint64_t> times() const;

private:
    mutable std::mutex lock;
    std::vector<std::uint64_t> taken;
};

// The setup's simulated tracker, following `path` on `clock`.
std::unique_ptr<simulated_tracker_line> kit_tracker_line(const real_time_recording_setup& setup, probe_path path,
                                                         std::function<std::uint64_t()> clock);

// The tracker's second of silence from `at` on, stepped as time passes; nothing unless wanted.
class line_outage {
public:
    line_outage(simulated_tracker_line& line, bool wanted, std::uint64_t at) : line(line), wanted(wanted), at(at) {}
    void step(std::uint64_t now);
    std::uint64_t silenced = 0;   // when the line fell silent
    std::uint64_t answering = 0;  // when it answered again

private:
    simulated_tracker_line& line;
    bool wanted;
    std::uint64_t at;
};

// The times of the frames the image source delivers while it lives, and when it began to
// listen (as recording began).
class delivered_frames {
public:
    delivered_frames();

    std::vector<std::uint64_t> times;
    std::uint64_t since = 0;

private:
    event_listener listener;
};

// The fraction of the grabber's frames saved with a pose; 1 when there were none.
double saved_fraction(const real_time_recording_figures& figures);

// The grabber's own stamps of the frames it sent, and the recording as the program timed it.
struct sent_frames {
    std::vector<std::uint64_t> stamps;
    std::uint64_t from = 0;   // the press of Record
    std::uint64_t until = 0;  // its release, or the stop the program made
};

// Counts the grabber's frames sent from the press to before the release, and those of them in
// the frame buffer; saved frames that are not among them are counted apart.
void count_sent_frames(const sent_frames& sent, real_time_recording_figures& figures);

// The published sample farthest from `path` at its stamp, beside the exchange whose measured
// frame its pose is (the nearest on the path) and that exchange's neighbours, times in ms from
// the stamp.
std::string describe_farthest_sample(const published_poses& published, const probe_path& path,
                                     const std::vector<simulated_exchange>& exchanges);

// Writes the recording as a data set in `folder`, reads it back into the frame buffer and
// compares every saved frame's pose, and every pose published, with the path; counts the
// grabber's frames that were saved, and those saved inside the stretch the device left
// unmeasured through its silence that no two published samples bracket.
void measure_saved_recording(const wxString& folder, const probe_path& path, const published_poses& published,
                             const line_outage& outage, const device_measurements& measured,
                             const delivered_frames& delivered, const sent_frames& sent,
                             real_time_recording_figures& figures);
