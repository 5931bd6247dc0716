#pragma once
// The frame queue of the frame grabber: a ring of at most 100 converted frames between the
// device's streaming thread, which adds frames, and the GUI thread, which takes the oldest
// frame that has become due.
//
// The GUI thread holds the lock only to take a frame out or to change a setting, never while
// the frame is published: the streaming thread waits for it rather than lose the sample. The
// GUI thread only tries the lock, and skips delivery in a pass where it is busy.
#include "acquisition/dsi_pixel_converters.h"
#include "acquisition/frame_delivery.h"
#include "platform/capture_device.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// A frame handed over by the queue, its pixels with it.
struct dsi_frame {
    std::uint64_t time = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    int size = 0;
    int width = 0;
    int height = 0;
};

// One stored frame. Its pixels are owned by the node until they are delivered.
struct dsi_frame_node {
    dsi_frame frame;
    bool consumed = false;
    dsi_frame_node* next = nullptr;
    dsi_frame_node* prev = nullptr;
};

class DSIRingBuffer {
public:
    // Four seconds of a PAL grabber's frames; a second's at 100 frames a second.
    static constexpr unsigned max_frames = 100;
    static constexpr std::uint64_t stale_margin = 2'000'000;  // 0.2 s

    // clock: the program clock the samples are stamped on.
    DSIRingBuffer(capture_clock clock, std::uint64_t delay_ticks);
    ~DSIRingBuffer();
    DSIRingBuffer(const DSIRingBuffer&) = delete;
    DSIRingBuffer& operator=(const DSIRingBuffer&) = delete;

    // --- Streaming thread ---------------------------------------------------------------
    // Converts and stores one sample of `length` bytes; false when it was not stored (geometry
    // unusable, sample shorter than the negotiated frame, memory out). A crop outside the frame
    // is reported once by the GUI side's next extract_frame. A full ring gives up its oldest
    // undelivered frame for the new one, and counts it lost.
    bool insert_frame(std::uint64_t time, const std::uint8_t* data, std::size_t length);

    // --- GUI thread ---------------------------------------------------------------------
    // The next due frame, taken out of the ring; nothing when none is due (or the streaming
    // thread holds the lock). Keeping current, a frame more than 0.2 s past due is passed over
    // while a later one is past due too; while recording, every frame captured since Record
    // was pressed is handed over and the ones captured before are passed over. Throws
    // std::bad_alloc when storing a frame ran out of memory.
    std::optional<dsi_frame> extract_frame(frame_delivery delivery = frame_delivery::keep_current());
    // The frames stamped before `time` not yet handed over, waiting for the lock.
    frame_backlog backlog_before(std::uint64_t time);
    // Empties the ring and clears the state, waiting for the lock. Geometry, format and
    // delay are kept.
    void reset_ring_buffer();
    // Told at the press of Record, before the GUI thread comes for the next frame: a full ring
    // that gives up a frame captured before the press loses nothing of the recording.
    void set_delivery(const frame_delivery& delivery);

    void set_format(int format);
    int format() const { return format_; }
    void set_source_size(int width, int height);
    // Negative values leave the respective value unchanged.
    void set_crop(int width, int height, int x, int y);
    dsi_frame_layout layout();
    void set_delay(std::uint64_t ticks);
    std::uint64_t delay() const { return delay_; }
    void set_flow_settings(const dsi_flow_settings& flow);
    void set_allocator(capture_frame_allocator allocator);

    unsigned count();
    bool out_of_memory() const { return out_of_memory_; }
    // Undelivered frames a full ring gave up since it was built.
    std::uint64_t frames_lost() const { return frames_lost_; }
    // Of those, the frames given up before they were due: held back by the group delay, which
    // the pairer lengthens while poses are lacking, not left by a busy program.
    std::uint64_t frames_withheld() const { return frames_withheld_; }

private:
    std::uint64_t due_limit(std::uint64_t now) const;
    void report_refused_crop();
    // Forgets a refused crop: the next refusal is reported again.
    void new_geometry();
    dsi_frame_node* node_for_new_frame();
    void free_all_nodes();
    // The frame to deliver from r on, passing over stale ones when keeping current.
    dsi_frame_node* skip_stale_frames(dsi_frame_node* r, std::uint64_t limit);
    // The frame to deliver from r on while recording, passing over those captured before `since`.
    dsi_frame_node* pass_over_frames_before(dsi_frame_node* r, std::uint64_t since);
    dsi_frame take_out(dsi_frame_node* node);

    capture_clock clock_;
    mutable std::mutex mutex_;
    // Guarded by mutex_.
    dsi_frame_node* oldest_ = nullptr;
    unsigned count_ = 0;
    dsi_frame_layout layout_;
    capture_frame_allocator allocator_;

    // Read by the GUI thread before it tries the lock.
    std::atomic<std::uint64_t> delay_;
    std::atomic<std::uint64_t> next_time_{0};
    std::atomic<bool> waiting_{true};
    std::atomic<int> new_frame_{0};
    std::atomic<bool> out_of_memory_{false};
    std::atomic<std::uint64_t> frames_lost_{0};
    std::atomic<std::uint64_t> frames_withheld_{0};
    // A given-up frame stamped before `from` or at or after `until` is not counted lost: the
    // recording's start and release; all while viewing.
    std::atomic<std::uint64_t> losses_counted_from_{0};
    std::atomic<std::uint64_t> losses_counted_until_{frame_delivery::open_end};
    // Set by the streaming thread when a sample was refused for a crop outside the frame.
    std::atomic<bool> crop_refused_{false};
    std::atomic<int> format_{capture_format_none};
    std::atomic<bool> doppler_{false};
    std::atomic<int> grey_threshold_{24};
    std::atomic<int> chroma_threshold_{20};
    // GUI thread only: the refused crop was reported; cleared by a new geometry.
    bool crop_reported_ = false;
};

struct vid_stat_t;

// Hands an extracted frame's pixels over to the source's frame record (the next frame number,
// no motor), ready for publication.
void move_into_frame_record(dsi_frame& frame, vid_stat_t& record);
