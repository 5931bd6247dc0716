// The correction job's steps: frames fed one by one, each sweep closed by the fit and checked
// before its records join the finished ones.
#include "reslice/build_rules.h"
#include "reslice/image_correlation.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Movements (cm) above which a result is doubted; NaN counts as above.
constexpr double position_limit = 0.5;
constexpr double pressure_limit = 2.0;
// This one limit serves both movements when nobody is asked: 0.2 cm, the 2 mm named in the message
// of finish_correction.
constexpr double automatic_limit = 0.2;

bool above(double movement, double limit)
{
    // Comparisons with NaN are false, so the negated form makes NaN true where a plain movement >
    // limit would let it pass. A movement equal to the limit is not above it.
    return !(movement <= limit);
}

bool pose_is_finite(const pose_t& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.azimuth) &&
           std::isfinite(p.elevation) && std::isfinite(p.roll);
}

} // namespace

// Adds one frame to the open sweep and correlates it with the last frame taken in. A frame left
// out returns false before previous is touched, so the next usable frame is measured against the
// last good one, across the gap.
bool image_correlation::correct_frame(std::int32_t frame)
{
    if (!valid || frame < 0 || frame >= static_cast<std::int32_t>(frame_buffer->images.size()) ||
        frame >= static_cast<std::int32_t>(frame_buffer->positions.size()))
        return false;
    const pose_handle pose = frame_buffer->positioncp(frame);
    const image_handle image = frame_buffer->imagecp(frame);
    // The first factor is widened before multiplying, so the product is formed in 64 bits.
    const std::int64_t pixels = std::int64_t(res->buf_width->read()) * res->buf_height->read();
    if (!pose || !image || image.image() == nullptr || image.image_size() < pixels) {
        wxLogWarning("Frame %li has no pose or no whole image: it is left out of the correction.", long(frame));
        return false;
    }
    if (progress && !progress->update(frame, wxString::Format("Currently correcting frame %li of %li.", long(frame),
                                                               long(res->buf_frames->read())))) {
        invalidate("The correction was cancelled.");
        return false;
    }
    // The record's index is known before it is appended. Positions are kept as indexes because
    // push_back may move the records in memory.
    current = static_cast<int>(work_records.size());
    correction_record record;
    record.frame = frame;
    record.image = image;
    // The corrected values start equal to the recorded ones, so the first frame of a sweep, which
    // has no predecessor to correlate with, stays where it was recorded.
    record.recorded_transform = mtx_multiply(mtx_from_pose_f(*pose.pose()), calibration);
    record.corrected_transform = record.recorded_transform;
    record.corrected_pose = *pose.pose();
    const int height = static_cast<int>(deformation.size());
    if (correct_pressure)
        record.row_shifts = std::make_unique<float[]>(static_cast<std::size_t>(height));  // zeros
    // The record must be in the list before correlate runs, since that method looks it up through
    // current.
    work_records.push_back(std::move(record));
    // previous is -1 until a sweep has its first record. From then on the lateral and depth match
    // comes first, and the deformation estimate follows it for pressure jobs.
    if (previous >= 0) {
        correlate();
        if (correct_pressure) {
            const std::unique_ptr<std::uint8_t[]> resampled = resample_previous();
            if (resampled)
                estimate_deformation(resampled.get());
        }
    }
    // Moved on only after the steps above, which need both ends of the pair.
    previous = current;
    return true;
}

