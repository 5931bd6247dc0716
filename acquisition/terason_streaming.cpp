// The running half of the Terason source: the idle poll that takes frames from the
// receivers, converts and queues them and publishes the newest due one, the automatic
// crop and the image scale.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include <wx/log.h>

#include "acquisition/frame_publication.h"
#include "acquisition/frame_size.h"
#include "acquisition/move_image_origin.h"
#include "resources/saturated_int.h"
#include "acquisition/terason_buffer.h"
#include "platform/shared_addresses.h"
#include "resources/display_derivation.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"
#include "strain/probe_definition.h"

namespace {

// Bounds the zones asked for in one frame; a larger reported count is cut to this and a negative
// one to 0.
constexpr int max_zones = 10;
constexpr double speed_of_sound_factor = 154000.0;

// A buffer that does not exist counts as empty. Both the automatic crop and the choice of a rate
// index depend on this test, so neither acts once images are stored.
bool frame_buffer_empty()
{
    return !frame_buffer || frame_buffer->images.empty();
}

// The frame a receiver holds is given back on every path out of the poll.
template <class Receiver>
class held_frame {
public:
    explicit held_frame(Receiver& receiver) : receiver_(receiver) {}
    // Runs on exceptions as well, so a failed allocation during a poll still gives the frame back.
    ~held_frame() { receiver_.release_frame(); }
    // A copy would release the same frame a second time.
    held_frame(const held_frame&) = delete;
    held_frame& operator=(const held_frame&) = delete;

private:
    // Only a reference is kept, so the receiver must outlive the holder.
    Receiver& receiver_;
};

double sampling_frequency_mhz(double sample_spacing)
{
    // A zero, negative or NaN spacing gives 0 instead of a division by zero. A spacing of
    // 0.00001925 gives 154000 / 0.00385 / 1,000,000 = 40 MHz.
    return sample_spacing > 0.0 ? speed_of_sound_factor / (sample_spacing * 200.0) / 1'000'000.0 : 0.0;
}

} // namespace

// Gives the stored spacings, which fill_image_frame refreshes from each image frame as the
// receiver's values times 100.
void terason_buffer::get_image_scale(double& x, double& y) const
{
    x = spacing_x_;
    y = spacing_y_;
}

// One poll takes at most one frame, and delivery is tried only after a frame was taken. A queued
// frame that becomes due therefore waits for the next poll that takes one.
void terason_buffer::activ_terason_buffer()
{
    if (!initialised_ || !running_ || !automation_->is_attached())
        return;
    // Read before the frame is taken: a frame stamped later than this stays queued for a later
    // poll, even with no delay.
    const std::uint64_t now = program_time();
    const std::uint64_t ticks = static_cast<std::uint64_t>(std::max(group_delay_ticks_, 0));
    // Frames stamped at or before this limit are due: at time 5000 with a delay of 2000 the limit
    // is 3000. The times are unsigned, so a delay longer than the clock's value must give 0; the
    // plain difference would wrap to a huge limit and make the whole queue due.
    const std::uint64_t limit = now > ticks ? now - ticks : 0;
    const bool taken = rf_mode_ ? take_frame_rf_mode() : take_frame_image_mode();
    if (taken)
        deliver_due(limit);
}

// The queue runs from the oldest frame at the front to the newest at the back. A delivered front
// entry is recycled together with the buffers it still owns; otherwise the queue grows by one. The
// caller must fill the returned entry or remove it from the back.
terason_frame& terason_buffer::take_node(std::uint64_t t)
{
    if (!frames_.empty() && frames_.front().delivered) {
        // Moved out first, because pop_front destroys the entry along with its buffers.
        terason_frame reused = std::move(frames_.front());
        frames_.pop_front();
        frames_.push_back(std::move(reused));
    } else {
        frames_.emplace_back();
    }
    terason_frame& node = frames_.back();
    node.time = t;
    // A recycled entry still carries its old mark, which would let it be reused before it is
    // delivered.
    node.delivered = false;
    return node;
}

