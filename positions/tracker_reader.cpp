#include "positions/tracker_reader.h"

#include "platform/prompt_scheduling.h"

#include "positions/program_clock_now.h"
#include "positions/serial.h"
#include "positions/serial_probe.h"
#include "positions/serial_tracker.h"

#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;
constexpr std::uint64_t reply_timeout = 1'000'000;  // 0.1 s: a partial reply is stale
// Far longer than any tracker takes to answer: the request or its reply was lost.
constexpr std::uint64_t lost_request_ticks = 5'000'000;  // 0.5 s
// How long after a request given up on its answer is still looked for before another request
// goes out: half as long again. A clean line after noise brings samples back within a second.
constexpr std::uint64_t owed_answer_ticks = lost_request_ticks + lost_request_ticks / 2;  // 0.75 s
// How much later than the device's own answer a host may hand a reply over and the reply still
// count as prompt: a USB adapter holds bytes back up to its 16 ms latency timer.
constexpr std::uint64_t handover_allowance = 200'000;  // 20 ms
// The longest a host is believed to hold a reply back: an answer not begun this long after its
// request was lost. Polling must come back after a request lost as a host turns late, which no
// reply can tell from answers held ever longer: a lone late reply then costs a hearing-out this
// long, and a request lost on a host turned 0.3 s late gets samples back within 3.1 s. The
// longest hold the tests show, a first answer held 1.9 s behind two requests given up on, is
// taken in.
constexpr std::uint64_t longest_hold_believed = 20'000'000;  // 2 s
// The longest real wait between looks at the line and at a stop request.
constexpr int look_ms = 1;
// How much longer than the request's time on the line a write call may take before the moment
// the device had the request counts as unknown: two looks at the clock and the call itself.
constexpr std::uint64_t write_allowance = 30'000;  // 3 ms
// How wide the frame counter may leave a frame's time open and still vouch for it: a probe
// swept at 30 cm/s is then posed within 4 mm.
constexpr std::uint64_t counted_spread_allowed = 125'000;  // 12.5 ms

}  // namespace

std::uint64_t transmission_ticks(unsigned bytes, int baud)
{
    if (baud <= 0)
        return 0;
    return static_cast<std::uint64_t>(bytes) * 10 * ticks_per_second / static_cast<std::uint64_t>(baud);
}

std::uint64_t tracker_measurement_period(int found)
{
    switch (found) {
    case sensor_fastrak: return ticks_per_second / 120;
    case sensor_liberty: return ticks_per_second / 60;  // a Patriot's rate; a Liberty measures faster
    case sensor_bird: return ticks_per_second / 100;
    // The family's fastest rate: the frame counter tells each unit's own (a Vicra's is 20 Hz).
    case sensor_polaris: return ticks_per_second / 60;
    default: return ticks_per_second / 50;
    }
}

tracker_reader::tracker_reader(serial_t& port, serial_tracker& tracker, tracker_pace pace, std::function<void()> wake)
    : port_(port), tracker_(tracker), pace_(pace), frames_(tracker.frame_rates()), wake_(std::move(wake)),
      nominal_spacing_(pace.period)
{
}

tracker_reader::~tracker_reader()
{
    stop();
}

void tracker_reader::start(bool probe_listened, bool pointer_listened, std::int64_t temporal_calibration)
{
    set_listeners(probe_listened, pointer_listened);
    calibration_ = temporal_calibration;
    stopping_ = false;
    asking_ = true;
    owed_requests_.clear();
    owed_after_hearing_out_ = false;
    answers_no_longer_owed_ = 0;
    thread_ = std::thread([this] { run(); });
}

void tracker_reader::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    if (!thread_.joinable())
        return;
    thread_.join();
    if (clamped_ > 0)
        wxLogDebug("%llu of %llu tracker samples were read too late to stamp from their reply: stamped from their "
                   "request.",
                   static_cast<unsigned long long>(clamped_), static_cast<unsigned long long>(stamped_));
    if (unvouched_ > 0)
        wxLogDebug("%llu frame-counted tracker samples had a time their exchange could not vouch for: published as "
                   "missing.",
                   static_cast<unsigned long long>(unvouched_));
}

void tracker_reader::set_listeners(bool probe, bool pointer)
{
    probe_listened_ = probe;
    pointer_listened_ = pointer;
}

