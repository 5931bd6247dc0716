#pragma once
// tracker_reader: reads a serial tracker on a thread of its own, at the device's pace, so
// that painting on the GUI thread never delays a request. Each reply is decoded on the
// reader thread and stamped with the best estimate of when the device measured it; the
// GUI thread takes the readings and publishes them.
#include "positions/frame_counter_clock.h"
#include "positions/pos_stat.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

class serial_t;
class serial_tracker;

// What the reader thread hands to the GUI thread, in the order it happened.
struct tracker_reading {
    enum kind_t {
        reply,         // a reply was decoded (result 0 or 1) or gave up (-1)
        no_answer,     // a request got no reply in time and was sent again; its samples are missing
        disconnected,  // the device went away; the reader has stopped
        status_line,   // a text for the status line from the decoder
    };
    kind_t kind = reply;
    // The decoder's result: 0 decoded, 1 unusable, -1 no more requests until polling restarts.
    int result = 0;
    // The reply's bytes could not be read as a reply at all.
    bool garbled = false;
    bool probe_wanted = false;
    bool pointer_wanted = false;
    pos_stat_t probe;
    pos_stat_t pointer;
    wxString text;
    int colour = 0;
};

// How often the device measures and how fast its line carries a reply.
struct tracker_pace {
    std::uint64_t period = 0;  // 100-ns ticks between measurements
    int baud = 0;              // ten bits a byte on the line
};

// Ticks a reply of `bytes` takes on a line of `baud` bits per second (0 for no speed).
std::uint64_t transmission_ticks(unsigned bytes, int baud);

// The measurement period of a found tracker kind (sensor_t): the shortest of the kind's models.
std::uint64_t tracker_measurement_period(int found);

class tracker_reader {
public:
    // `wake` is called on the reader thread whenever a reading is ready.
    tracker_reader(serial_t& port, serial_tracker& tracker, tracker_pace pace, std::function<void()> wake);
    ~tracker_reader();
    tracker_reader(const tracker_reader&) = delete;
    tracker_reader& operator=(const tracker_reader&) = delete;

    // Starts the thread, which sends the first request at once.
    void start(bool probe_listened, bool pointer_listened, std::int64_t temporal_calibration);
    // Ends the thread; afterwards request_outstanding() tells whether a reply is still due.
    void stop();
    bool request_outstanding() const { return outstanding_; }
    // Samples stamped so far, and those whose reply was read too late to stamp it by and
    // were stamped by their request instead.
    std::uint64_t stamped_samples() const { return stamped_; }
    std::uint64_t clamped_samples() const { return clamped_; }

    // The usual time between the device's samples while nothing holds the reader back.
    std::uint64_t nominal_spacing() const { return nominal_spacing_; }

    void set_listeners(bool probe, bool pointer);
    void set_temporal_calibration(std::int64_t ticks) { calibration_ = ticks; }
    // A status line from the decoder on the reader thread.
    void post_status_line(const wxString& text, int colour);

    // The readings since the last call, oldest first.
    std::vector<tracker_reading> take();

private:
    // One request and its reply, on the program's clock.
    struct exchange {
        std::uint64_t sent = 0;       // before the request was written
        std::uint64_t delivered = 0;  // the device had the request by then
        std::uint64_t began = 0;      // the latest the reply can have begun (all ones: no byte yet)
        std::uint64_t request_line = 0;  // the request's time on the line
        unsigned request_bytes = 0;
        unsigned bytes = 0;           // of the request and its reply so far
        bool held = false;            // the write took far longer than the line: its time is unknown
    };

