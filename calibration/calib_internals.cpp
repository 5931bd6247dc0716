/*
 * Turns the calibration settings and the shown frames into a detected line or point target and
 * publishes the outcome through resources. Setting changes arrive at change_line_detect, which
 * refreshes the kernels, the region and its stripes; frames and clicks arrive through the hooks
 * installed at the end. For a line, each stripe gives one edge point, and a consensus fit over
 * these points decides between accept and reject. Both detections need a region laid out for the
 * current buffer size, and both store their result before they write the availability resource.
 * Overlays are drawn only while a review target is set.
 */
#include "calibration/calib_internals.h"

#include "calibration/point_detection.h"
#include "calibration/review_calibration_hooks.h"
#include "resources/resource_record.h"
#include "resources/saturated_int.h"
#include "views/review_image_drawing.h"

#include <wx/string.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// Overlay colours of the detection drawing.
constexpr int band_colour = 1;
constexpr int fit_colour = 2;
constexpr int edge_point_colour = 3;
constexpr int point_marker_colour = 1;
constexpr int track_colour = 2;

// Serves both registration and removal, so the two lists cannot drift apart. The gradient,
// inversion, pixel threshold and accept ratio have no branch of their own in change_line_detect:
// they are read afresh for each frame, so nothing has to be rebuilt for them.
std::vector<base_res_t*> watched_resources()
{
    return {res->buf_width, res->buf_height, res->cal_stripes, res->cal_sigma,
            res->cal_mingrad, res->cal_invert, res->cal_pixthresh, res->cal_accept_ratio};
}

void show_detection_message(const wxString& text)
{
    res->cal_message_2->write(text);
}

} // namespace

// Clamps while the value is still a long, so that a huge setting cannot wrap in the cast: 3 gives
// 5, 250 gives 100.
int usable_stripe_count(long stripes)
{
    return static_cast<int>(std::clamp(stripes, 5L, 100L));
}

calib_internals::calib_internals()
    : line_detect_proc(std::make_unique<pmf_functor<calib_internals>>(this, &calib_internals::change_line_detect))
{
    for (base_res_t* resource : watched_resources())
        resource->add_proc(line_detect_proc.get());
    // The spans made by resize must exist before the stripes are laid out over them.
    region.resize(res->buf_width->read(), res->buf_height->read());
    update_roi_stripes(res->cal_stripes->read());
    build_kernels();
}

// The resources were given a bare pointer to line_detect_proc, so it is taken off each of them
// before the member that owns it is destroyed.
calib_internals::~calib_internals()
{
    for (base_res_t* resource : watched_resources())
        resource->remove_proc(line_detect_proc.get());
}

void calib_internals::build_kernels()
{
    make_gaussian_derivative_kernel(res->cal_sigma->read(), normal_kernel);
    make_mirrored_gaussian_derivative_kernel(res->cal_sigma->read(), flipped_kernel);
}

void calib_internals::change_line_detect()
{
    if (res->cal_sigma->has_changed())
        build_kernels();
    const bool width_changed = res->buf_width->has_changed();
    if (width_changed || res->buf_height->has_changed())
        region.resize(res->buf_width->read(), res->buf_height->read());  // a user-defined region is lost
    if (res->cal_stripes->has_changed() || width_changed)
        update_roi_stripes(res->cal_stripes->read());
    res->redisplay_review_window->write();
}

void calib_internals::update_roi_stripes(long stripes)
{
    region.update_stripes(usable_stripe_count(stripes));
    // Read after update_stripes, which sets the capacity. With this room reserved, filling the
    // list during a detection does not reallocate.
    stripe_points.reserve(static_cast<std::size_t>(region.stripe_capacity()));
}

bool calib_internals::start_roi_definition()
{
    region.start_definition();
    // Line detection is refused until the region is closed, so a temporal calibration left running
    // would record nothing but rejected lines.
    temporal.stop();
    return true;
}