// Queues one converted image frame and returns whether it did. The second receiver is asked only
// when the first is absent or has no frame within its wait.
bool terason_buffer::take_frame_image_mode()
{
    tt_image_receiver* receiver = nullptr;
    if (frame_receiver_ && frame_receiver_->wait_frame(1) == 0)
        receiver = frame_receiver_.get();
    else if (frame_receiver2_ && frame_receiver2_->wait_frame(1) == 0)
        receiver = frame_receiver2_.get();
    if (!receiver)
        return false;
    // Created only after a successful wait, so that just a frame really held is released.
    held_frame<tt_image_receiver> hold(*receiver);
    // Tested before take_node, so that a frame without pixels leaves no unfilled entry in the
    // queue.
    if (receiver->image_width() <= 0 || receiver->image_height() <= 0)
        return false;
    const std::uint64_t t = program_time();
    // A frame that comes before its time is released without being converted or queued, which
    // keeps the rate down.
    if (t < next_due_)
        return false;
    terason_frame& node = take_node(t);
    // The buffer is absent in a new entry and in one whose image went out with a delivery, and has
    // the wrong size after the image size changed.
    if (!node.image || node.image_size != latest_.size) {
        node.image.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::max(latest_.size, 1))]);
        node.image_size = node.image ? latest_.size : 0;
        if (!node.image) {
            wxLogError("No space for delayed bscan frames.\n");
            // The entry has no pixels, and left in the queue it would later be delivered as a
            // frame.
            frames_.pop_back();
            throw std::bad_alloc();
        }
    }
    fill_image_frame(node, *receiver);
    // The next time counts from the previous due time, not from the arrival, so small delays do
    // not add up. Due at 1000 with a period of 400, a frame arriving at 1100 sets the next to
    // 1400.
    if (rate_ >= 1)
        next_due_ = (next_due_ == 0 ? node.time : next_due_) + frame_period_;
    // After a longer gap the due time is raised to the arrival time: a frame at 1900 would leave
    // 1400 and gives 1900, so missed periods are not made up by a burst.
    next_due_ = std::max(next_due_, t);
    return true;
}

void terason_buffer::fill_image_frame(terason_frame& node, tt_image_receiver& receiver)
{
    // Read for every frame, so the recoding table follows a change of imaging mode.
    current_mode_ = automation_->imaging_mode();
    // The geometry is kept in members because rf_auto_crop needs it later. Origins and spacings
    // get the same factor, so their quotients there are plain pixel counts.
    origin_x_ = receiver.origin_x() * 100.0;
    source_width_ = receiver.image_width();
    spacing_x_ = receiver.spacing_x() * 100.0;
    origin_y_ = receiver.origin_y() * 100.0;
    source_height_ = receiver.image_height();
    spacing_y_ = receiver.spacing_y() * 100.0;
    receiver.dispid_5();
    const std::span<const std::byte> pixels = com::resolve_address(receiver.frame_address());
    if (pixels.empty())
        wxLogDebug("The Terason receiver gave no address for its frame; the frame is left blank.");
    // The pixels belong to the held frame, so they are copied before the caller's holder releases
    // it. The position is read each time, and a moved crop takes effect with the next frame.
    copy_terason_image(pixels, source_width_, source_height_, res->vid_xpos->read(), res->vid_ypos->read(),
                       latest_.width, latest_.height, terason_remap_for_mode(current_mode_),
                       {node.image.get(), static_cast<std::size_t>(node.image_size)});
}

// The raw-sample counterpart of take_frame_image_mode, with the same order: hold the frame, reject
// it early, then take an entry and fill it.
bool terason_buffer::take_frame_rf_mode()
{
    if (!rf_receiver_ || rf_receiver_->wait_frame(1) != 0)
        return false;
    held_frame<sa_ttrfreceiver> hold(*rf_receiver_);
    if (rf_receiver_->vector_count() == 0)
        return false;
    const std::uint64_t t = program_time();
    if (t < next_due_)
        return false;
    const std::optional<std::int32_t> samples = bounded_frame_size(res->rf_samples->read(), res->rf_vectors->read());
    // A size that gives no value is refused before the queue is touched.
    if (!samples)
        return false;
    const std::int32_t count = *samples;
    terason_frame& node = take_node(t);
    // The samples are gone if delivery handed them to the image handle; if only a display was
    // derived from them, the buffer is still here and is reused.
    if (!node.rf || node.rf_count != count) {
        node.rf.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(std::max(count, 1))]);
        node.rf_count = node.rf ? count : 0;
        if (!node.rf) {
            wxLogError("No space for delayed rf frames.\n");
            frames_.pop_back();
            throw std::bad_alloc();
        }
    }
    fill_rf_frame(node);
    if (rate_ >= 1)
        next_due_ = (next_due_ == 0 ? node.time : next_due_) + frame_period_;
    next_due_ = std::max(next_due_, t);
    return true;
}