    void run();
    std::uint64_t pause();
    // When the next request goes out.
    std::uint64_t next_request_due();
    // While the frame counter leaves its frames' times open wider than it may vouch for: a
    // request due no sooner than `earliest` whose exchange straddles the middle of what the
    // counter allows for a frame's start.
    std::optional<std::uint64_t> aimed_request(std::uint64_t earliest);
    void ask();
    // Drops what came in since the last exchange ended: the rest of a reply given up on.
    void drop_leftovers();
    // Waits for the reply to the request, asking again when it is lost; 0 when the reader
    // must end.
    unsigned wait_for_reply();
    void read_one_reply();
    void note_reply_bytes(unsigned bytes);
    // The reply began before its request could have reached the device.
    bool reply_is_stale() const;
    void drop_stale_reply();
    // After a request given up on: drops the answer if it begins within three quarters of a
    // second of the request, before another request goes out; true when one was dropped.
    bool drop_owed_answer();
    // After a lone late reply while answers were owed: drops every reply that begins within as
    // long after this request as the lone reply was held, were it the oldest owed answer. With
    // fewer replies than answers owed, this request's own stays owed if the lone reply came as
    // late as the host hands its replies over; later, the line is heard out to the longest hold
    // believed.
    void hear_out_answers_held_as_long();
    // After a lone late reply later than the host hands its replies over, with fewer replies in its
    // hearing-out than answers owed: drops every reply that begins within the longest hold believed
    // after this request; nothing is owed after, though the `owed` answers may still come.
    void hear_out_the_longest_hold(std::size_t owed);
    // Forgets the requests given up on whose answers would have begun by `by`, were they held no
    // longer than the longest hold believed.
    void forget_answers_held_too_long(std::uint64_t by);
    // Drops a reply that begins by `until`, with whatever follows it; true when one was dropped.
    bool drop_reply_beginning_by(std::uint64_t until);
    // Drops every reply that begins by `until`; how many were dropped.
    std::size_t drop_replies_beginning_by(std::uint64_t until);
    // Notes how late the host handed over a reply placed while nothing was owed.
    void note_host_lateness();
    // The request just given up on: its answer is owed unless it came by the look for it.
    void owe_answer_unless_it_comes();
    // A reply that answered the oldest request still owed came, and was dropped.
    void owed_answer_came();
    // While an answer given up on is owed: another reply begins right behind the one just read,
    // so that one answered an earlier request.
    bool another_reply_follows();
    // The reply read began later than its request's device takes to answer and the host to
    // hand the answer over.
    bool reply_came_late() const;
    // The reply read began no later than the host handed over the latest reply placed while
    // nothing was owed.
    bool came_as_late_as_the_host() const;
    // Marks the samples of an exchange that gave no pose: each listened sensor's sample of
    // `time` is not seen, so no frame is paired across the gap it leaves.
    void mark_missing(tracker_reading& reading, std::uint64_t time);
    // Hands over `reading` as the missing samples of `time`.
    void post_missing(tracker_reading reading, std::uint64_t time);
    // When the device measured the sample of the reply, and whether the exchange vouches for
    // that time.
    struct measurement {
        std::uint64_t time = 0;
        bool vouched = true;
    };
    measurement measurement_time(std::int64_t frame);
    // The time the frame counter gives frame `frame`, held to what its exchange bounds.
    std::optional<measurement> counted_time(std::int64_t frame, std::uint64_t response);
    // A counter seen at the same frame for longer than the slowest of the device's models
    // takes between frames: the device does not count, and its exchanges alone stamp it.
    bool counter_stands_still(std::int64_t frame);
    // Notes the exchange's time from request to reply; the least such time seen, the
    // device's own.
    std::uint64_t least_response();
    // The stamp of an exchange of a device that numbers no frames, from its bounds.
    std::uint64_t stamp_within_exchange();
    // The request's time less the temporal calibration: the stamp of an exchange whose own
    // times cannot be trusted, which is published as missing.
    std::uint64_t request_stamp();
    std::uint64_t monotonic(std::uint64_t time);
    void pace_until(std::uint64_t due);
    void note_nominal_spacing();
    void post(tracker_reading reading);
    bool stopping() const { return stopping_; }

    serial_t& port_;
    serial_tracker& tracker_;
    tracker_pace pace_;
    frame_counter_clock frames_;
    std::function<void()> wake_;
    pos_stat_t probe_;
    pos_stat_t pointer_;
    std::atomic<bool> probe_listened_{false};
    std::atomic<bool> pointer_listened_{false};
    std::atomic<std::int64_t> calibration_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> outstanding_{false};
    bool asking_ = true;
    // When the requests given up on whose answers may still come ahead of the next request's
    // were written, the oldest first.
    std::deque<std::uint64_t> owed_requests_;
    // The one owed is the request a lone late reply came to, owed on after its hearing-out.
    bool owed_after_hearing_out_ = false;
    // Answers to requests given up on that are no longer owed, held past the longest hold
    // believed, that may still come ahead of a later request's: a reply with another right
    // behind it is one of them.
    std::size_t answers_no_longer_owed_ = 0;
    // How much later than its request's delivery the latest reply placed while nothing was owed
    // began.
    std::uint64_t host_lateness_ = 0;
    exchange exchange_;
    std::uint64_t last_time_ = 0;
    std::int64_t last_calibration_ = 0;
    std::int64_t last_frame_ = -1;
    // The frame a counter not yet seen to advance shows, and the earliest reply that showed it.
    std::int64_t standing_frame_ = -1;
    std::uint64_t standing_since_ = 0;
    std::uint64_t exchange_line_ticks_ = 0;  // the last whole exchange's time on the line
    // The last frame-counted exchange's bounds: from the write's start to the reply's start.
    std::uint64_t counted_window_ = 0;
    std::atomic<std::uint64_t> nominal_spacing_{0};
    // The least time from a request to its reply seen since polling began.
    std::uint64_t least_response_ = ~std::uint64_t{0};
    std::minstd_rand phases_;
    std::atomic<std::uint64_t> stamped_{0};
    std::atomic<std::uint64_t> clamped_{0};
    // Frame-counted samples whose time the counter could not vouch for, published as missing.
    std::atomic<std::uint64_t> unvouched_{0};
    std::mutex lock_;
    std::condition_variable stop_signal_;
    std::vector<tracker_reading> readings_;
    std::thread thread_;
};