bool calib_internals::add_roi_point(int x, int y, int button)
{
    switch (region.add_point(x, y, button, review_target)) {
    case calibration_roi::click_outcome::only_final_left:
        res->cal_message_1->write("Now choose final point.");
        return false;
    case calibration_roi::click_outcome::closed: {
        // The new polygon has replaced the old spans, so the stripes must be spread over it before
        // the next frame is analysed.
        update_roi_stripes(res->cal_stripes->read());
        const wxString blank(' ', 27);
        res->cal_message_1->write_no_changeprocs(blank);
        res->cal_message_2->write(blank);
        return true;
    }
    default:
        return false;
    }
}

void calib_internals::draw_roi(int colour)
{
    region.draw(review_target, colour);
}

void calib_internals::detect_line(const image_handle& image, const pose_handle& pose, std::uint64_t time)
{
    // While the buffer size and the region disagree the frame is dropped: the status stays as it
    // was and nothing is published.
    if (res->buf_width->read() != region.width() || res->buf_height->read() != region.height())
        return;
    const bool accepted = ransac_line_detection(image, status.line);
    // Line, pose and decision are in place before calib_line_avail is written, so whoever reacts
    // to the write reads values of one frame. Decision 2 also covers frames refused before any
    // fit.
    status.pose = pose;
    status.decision = accepted ? 1 : 2;
    if (temporal.running())
        temporal.record_line(accepted, status.line, time);
    res->calib_line_avail->write(accepted);
}

// The column indexes the spans unchecked, so it must lie inside the image. The response buffer is
// shared by all stripes and holds only the latest column.
double calib_internals::stripe_edge(const std::uint8_t* image, int column)
{
    const column_span& span = region.spans()[static_cast<std::size_t>(column)];
    const bool upside_down = res->cal_invert->read();
    convolve_column(upside_down ? flipped_kernel : normal_kernel, response, column, span, image, region.width(),
                    region.height());
    if (review_target)
        review_target->draw_image_line(column, span.min_y, column, span.max_y, band_colour);
    const int row = find_column_edge(response, edge_search_settings{upside_down, res->cal_mingrad->read()});
    // Image rows count from the top, review coordinates from the bottom: with 480 rows, a refined
    // row of 100.25 becomes 378.75.
    return row < 0 ? no_edge : region.height() - 1 - refine_edge_row(response, row, usable_kernel_sigma(res->cal_sigma->read()));
}

bool calib_internals::ransac_line_detection(const image_handle& image, float line[4])
{
    // Multiplied as size_t so that the product cannot overflow an int. The check below raises a
    // negative image size to 0 before its cast, since -1 would otherwise turn into a huge size and
    // pass.
    const std::size_t pixels = static_cast<std::size_t>(region.width()) * static_cast<std::size_t>(region.height());
    const std::uint8_t* bytes = image.image();
    // A frame smaller than the layout it claims is never read.
    if (region.defining() || !bytes || static_cast<std::size_t>(std::max(image.image_size(), 0)) < pixels) {
        std::fill_n(line, 4, 0.0f);
        show_detection_message("Invalid best fit line");
        return false;
    }
    stripe_points.clear();
    for (int k = 0; k < region.stripe_count(); ++k) {
        const int column = region.first_column() + k * region.stripe_spacing();
        const double y = stripe_edge(bytes, column);
        // A stripe without an edge stays in the list as no_edge, so entry k belongs to stripe k.
        stripe_points.push_back(stripe_point{column, y});
        if (review_target)
            review_target->draw_image_marker(column, saturated_int32(y), 1, edge_point_colour);
    }
    const line_consensus consensus = find_line_consensus(
        stripe_points, region,
        consensus_settings{static_cast<double>(res->cal_pixthresh->read()), res->cal_accept_ratio->read()});
    // Copied before the fitted check, so the caller's line is overwritten after a failed fit too.
    std::copy_n(consensus.line, 4, line);
    if (!consensus.fitted) {
        show_detection_message("Invalid best fit line");
        return false;
    }
    draw_consensus(consensus);
    show_detection_message(wxString::Format("Consensus %d/%d: %s", consensus.best_count, consensus.support,
                                            consensus.accepted ? "accept" : "reject"));
    return consensus.accepted;
}