void terason_buffer::fill_rf_frame(terason_frame& node)
{
    const std::int16_t zones_reported = rf_receiver_->zone_count();
    std::int32_t vectors = rf_receiver_->vector_count();
    std::int32_t step = 1;
    // A scanner sending more vectors than the probe has is read at every second one: 256 reported
    // for a probe of 128 gives 128 vectors with step 2.
    if (vectors > rf_probe.vectors) {
        vectors /= 2;
        step = 2;
    }
    // Compared after the halving, while the message multiplies by the step to show the scanner's
    // scale. Remembering the count keeps the warning from repeating on every frame.
    if (vectors != warned_vector_count_ && vectors != rf_probe.vectors) {
        wxLogWarning("Number of vectors is %i, not %i or %i as given in config file.", vectors * step,
                     rf_probe.vectors, 2 * rf_probe.vectors);
        warned_vector_count_ = vectors;
    }
    std::int32_t scanner_samples = 0;
    // Must run before the layout is filled, since it also sets scanner_samples.
    const std::vector<terason_band> bands = check_zones_and_freq(zones_reported, scanner_samples);

    terason_rf_layout layout;
    layout.zones_reported = zones_reported;
    layout.vectors = vectors;
    layout.step = step;
    layout.vector_offset = res->rf_vector_offset->read();
    layout.sample_offset = res->rf_sample_offset->read();
    layout.rf_vectors = res->rf_vectors->read();
    layout.rf_samples = res->rf_samples->read();
    layout.scanner_samples = scanner_samples;
    const auto vector_at = [this](std::int16_t a, std::int16_t b) -> std::span<const std::int16_t> {
        std::int16_t reported = 0;
        const std::span<const std::byte> block = com::resolve_address(rf_receiver_->vector_address(a, b, &reported));
        // The last vector read leaves its sample count here, and rf_auto_crop uses it as the depth
        // of the data.
        rf_vector_samples_ = reported;
        // Limited by both the reported count and the memory behind the address: 2048 reported
        // samples in a block of 3000 bytes give 1500. A negative count gives an empty span.
        const std::size_t usable = std::min<std::size_t>(std::max<std::int16_t>(reported, 0), block.size() / sizeof(std::int16_t));
        return {reinterpret_cast<const std::int16_t*>(block.data()), usable};
    };
    stitch_terason_rf(layout, bands, vector_at, node.rf.get());
}

// Reads the zone parameters, returns the bands to stitch and checks the configured rate against
// the measured one. With the new interface a difference is only warned about; with the old one the
// matching rate block is selected.
std::vector<terason_band> terason_buffer::check_zones_and_freq(std::int16_t zones_reported, std::int32_t& scanner_samples)
{
    const int nz = std::clamp<int>(zones_reported, 0, max_zones);
    std::vector<terason_zone> zones(static_cast<std::size_t>(nz));
    scanner_samples = 0;
    const probe_rate_block* block = rf_probe.rate_block(res->rf_freq->read());
    for (int i = 0; i < nz; ++i) {
        // Fresh zeros for each zone, so a value the call does not write is not carried over from
        // the zone before.
        std::int16_t first = 0, samples = 0;
        double spacing = 0.0, fourth = 0.0, focal = 0.0;
        rf_receiver_->zone_parameters(static_cast<std::int16_t>(i), &first, &samples, &spacing, &fourth, &focal);
        zones[i] = terason_zone{samples, spacing, focal};
        // Ends as the last zone's count, or stays 0 when there are no zones.
        scanner_samples = samples;
        if (i == 0 && new_api_ && block) {
            const double f = sampling_frequency_mhz(spacing);
            // The second test stops the same measured frequency from being reported on every
            // frame.
            if (std::fabs(f - block->sample_rate) > 0.001 && f != warned_sampling_frequency_) {
                wxLogWarning("Sampling frequency for index %i is actually %.4lf, not %.4lf as given in config file.",
                             static_cast<int>(block->scanner_rate_index), f, block->sample_rate);
                warned_sampling_frequency_ = f;
            }
        }
    }
    std::vector<terason_band> bands = terason_zone_bands(zones, scanner_samples, res->rf_samples->read(),
                                                         res->rf_sample_offset->read());
    // The rate is changed only while no images are stored, so it does not shift under data already
    // recorded.
    if (!new_api_ && frame_buffer_empty() && nz > 0) {
        const double f = sampling_frequency_mhz(zones[0].sample_spacing);
        for (std::size_t b = 0; b < rf_probe.rate_blocks.size(); ++b) {
            const probe_rate_block& candidate = rf_probe.rate_blocks[b];
            // The first block within 0.01 wins: a measured 40.005 matches 40.0, while 39.98 does
            // not.
            if (std::fabs(candidate.sample_rate - f) > 0.01)
                continue;
            if (&candidate != block) {
                // A centre frequency of 0 in the block leaves the probe's present centre frequency
                // and bandwidth in place.
                if (candidate.centre_freq != 0.0) {
                    rf_probe.centre_freq = candidate.centre_freq;
                    rf_probe.bandwidth = candidate.bandwidth;
                }
                res->rf_freq->write(static_cast<std::int32_t>(b));
            }
            break;
        }
    }
    return bands;
}

