#pragma once
// The frame queue of the frame grabber: a ring of at most 100 converted frames between the
// device's streaming thread, which adds frames, and the GUI thread, which takes the oldest
// frame that has become due.
//
// Both sides only try the lock: a busy lock drops the sample on the streaming side and
// skips delivery on the GUI side. A frame taken by extract_frame is handed back, with the
// lock, through a dsi_frame_lease, on every path out of the publication.
#include "acquisition/dsi_pixel_converters.h"
#include "platform/capture_device.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// One stored frame. Its pixels are owned by the node until they are delivered.
struct dsi_frame_node {
    std::uint64_t time = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
    bool consumed = false;
    int size = 0;
    int width = 0;
    int height = 0;
    dsi_frame_node* next = nullptr;
    dsi_frame_node* prev = nullptr;
};

class dsi_frame_lease;

class DSIRingBuffer {
public:
    static constexpr unsigned max_frames = 100;
    static constexpr std::uint64_t stale_margin = 2'000'000;  // 0.2 s

    // clock: the program clock the samples are stamped on.
    DSIRingBuffer(capture_clock clock, std::uint64_t delay_ticks);
    ~DSIRingBuffer();
    DSIRingBuffer(const DSIRingBuffer&) = delete;
    DSIRingBuffer& operator=(const DSIRingBuffer&) = delete;

    // --- Streaming thread ---------------------------------------------------------------
    // Converts and stores one sample of `length` bytes; false when it was not stored (lock
    // busy, geometry unusable, sample shorter than the negotiated frame, memory out). A crop
    // outside the frame is reported once by the GUI side's next extract_frame.
    bool insert_frame(std::uint64_t time, const std::uint8_t* data, std::size_t length);

    // --- GUI thread ---------------------------------------------------------------------
    // The next due frame, held with the lock until the lease ends; an empty lease when there
    // is none. Throws std::bad_alloc when storing a frame ran out of memory.
    dsi_frame_lease extract_frame();
    // Empties the ring and clears the state, waiting for the lock. Geometry, format and
    // delay are kept.
    void reset_ring_buffer();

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

private:
    friend class dsi_frame_lease;

    // The GUI thread's lock for changes: waits, unless the GUI thread already holds it while
    // it publishes a frame (a consumer may change the crop from inside the publication).
    std::unique_lock<std::mutex> settings_lock();
    std::uint64_t due_limit(std::uint64_t now) const;
    void report_refused_crop();
    // Forgets a refused crop: the next refusal is reported again.
    void new_geometry();
    dsi_frame_node* node_for_new_frame();
    void free_all_nodes();
    void release_frame(dsi_frame_node* node, std::uint64_t generation);

    capture_clock clock_;
    mutable std::mutex mutex_;
    // Guarded by mutex_.
    dsi_frame_node* oldest_ = nullptr;
    unsigned count_ = 0;
    dsi_frame_layout layout_;
    capture_frame_allocator allocator_;
    std::uint64_t generation_ = 0;  // advanced by every reset, so a lease never touches a freed node

    // Read by the GUI thread before it tries the lock.
    std::atomic<std::uint64_t> delay_;
    std::atomic<std::uint64_t> next_time_{0};
    std::atomic<bool> waiting_{true};
    std::atomic<int> new_frame_{0};
    std::atomic<bool> out_of_memory_{false};
    // Set by the streaming thread when a sample was refused for a crop outside the frame.
    std::atomic<bool> crop_refused_{false};
    std::atomic<int> format_{capture_format_none};
    std::atomic<bool> doppler_{false};
    std::atomic<int> grey_threshold_{24};
    std::atomic<int> chroma_threshold_{20};
    // GUI thread only: it holds the lock for a delivery.
    bool delivering_ = false;
    // GUI thread only: the refused crop was reported; cleared by a new geometry.
    bool crop_reported_ = false;
};

// A delivered frame: the ring stays locked while the lease lives; ending the lease marks the
// frame consumed and unlocks, also when the publication is left by an exception.
class dsi_frame_lease {
public:
    dsi_frame_lease() = default;
    dsi_frame_lease(DSIRingBuffer* ring, dsi_frame_node* node, std::uint64_t generation)
        : ring_(ring), node_(node), generation_(generation) {}
    dsi_frame_lease(dsi_frame_lease&& other) noexcept;
    dsi_frame_lease& operator=(dsi_frame_lease&&) = delete;
    ~dsi_frame_lease() { release(); }

    explicit operator bool() const { return node_ != nullptr; }
    dsi_frame_node* operator->() const { return node_; }
    dsi_frame_node& operator*() const { return *node_; }
    // Marks the frame consumed and unlocks the ring (once).
    void release();

private:
    DSIRingBuffer* ring_ = nullptr;
    dsi_frame_node* node_ = nullptr;
    std::uint64_t generation_ = 0;
};

struct vid_stat_t;

// Hands an extracted frame's pixels over to the source's frame record (the next frame number,
// no motor), ready for publication.
void move_into_frame_record(dsi_frame_node& frame, vid_stat_t& record);