void tracker_reader::post_status_line(const wxString& text, int colour)
{
    tracker_reading reading;
    reading.kind = tracker_reading::status_line;
    reading.text = text;
    reading.colour = colour;
    post(std::move(reading));
}

std::vector<tracker_reading> tracker_reader::take()
{
    std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(readings_, {});
}

void tracker_reader::post(tracker_reading reading)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        readings_.push_back(std::move(reading));
    }
    if (wake_)
        wake_();
}

void tracker_reader::run()
{
    // Late wake-ups would show as gaps between poses and as late stamps.
    switch (schedule_this_thread_promptly()) {
    case thread_scheduling::real_time: break;
    case thread_scheduling::short_slice:
        wxLogDebug("The tracker's reader thread runs at ordinary priority with a short time slice: the system allows no real-time priority.");
        break;
    case thread_scheduling::ordinary:
        wxLogDebug("The tracker's reader thread runs at ordinary priority: the system allows no other.");
        break;
    }
    while (!stopping()) {
        if (!asking_) {
            // The decoder gave up: nothing goes out until polling starts again.
            pace_until(~std::uint64_t{0});
            continue;
        }
        exchange_ = {};
        ask();
        outstanding_ = true;
        read_one_reply();
        if (port_.lost()) {
            tracker_reading gone;
            gone.kind = tracker_reading::disconnected;
            post(std::move(gone));
            return;
        }
        if (!stopping())
            pace_until(next_request_due());
    }
}

// A polled device measures once a period: asking sooner would only fetch the same sample. A
// device that numbers its frames is asked at random phases of its frames, half a period to
// one and a half apart: requests in step with its frames would tell the frame clock neither
// their phase nor their period.
std::uint64_t tracker_reader::pause()
{
    if (last_frame_ < 0)
        return pace_.period;
    std::uniform_int_distribution<std::uint64_t> dither(pace_.period / 2, pace_.period + pace_.period / 2);
    return dither(phases_);
}

// A reply that took longer than the pause puts the next request right after it: replies all
// as late would keep the requests in step with a counting device's frames. A random part of a
// frame keeps their phases apart.
std::uint64_t tracker_reader::next_request_due()
{
    const std::uint64_t now = program_clock_now();
    if (const std::optional<std::uint64_t> aimed = aimed_request(now))
        return *aimed;
    const std::uint64_t due = exchange_.sent + pause();
    if (last_frame_ < 0 || due > now)
        return due;
    const auto period = std::max(pace_.period, static_cast<std::uint64_t>(frames_.period().value_or(0.0)));
    std::uniform_int_distribution<std::uint64_t> phase(0, period);
    return now + phase(phases_);
}

// At random phases each exchange narrows the counter's doubt only when it happens to fall within
// it: with replies all handed over late, one exchange a quarter of a second, a Vicra's frames were
// left open wider than the counter may vouch for through 10 s of polling. Aimed at the middle,
// every exchange halves the doubt, whichever frame its reply carries.
std::optional<std::uint64_t> tracker_reader::aimed_request(std::uint64_t earliest)
{
    if (!frames_.period() || frames_.last_spread() <= static_cast<double>(counted_spread_allowed))
        return std::nullopt;
    const std::int64_t latency = calibration_.load();
    const auto half_window = static_cast<std::int64_t>(counted_window_ / 2);
    const std::optional<std::int64_t> start =
        frames_.unsure_frame_start_after(static_cast<std::int64_t>(earliest) - latency + half_window);
    if (!start)
        return std::nullopt;
    return static_cast<std::uint64_t>(std::max(*start + latency - half_window, static_cast<std::int64_t>(earliest)));
}

void tracker_reader::ask()
{
    drop_leftovers();
    const std::uint64_t asking = program_clock_now();
    const std::uint64_t written = port_.bytes_written;
    tracker_.ask_for_position(port_);
    const auto request_bytes = static_cast<unsigned>(port_.bytes_written - written);
    // The clock is read around the write call itself: making the request up before it, and
    // waiting for the output to drain after it (which on a pseudo-terminal waits for whoever
    // reads the other end), take no time of the exchange. The device has the request by the
    // end of the write and the request's time on the line.
    exchange_.sent = request_bytes > 0 ? port_.last_write_began() : asking;
    const std::uint64_t after = request_bytes > 0 ? port_.last_write_ended() : program_clock_now();
    exchange_.bytes = request_bytes;
    exchange_.request_bytes = request_bytes;
    exchange_.request_line = transmission_ticks(request_bytes, pace_.baud);
    exchange_.delivered = after + exchange_.request_line;
    exchange_.began = ~std::uint64_t{0};
    // Held back inside the write, the reader cannot tell when in the hold the device had the
    // request, so neither when it measured: the frame's age and the hold add. Stamped from
    // bounds that take in a hold of up to the device's period, a Patriot's poses lay 5 mm off a
    // probe's path; the reply, seen only after the hold, cannot narrow them. Such an exchange is
    // given up unless the device's frame counter bounds it.
    exchange_.held = after - exchange_.sent > exchange_.request_line + write_allowance;
}