void calib_internals::draw_consensus(const line_consensus& consensus)
{
    if (!review_target)
        return;
    for (const stripe_point& p : consensus.best_set)
        review_target->draw_image_marker(p.x, saturated_int32(p.y), 2, fit_colour);
    const int first = region.first_column();
    // The last column the region covers: 640 columns with a right margin of 40 give 599. The line
    // is drawn across the whole region, not just between its supporting points.
    const int last = region.width() - region.right_margin() - 1;
    const auto row_at = [&](int x) { return saturated_int32(consensus.slope * x + consensus.intercept); };
    review_target->draw_image_line(first, row_at(first), last, row_at(last), fit_colour);
}

void calib_internals::detect_point(const image_handle& image, const pose_handle& pose, const point3& tip)
{
    if (res->buf_width->read() != region.width() || res->buf_height->read() != region.height())
        return;
    // Seeded with the last coordinates, so a frame without a target leaves x, y and angle as they
    // were while pose and tip move on to this frame. Only a true calib_point_avail marks them as
    // belonging together.
    double point[2] = {latest.x, latest.y};
    const bool found = detect_point_target(image, point, latest.angle);
    latest.x = point[0];
    latest.y = point[1];
    latest.pose = pose;
    latest.tip[0] = tip.x;
    latest.tip[1] = tip.y;
    latest.tip[2] = tip.z;
    res->calib_point_avail->write(found);
}

bool calib_internals::detect_point_target(const image_handle& image, double point[2], double& angle)
{
    const std::size_t pixels = static_cast<std::size_t>(region.width()) * static_cast<std::size_t>(region.height());
    const std::uint8_t* bytes = image.image();
    // A frame smaller than the layout it claims is never read.
    if (!bytes || static_cast<std::size_t>(std::max(image.image_size(), 0)) < pixels)
        return false;
    if (region.defining()) {
        point[0] = point[1] = 0.0;
        show_detection_message("Invalid point");
        return false;
    }
    const std::optional<point_target> target = find_point_target(
        bytes, region.width(), region.height(), region.spans(), static_cast<int>(res->buf_width->read() / 20));
    if (!target) {
        show_detection_message("No point target found");
        return false;
    }
    show_detection_message(" ");
    point[0] = target->x;
    point[1] = target->y;
    angle = target->angle;
    draw_point_target(*target);
    return true;
}

void calib_internals::draw_point_target(const point_target& target)
{
    if (!review_target)
        return;
    const double t = std::tan(target.angle * std::numbers::pi / 180.0);
    const int last_row = region.height() - 1;
    // Follows the track's slope away from the target, with 0.5 added for rounding: at 45 degrees
    // through column 100, row 50, row 60 gives column 90. Rows are image rows here and are flipped
    // against last_row for drawing.
    const auto track_column = [&](int row) { return static_cast<int>(target.x - (row - target.y) * t + 0.5); };
    review_target->draw_image_line(track_column(target.first_row), last_row - target.first_row,
                                   track_column(target.last_row), last_row - target.last_row, track_colour);
    review_target->draw_image_marker(static_cast<int>(target.x + 0.5), static_cast<int>(last_row - target.y + 0.5), 3,
                                     point_marker_colour);
}

void install_calibration_review_hooks()
{
    // Fills in the shared hook table. The lambdas capture nothing and work on the object passed
    // with each call, which must not be null.
    review_calibration_hooks& hooks = installed_review_calibration_hooks();
    hooks.set_review_window = [](calib_internals* object, review_image_drawing* target) {
        object->set_review_target(target);
    };
    hooks.detect_line = [](calib_internals* object, const image_handle& image, const pose_handle& pose,
                           std::uint64_t time) { object->detect_line(image, pose, time); };
    hooks.detect_point = [](calib_internals* object, const image_handle& image, const pose_handle& pose,
                            const point3& tip) { object->detect_point(image, pose, tip); };
    hooks.draw_roi = [](calib_internals* object, int colour) { object->draw_roi(colour); };
    hooks.add_roi_point = [](calib_internals* object, int x, int y, int button) {
        return object->add_roi_point(x, y, button);
    };
}