void terason_buffer::deliver_due(std::uint64_t limit)
{
    const frame_delivery delivery = frame_delivery_now();
    drop_frames_before_recording(frames_, delivery);
    // The front is the oldest frame, so if it is not due none behind it is.
    if (frames_.empty() || frames_.front().time > limit)
        return;
    // While recording every frame is delivered, the oldest first; else the newest due one.
    while (!delivery.recording && frames_.size() > 1 && frames_[1].time <= limit && frames_.front().time < limit)
        frames_.pop_front();
    // Outside recording, with frames at 100, 200, 300 and 400 and a limit of 300, those at 100 and
    // 200 were dropped, 300 is delivered and 400 waits.
    terason_frame& p = frames_.front();
    last_delivered_ = p.time;
    latest_.time = p.time;
    ++latest_.frame_no;
    latest_.valid = true;
    // The entry stays at the front until take_node recycles it. A poll calls take_node before it
    // delivers, so the same frame is not delivered twice.
    p.delivered = true;
    const std::int32_t display_size = bounded_frame_size(res->buf_width->read(), res->buf_height->read()).value_or(1);
    if (!rf_mode_) {
        // The pixels now belong to the handle, which lets consumers keep them; the entry must get
        // a new buffer before its next use.
        latest_.frame = make_image_handle(std::move(p.image), p.image_size);
        p.image_size = 0;
    } else if (res->buf_rf->read()) {
        // The trailing parentheses zero the display, which accompanies the raw samples into the
        // handle.
        std::unique_ptr<std::uint8_t[]> display(new std::uint8_t[static_cast<std::size_t>(std::max(display_size, 1))]());
        latest_.frame = make_rf_image_handle(std::move(p.rf), p.rf_count, std::move(display), display_size);
        p.rf_count = 0;
    } else {
        std::unique_ptr<std::uint8_t[]> display;
        std::int32_t size = 0, stamp = -1;
        // Only reads the samples, so their buffer stays with the entry. If no display results, a
        // blank one is published in its place.
        derive_rf_display(p.rf.get(), p.rf_count, display, size, stamp);
        if (!display) {
            display.reset(new std::uint8_t[static_cast<std::size_t>(std::max(display_size, 1))]());
            size = display_size;
        }
        latest_.frame = make_image_handle(std::move(display), size);
    }
    // Comes last because consumers read the record while it is being published.
    publish_video_frame(latest_);
}