// A reply given up on (lost, or cut short by noise) may still come: bytes already in when the
// next request goes out are its, not the next one's.
void tracker_reader::drop_leftovers()
{
    if (port_.fill == 0 && !port_.wait_for_input(0))
        return;
    wxLogDebug("Tracker bytes came between exchanges: the rest of a reply given up on, dropped.");
    port_.set_record_length(static_cast<int>(port_.record_length), port_.terminator);
}


// Reads replies to the request until one is whole (a reply may come in several records).
void tracker_reader::read_one_reply()
{
    for (;;) {
        const unsigned length = wait_for_reply();
        if (length == 0)
            return;
        if (reply_is_stale()) {
            drop_stale_reply();
            return;
        }
        tracker_samples samples{probe_, pointer_};
        samples.probe_listened = probe_listened_;
        samples.pointer_listened = pointer_listened_;
        probe_.status = pointer_.status = pos_seen;
        exchange_.bytes += length;
        const int result = tracker_.decode(port_, length, samples);
        if (result == tracker_reply_incomplete)
            continue;
        forget_answers_held_too_long(exchange_.began);
        // Replies come in the order of their requests, and this request's is the last that can
        // come: one with another right behind it answered a request given up on, were its answer
        // owed or only no longer believed to come.
        if ((!owed_requests_.empty() || answers_no_longer_owed_ > 0) && another_reply_follows()) {
            wxLogDebug("A tracker reply had another right behind it while the answer to a request given up on was "
                       "owed: that answer, dropped.");
            owed_answer_came();
            exchange_.began = ~std::uint64_t{0};
            exchange_.bytes = exchange_.request_bytes;
            continue;
        }
        // Alone but late while an answer was owed, it may still be that answer, with this
        // request's held back behind it: its pose cannot be placed.
        const bool unplaced = !owed_requests_.empty() && reply_came_late();
        if (unplaced)
            wxLogDebug("A lone tracker reply came late while the answer to a request given up on was owed: its "
                       "sample is missing.");
        // Replies come in the order of their requests: after this request's own, no earlier
        // answer can come.
        if (!unplaced) {
            if (owed_requests_.empty())
                note_host_lateness();
            owed_requests_.clear();
            owed_after_hearing_out_ = false;
            answers_no_longer_owed_ = 0;
        }
        exchange_line_ticks_ = transmission_ticks(exchange_.bytes, pace_.baud);
        note_nominal_spacing();
        outstanding_ = false;
        asking_ = result != -1;
        // A device that numbers its frames is stamped by its frame clock, whose bounds take in
        // the hold: the write's start and the reply's.
        const bool counted = result == 0 && samples.frame >= 0;
        if (unplaced || (exchange_.held && !counted)) {
            // Its time is unknown: it stands as a missing sample, so that no frame is paired
            // across the stretch.
            tracker_reading reading;
            reading.result = result == -1 ? -1 : 1;
            post_missing(std::move(reading), request_stamp());
            // That answer or this request's own: if it was that answer, this request's own is
            // still to come, and taken for the next request's answer its pose was stamped by the
            // next request (5 cm off the path).
            if (unplaced)
                hear_out_answers_held_as_long();
            return;
        }
        // Asked again within one of its frames, a device whose counter runs sends the same
        // frame: nothing new, though its exchange still tells the frame clock more.
        const bool same_frame =
            result == 0 && samples.frame >= 0 && samples.frame == last_frame_ && frames_.period().has_value();
        last_frame_ = samples.frame;
        const measurement measured = measurement_time(samples.frame);
        if (same_frame)
            return;
        const std::uint64_t time = measured.time;
        probe_.time = pointer_.time = time;
        tracker_reading reading;
        reading.result = result;
        reading.garbled = samples.garbled;
        reading.probe_wanted = samples.probe_wanted;
        reading.pointer_wanted = samples.pointer_wanted;
        // A reply that gave no pose still took the device's time: without a sample in its
        // place the pairer would interpolate over the gap. So does one whose time its exchange
        // cannot vouch for.
        if (result == 1 || samples.garbled || !measured.vouched)
            mark_missing(reading, time);
        reading.probe = probe_;
        reading.pointer = pointer_;
        post(std::move(reading));
        return;
    }
}