// Closes the sweep in a fixed order: fit, check of the numbers, hand-over of the records, reset
// for the next sweep, then the verdict on the movements. When it returns before the fit, the two
// output values are left as the caller set them.
bool image_correlation::finish_correction(double* position_movement, double* pressure_movement)
{
    // One frame gives no pair to correlate, and work_records.back() below needs a list that is not
    // empty.
    if (valid && work_records.size() <= 1)
        invalidate("A sweep of fewer than two frames cannot be corrected.");
    if (!valid)
        return false;
    // Kept now because the records are moved away and cleared before the messages and the end test
    // use it.
    const std::int32_t last = work_records.back().frame;
    if (progress)
        progress->update(last, "Optimising corrected positions to recorded positions");
    if (correct_pressure)
        normalise_pressure();
    adjust_positions(position_movement, pressure_movement);
    // Tested while the records are still in work_records. The outcome is acted on only after the
    // reset, so a sweep with bad numbers leaves no state behind for the next one.
    const bool finite = records_are_finite(work_records) && std::isfinite(*position_movement) &&
                        std::isfinite(*pressure_movement);
    for (correction_record& record : work_records) {
        record.image.release();
        finished_records.push_back(std::move(record));
    }
    work_records.clear();
    // Without this the first frame of the next sweep would be correlated with the last frame of
    // this one, and would inherit its accumulated corrections.
    previous = -1;
    accumulated_correction = mtx_identity();
    accumulated_lateral_correction = mtx_identity();
    std::fill(deformation.begin(), deformation.end(), 0.0f);
    if (!finite) {
        invalidate(wxString::Format("The correction of the sweep ending at frame %li gave no usable numbers.",
                                    long(last)));
        wxLogWarning("%s", failure_);
        return false;
    }
    // With a user present, large movements lead to a question. Otherwise the stricter automatic
    // limit decides alone.
    if (asks_user_) {
        ask_about_movement(*position_movement, *pressure_movement);
        // Frames count from 0, so with 100 frames the sweep ending at frame 99 is the last and the
        // progress window can go.
        if (last + 1 == res->buf_frames->read())
            progress.reset();
    } else if (beyond_automatic_limit(*position_movement, *pressure_movement)) {
        invalidate(wxString::Format("The sweep ending at frame %li would move by over 2 mm: positions kept as "
                                    "recorded.",
                                    long(last)));
    }
    return valid;
}

// Returns an empty string when the movements are small enough to need no question; callers test
// for that.
wxString unreliable_correction_question(bool correct_pressure, double position_movement, double pressure_movement)
{
    // For example 0.3 cm of position and 1.2 cm of pressure movement pass without a question,
    // while 0.6 cm of position movement asks and is shown as 6.00 mm.
    if (correct_pressure) {
        if (!above(position_movement, position_limit) && !above(pressure_movement, pressure_limit))
            return {};
        return wxString::Format("Maximum movement of data is:\n %.2lf mm due to pressure\n %.2lf mm due to "
                                "positions.\n\nCorrections over 20 mm (pressure) or 5 mm (positions) are unlikely "
                                "to be reliable:\ncontinue with these results anyway?",
                                pressure_movement * 10, position_movement * 10);
    }
    // Without pressure correction both movements are held to the 0.5 cm limit, though the text
    // names only the position movement.
    if (!above(position_movement, position_limit) && !above(pressure_movement, position_limit))
        return {};
    return wxString::Format("Maximum movement of data is:\n %.2lf mm due to positions.\n\nCorrections over 5 mm are "
                            "unlikely to be reliable:\ncontinue with these results anyway?",
                            position_movement * 10);
}

bool beyond_automatic_limit(double position_movement, double pressure_movement)
{
    return above(position_movement, automatic_limit) || above(pressure_movement, automatic_limit);
}

void image_correlation::ask_about_movement(double position_movement, double pressure_movement)
{
    const wxString question = unreliable_correction_question(correct_pressure, position_movement, pressure_movement);
    // The empty test comes first, so the service is called only when there is something to ask.
    // Answering no invalidates the job.
    if (!question.empty() && !installed_reslice_services().ask_yes_no("Correction unreliable", question))
        invalidate("The correction was judged unreliable and not kept.");
}

bool image_correlation::records_are_finite(const std::vector<correction_record>& records) const
{
    const std::size_t height = deformation.size();
    return std::all_of(records.begin(), records.end(), [&](const correction_record& r) {
        if (!mtx_is_finite(r.corrected_transform) || !pose_is_finite(r.corrected_pose))
            return false;
        // Records without row shifts pass. The others hold one value per entry of deformation, the
        // size correct_frame allocated them with.
        return !r.row_shifts ||
               std::all_of(r.row_shifts.get(), r.row_shifts.get() + height, [](float s) { return std::isfinite(s); });
    });
}