// Fits the image size and origin to the scanned area: from the scanner's own geometry in image
// mode, from the probe definition in RF mode. It leaves the size and origin unchanged when a
// needed value is unusable.
void terason_buffer::rf_auto_crop()
{
    if (!running_ || !frame_buffer_empty())
        return;
    if (!automation_->is_attached() && !automation_->attach())
        return;
    std::int32_t width = 0, height = 0, origin_x = 0, origin_y = 0;
    if (!rf_mode_) {
        // Written as a negation so that NaN is refused too; both spacings are divisors below.
        if (!(spacing_x_ > 0.0) || !(spacing_y_ > 0.0))
            return;
        double x[4] = {}, y[4] = {};
        // The crop is the bounding box of four scan points. The middle line is included because on
        // a curved scan it can reach a row beyond both outer lines.
        automation_->scan_point_position(0.0, 0.0, &x[0], &y[0]);
        automation_->scan_point_position(0.0, 1.0, &x[1], &y[1]);
        double w = automation_->scan_line_count();
        automation_->scan_point_position(w * 0.5, 1.0, &x[2], &y[2]);
        w = automation_->scan_line_count();
        automation_->scan_point_position(w - 0.5, 1.0, &x[3], &y[3]);
        if (!std::all_of(x, x + 4, [](double v) { return std::isfinite(v); }) ||
            !std::all_of(y, y + 4, [](double v) { return std::isfinite(v); })) {
            wxLogWarning("The scanner reported no usable scan geometry; the image is not cropped.");
            return;
        }
        std::int32_t columns[4], rows[4];
        for (int i = 0; i < 4; ++i) {
            // A position of 0.05 with origin -2 and spacing 0.02 gives column (5 + 2) / 0.02 =
            // 350.
            columns[i] = saturated_int32((x[i] * 100.0 - origin_x_) / spacing_x_);
            rows[i] = saturated_int32((y[i] * 100.0 - origin_y_) / spacing_y_);
        }
        const std::int32_t x0 = std::clamp(*std::min_element(columns, columns + 4), 0, 10000);
        const std::int32_t x1 = std::max(*std::max_element(columns, columns + 4), 0);
        const std::int32_t y0 = std::clamp(*std::min_element(rows, rows + 4), 0, 10000);
        const std::int32_t y1 = std::max(*std::max_element(rows, rows + 4), 0);
        // Both ends are inclusive, hence the 1: columns 40 to 700 of an image 640 wide are cut to
        // 40 to 639, a width of 600.
        width = std::min(x1, source_width_ - 1) - x0 + 1;
        height = std::min(y1, source_height_ - 1) - y0 + 1;
        origin_x = x0;
        origin_y = y0;
    } else {
        const probe_rate_block* block = rf_probe.rate_block(res->rf_freq->read());
        if (!block || !(block->sample_rate > 0.0))
            return;
        // The depth of one sample, halved for the echo's way there and back: at 40 MHz it is
        // 154000 / 80,000,000 = 0.001925.
        const double dz = speed_of_sound_factor / (block->sample_rate * 2'000'000.0);
        const double h = block->filter_half;
        const double scale = res->rf_scale->read();
        const double n = rf_vector_samples_;
        if (!(scale > 0.0))
            return;
        if (rf_probe.radius == 0.0) {
            width = saturated_int32(rf_probe.vectors * rf_probe.vector_scale / scale);
            // The filter loses h samples at each end, so 2048 samples with h = 24 leave 2000; the
            // origin below skips the first h.
            height = saturated_int32((n - 2 * h) * dz / scale);
            origin_y = saturated_int32(h * dz / scale + 1.0);
        } else {
            const double radius = rf_probe.radius;
            const float a = static_cast<float>(rf_probe.effective_vector_scale / (2.0 * radius) * rf_probe.vectors * 0.5);
            const float depth = static_cast<float>((n - h) * dz / scale);
            // The width is the chord of the outer arc, and the height adds the rise of the inner
            // arc to the depth. With radius / scale 400, depth 300 and a = 0.5 they are about 671
            // and 349.
            width = saturated_int32((radius / scale + depth) * 2.0 * std::sin(a));
            height = saturated_int32((1.0 - std::cos(a)) * radius / scale + depth);
        }
    }
    width = std::max(width, 10);
    height = std::max(height, 10);
    // Tested before anything is written, so a refused crop leaves the old size and origin whole.
    if (height > res->max_video_height->read() || width > res->max_video_width->read()) {
        wxLogWarning("The rf scale is currently too small for all the data to fit in the maximum\nwindow dimensions. Please increase the scale and try again.\n");
        return;
    }
    // Neither write runs change procedures, so none sees the new width with the old height; the
    // origin moves once both are set.
    res->buf_width->write_no_changeprocs(width);
    res->buf_height->write_no_changeprocs(height);
    move_image_origin(origin_x, origin_y);
}