// Replies come in the order of their requests, each handed over as late as a loaded host makes
// it. The answer to a request given up on may still come: asked again at once, the reader would
// have two requests on their way and one reply it could not place, and taken for the later
// request's, every reply after it answered the request before its own (a Fastrak's poses lay
// 10 cm off its path). No request goes out while an answer is owed: the line is heard out to
// three quarters of a second after the request given up on, and a reply that begins by then is
// dropped as its answer. Held back longer, it comes while the next request waits for its own, and
// is told from that by the reply right behind it (another_reply_follows).
bool tracker_reader::drop_owed_answer()
{
    if (!drop_reply_beginning_by(exchange_.sent + owed_answer_ticks))
        return false;
    wxLogDebug("The answer to a tracker request given up on came late: dropped.");
    return true;
}

// Nothing in a lone late reply tells an owed answer from this request's own: either way the
// line looks the same (a request lost and every reply handed over 0.3 s late, or every answer
// held 1.05 s). Were it the oldest owed answer, it was held from that request on; the answers to
// every request after it, this one's last, held as long, begin by as long after this request,
// and are all dropped as they come. Measured from the request before this one, two requests
// given up on in a row left the hold 0.75 s short, and stopping at the first reply dropped let
// this request's own be taken for the next one's (12-19 cm off the path). The pause is as long
// as the owed requests span, and a period: no more than the longest hold believed, as requests
// given up on longer ago are forgotten.
void tracker_reader::hear_out_answers_held_as_long()
{
    const std::size_t owed = owed_requests_.size();
    const std::uint64_t held = exchange_.began - std::min(exchange_.began, owed_requests_.front());
    const std::uint64_t until = exchange_.sent + held + pace_.period + handover_allowance;
    wxLogDebug("The line is heard out for %llu ms for the answers to the %zu requests owed and this one.",
               static_cast<unsigned long long>((until - std::min(until, program_clock_now())) / 10'000), owed);
    const std::size_t dropped = drop_replies_beginning_by(until);
    if (dropped > 0)
        wxLogDebug("%zu tracker replies came after a lone late one, as late as that one was held: answers to the "
                   "requests after it, dropped.",
                   dropped);
    owed_requests_.clear();
    owed_after_hearing_out_ = false;
    if (dropped >= owed) {
        // Noise drained in the hearing-out counts as a reply too: this request's own, held past
        // it, may still come, and taken for the next request's a pose lay 20 cm off the path.
        answers_no_longer_owed_ += owed;
        return;
    }
    // Fewer replies than answers owed: this request's own may be held longer than the lone reply
    // was, and would be taken for the next request's (0.9 then 1.2 s, 20 cm off the path).
    if (!came_as_late_as_the_host()) {
        hear_out_the_longest_hold(owed);
        return;
    }
    // The lone reply came as late as the host hands its replies over: this request's own is owed
    // on, and a reply as late is the next request's own, or a host that hands every reply over
    // late after a request lost would wait out the longest hold after every loss.
    wxLogDebug("Fewer tracker replies came than answers were owed: this request's own is owed on.");
    owed_requests_.push_back(exchange_.sent);
    owed_after_hearing_out_ = true;
}

// Owed on again, a lone reply later than the host hands its replies over measured each hearing-out
// from the request before: a host turned 0.3 s late as a request was lost, or one never seen
// prompt, gave pauses growing 0.34 s each and no sample again. Nothing on the line tells such a
// host from answers held each longer than the one before; only the longest hold believed does.
// Every answer still to come to this request or one before begins by this request plus that hold:
// all are dropped, and nothing is owed after.
void tracker_reader::hear_out_the_longest_hold(std::size_t owed)
{
    const std::uint64_t until = exchange_.sent + longest_hold_believed;
    wxLogDebug("A lone tracker reply came later than the host hands replies over: the line is heard out for %llu ms, "
               "to the longest hold believed, and nothing is owed after.",
               static_cast<unsigned long long>((until - std::min(until, program_clock_now())) / 10'000));
    const std::size_t dropped = drop_replies_beginning_by(until);
    if (dropped > 0)
        wxLogDebug("%zu tracker replies came within the longest hold after a lone late one: dropped.", dropped);
    // Held longer still, an answer heard out comes right ahead of the next request's own: taken
    // for it, a 2.2 s hold after one of 0.9 s put a pose 43 cm off the path.
    answers_no_longer_owed_ += owed;
}

// Requests given up on longer ago than the longest hold believed owe nothing more: a device
// silent for seconds left one owed every 0.75 s, and the hearing-out after the first late reply
// spanned the whole silence (10.6 s after 10 s).
void tracker_reader::forget_answers_held_too_long(std::uint64_t by)
{
    std::size_t forgotten = 0;
    while (!owed_requests_.empty() && owed_requests_.front() + longest_hold_believed < by) {
        owed_requests_.pop_front();
        ++forgotten;
    }
    answers_no_longer_owed_ += forgotten;
    if (forgotten > 0)
        wxLogDebug("%zu tracker requests given up on more than two seconds ago are taken as lost.", forgotten);
    if (owed_requests_.empty())
        owed_after_hearing_out_ = false;
}

std::size_t tracker_reader::drop_replies_beginning_by(std::uint64_t until)
{
    std::size_t dropped = 0;
    while (drop_reply_beginning_by(until))
        ++dropped;
    return dropped;
}

void tracker_reader::note_host_lateness()
{
    host_lateness_ = exchange_.began - std::min(exchange_.began, exchange_.delivered);
}

void tracker_reader::owe_answer_unless_it_comes()
{
    forget_answers_held_too_long(program_clock_now());
    owed_requests_.push_back(exchange_.sent);
    owed_after_hearing_out_ = false;
    if (drop_owed_answer())
        owed_answer_came();
}

// Replies come in the order of their requests: one dropped answered the oldest request given up
// on, whose answer may be no longer owed.
void tracker_reader::owed_answer_came()
{
    if (answers_no_longer_owed_ > 0)
        --answers_no_longer_owed_;
    else if (!owed_requests_.empty())
        owed_requests_.pop_front();
}

bool tracker_reader::drop_reply_beginning_by(std::uint64_t until)
{
    while (!stopping() && !port_.lost() && program_clock_now() < until) {
        if (port_.holds_unread_bytes() || port_.wait_for_input(look_ms)) {
            drain_until_quiet(port_);
            return true;
        }
    }
    return false;
}

// The answer to a request given up on, held back past the look for it, comes as the next
// request's and with that one's own right behind it: taken for the next request's, its pose was
// measured at the request given up on (a Fastrak's lay 15 cm off its path). The line is heard
// out for as long as the device takes to answer this request and the host to hand the answer
// over, from the request's delivery or the end of the reply read, whichever is later. Only the
// first exchange after a request given up on waits so: a reply dropped whenever another followed
// it dropped clean replies with noise behind them, and kept samples away after a noisy line.
bool tracker_reader::another_reply_follows()
{
    const std::uint64_t reply_line = transmission_ticks(exchange_.bytes - exchange_.request_bytes, pace_.baud);
    const std::uint64_t until = std::max(port_.last_arrival_time(), exchange_.delivered + pace_.period) + reply_line +
                                handover_allowance;
    while (!stopping() && !port_.lost()) {
        if (port_.holds_unread_bytes() || port_.wait_for_input(look_ms))
            return true;
        if (program_clock_now() >= until)
            return false;
    }
    return false;
}

// A device answers within one of its measurement periods of having the request. After a
// hearing-out, a reply as late as the host handed over the latest reply nothing was owed before
// is as prompt as this host gets.
bool tracker_reader::reply_came_late() const
{
    const std::uint64_t host = owed_after_hearing_out_ ? host_lateness_ : 0;
    return exchange_.began > exchange_.delivered + host + pace_.period + handover_allowance;
}

bool tracker_reader::came_as_late_as_the_host() const
{
    return exchange_.began <= exchange_.delivered + host_lateness_ + pace_.period + handover_allowance;
}

// A reply begins once its request has reached the device, at the earliest when the request's
// bytes have crossed the line after the write began. The reply's start as the reader sees it
// is the latest it can have been: one seen to begin sooner answers an earlier request.
bool tracker_reader::reply_is_stale() const
{
    return exchange_.began < exchange_.sent + exchange_.request_line;
}

// The answer to a request given up on, handed over late: taken for this request's, its pose
// would be stamped by this request's time, a pose measured long before. It is dropped with
// whatever follows it until the line falls quiet, this request's answer too, and the exchange
// is missing.
void tracker_reader::drop_stale_reply()
{
    wxLogDebug("A tracker reply began before its request could have reached the device: the answer to an earlier "
               "request, dropped.");
    const bool dropped_more = drain_until_quiet(port_) > 0;
    outstanding_ = false;
    tracker_reading reading;
    reading.result = 1;
    post_missing(std::move(reading), request_stamp());
    // It answered the oldest request owed, if any. Nothing after it: this request's own answer,
    // handed over as late, may still come.
    owed_answer_came();
    if (!dropped_more)
        owe_answer_unless_it_comes();
}

// Bytes of the reply have come: `bytes` of it had arrived by the port's arrival time, so the
// device began sending it at least their time on the line earlier. The first look at a reply
// is the one least delayed by a busy machine's late wake-ups; the earliest bound holds.
void tracker_reader::note_reply_bytes(unsigned bytes)
{
    const std::uint64_t began = port_.last_arrival_time() - transmission_ticks(bytes, pace_.baud);
    exchange_.began = std::min(exchange_.began, began);
}

tracker_reader::measurement tracker_reader::measurement_time(std::int64_t frame)
{
    const std::uint64_t response = least_response();
    if (frame >= 0) {
        if (const std::optional<measurement> counted = counted_time(frame, response))
            return *counted;
        // Until the counter advances, neither the frame's phase nor the device's period is
        // known: its frame may be as old as the slowest model's period, and a frame asked for
        // again would be stamped later each time.
        if (exchange_.held || !counter_stands_still(frame)) {
            ++unvouched_;
            return {request_stamp(), false};
        }
    }
    const std::int64_t latency = calibration_.load();
    return {monotonic(static_cast<std::uint64_t>(static_cast<std::int64_t>(stamp_within_exchange()) - latency)), true};
}

// The device answers with its latest frame: measured before it had the request, less than a
// frame before the request left. It had the request once the request's bytes had crossed the
// line; its own least response (a few milliseconds at most) allows for a device that
// takes the frame as it begins its answer. A reply handed over late shows its start late, and
// served as the bound it would let the estimate drift after it.
std::optional<tracker_reader::measurement> tracker_reader::counted_time(std::int64_t frame, std::uint64_t response)
{
    const std::int64_t latency = calibration_.load();
    const auto less_latency = [latency](std::uint64_t t) { return static_cast<std::int64_t>(t) - latency; };
    // The line hands over whole bytes: an exchange's times are known to a byte's time on it.
    const auto byte_margin = static_cast<std::int64_t>(transmission_ticks(1, pace_.baud));
    const std::uint64_t replied_by =
        std::min(exchange_.began, exchange_.delivered + std::min(response, write_allowance));
    counted_window_ = replied_by - std::min(replied_by, exchange_.sent);
    const std::optional<std::uint64_t> counted =
        frames_.measured(static_cast<std::uint32_t>(frame), less_latency(exchange_.sent), less_latency(replied_by),
                         byte_margin);
    if (!counted)
        return std::nullopt;
    const auto frame_period = static_cast<std::int64_t>(frames_.period().value_or(0.0));
    const std::int64_t earliest = less_latency(exchange_.sent) - frame_period;
    const std::int64_t latest = std::max(earliest, less_latency(replied_by) + byte_margin);
    const auto time = static_cast<std::int64_t>(*counted);
    // An estimate that strays a frame outside its own exchange, or that leaves the frame's time
    // open wider than a probe's pose may be off by, cannot vouch for the pose's time.
    const bool vouched = time >= earliest - frame_period && time <= latest + frame_period
                         && frames_.last_spread() <= static_cast<double>(counted_spread_allowed);
    if (!vouched)
        ++unvouched_;
    return measurement{monotonic(static_cast<std::uint64_t>(std::clamp(time, earliest, latest))), vouched};
}

bool tracker_reader::counter_stands_still(std::int64_t frame)
{
    if (frame != standing_frame_) {
        // The frame was the latest when the device had the request: measured by then, however
        // late the reply was handed over.
        standing_frame_ = frame;
        standing_since_ = std::min(exchange_.began, exchange_.delivered + write_allowance);
        return false;
    }
    const std::vector<double> rates = tracker_.frame_rates();
    const double slowest = rates.empty() ? 0.0 : *std::min_element(rates.begin(), rates.end());
    const std::uint64_t longest = slowest > 0 ? static_cast<std::uint64_t>(ticks_per_second / slowest) : pace_.period;
    return exchange_.sent > standing_since_ + longest;
}

// The device's own time to answer does not grow when the host hands its replies over late: a
// least remembered over the latest exchanges only was filled by a stretch of late replies, whose
// samples were then stamped up to a period late.
std::uint64_t tracker_reader::least_response()
{
    least_response_ = std::min(least_response_, exchange_.began - std::min(exchange_.began, exchange_.sent));
    return least_response_;
}

std::uint64_t tracker_reader::request_stamp()
{
    return monotonic(exchange_.sent - std::min(exchange_.sent, static_cast<std::uint64_t>(calibration_.load())));
}

// A polled device answers with its latest frame, measured up to one of its own periods before
// it had the request. It had the request once the request's bytes had crossed the line after the
// write began, and by the end of the write plus that crossing; its reply cannot have begun
// before, so the reply's start as seen bounds it too. The middle of what these bounds leave
// strays least. A least response remembered from replies handed over late once stood in for
// the last bound, and let the stamps of late replies stray past the request by up to a period.
std::uint64_t tracker_reader::stamp_within_exchange()
{
    ++stamped_;
    const std::uint64_t had_earliest = exchange_.sent + exchange_.request_line;
    const std::uint64_t had_latest = std::clamp(exchange_.began, had_earliest, exchange_.delivered);
    if (exchange_.began > exchange_.delivered + transmission_ticks(1, pace_.baud))
        ++clamped_;
    const std::uint64_t measured_earliest = had_earliest - std::min(had_earliest, tracker_.internal_period());
    return had_latest - (had_latest - measured_earliest) / 2;
}

// The pairer looks samples up by time: a stamp never goes back before the one before it,
// unless a new temporal calibration moved them all.
std::uint64_t tracker_reader::monotonic(std::uint64_t time)
{
    const std::int64_t calibration = calibration_.load();
    if (calibration != last_calibration_)
        last_time_ = 0;
    last_calibration_ = calibration;
    last_time_ = std::max(last_time_, time);
    return last_time_;
}

// The pairer refuses a stretch much longer than this between two samples: the device's
// period, its own once its frame counter tells it, or the exchange's time on the line.
void tracker_reader::note_nominal_spacing()
{
    const auto counted = static_cast<std::uint64_t>(frames_.period().value_or(0.0));
    nominal_spacing_ = std::max({pace_.period, counted, exchange_line_ticks_});
}

void tracker_reader::mark_missing(tracker_reading& reading, std::uint64_t time)
{
    const tracker_tools tools = tracker_.tools();
    reading.probe_wanted = probe_listened_ && tools.probe >= 0;
    reading.pointer_wanted = pointer_listened_ && tools.pointer >= 0;
    probe_.status = pointer_.status = pos_not_seen;
    probe_.time = pointer_.time = time;
}

void tracker_reader::post_missing(tracker_reading reading, std::uint64_t time)
{
    mark_missing(reading, time);
    reading.probe = probe_;
    reading.pointer = pointer_;
    post(std::move(reading));
}

unsigned tracker_reader::wait_for_reply()
{
    while (!stopping()) {
        const unsigned length = port_.pread(false, reply_timeout);
        if (port_.lost())
            return 0;
        if (length > 0) {
            note_reply_bytes(length);
            return length;
        }
        if (port_.fill > 0)
            note_reply_bytes(port_.fill);
        const std::uint64_t now = program_clock_now();
        if (now - exchange_.sent >= lost_request_ticks) {
            tracker_reading lost;
            lost.kind = tracker_reading::no_answer;
            // The device may have measured as soon as the request left.
            post_missing(std::move(lost), request_stamp());
            port_.set_record_length(static_cast<int>(port_.record_length), port_.terminator);
            owe_answer_unless_it_comes();
            if (stopping())
                return 0;
            ask();
            continue;
        }
        port_.wait_for_input(look_ms);
    }
    return 0;
}

void tracker_reader::pace_until(std::uint64_t due)
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_ && program_clock_now() < due)
        stop_signal_.wait_for(guard, std::chrono::milliseconds(look_ms));
}
