/*
 * Keeps converted frames in a circular doubly linked list that starts at oldest_ and ends at
 * oldest_->prev, the newest. insert_frame converts a sample into a node that node_for_new_frame
 * adds or recycles; extract_frame walks past delivered nodes and moves the pixels out of the next
 * due one. Delivered nodes stay linked, marked consumed, until a later insert trims or reuses
 * them, so they form a prefix of the list. mutex_ guards the list, while waiting_, new_frame_ and
 * next_time_ let extract_frame return early without locking.
 */
#include "acquisition/dsi_ring_buffer.h"

#include "acquisition/frame_size.h"
#include "acquisition/vid_stat.h"

#include <wx/log.h>

#include <new>

DSIRingBuffer::DSIRingBuffer(capture_clock clock, std::uint64_t delay_ticks)
    : clock_(std::move(clock)),
      allocator_([](std::size_t bytes) { return new (std::nothrow) std::uint8_t[bytes]; }),
      delay_(delay_ticks)
{
}

DSIRingBuffer::~DSIRingBuffer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    free_all_nodes();
}

// --- Streaming thread ---------------------------------------------------------------------

bool DSIRingBuffer::insert_frame(std::uint64_t time, const std::uint8_t* data, std::size_t length)
{
    // Once storing has failed, samples are refused until reset_ring_buffer clears the flag;
    // meanwhile extract_frame throws.
    if (out_of_memory_)
        return false;
    // The GUI thread holds the lock only for moments: waiting for it loses no sample.
    std::lock_guard<std::mutex> lock(mutex_);

    const int format = format_;
    const bool packed = format == capture_format_yuy2 || format == capture_format_yuyv || format == capture_format_uyvy;
    const std::size_t expected = capture_frame_bytes(format, layout_.source_width, layout_.source_height);
    // Packed formats share chroma between two pixels, so an odd source width would leave half a
    // group at the row's end.
    if (expected == 0 || length < expected || (packed && layout_.source_width % 2 != 0))
        return false;
    if (!layout_.crop_fits() || !bounded_frame_size(layout_.crop_width, layout_.crop_height)) {
        crop_refused_ = true;
        return false;
    }

    const std::size_t n = layout_.crop_bytes();
    // Allocated before the ring is touched: if this or a new node fails, the stored frames stay as
    // they were.
    std::unique_ptr<std::uint8_t[]> pixels(allocator_(n));
    dsi_frame_node* node = pixels ? node_for_new_frame() : nullptr;
    if (node == nullptr) {
        out_of_memory_ = true;
        return false;
    }
    const dsi_flow_settings flow{doppler_, grey_threshold_, chroma_threshold_};
    convert_frame(format, pixels.get(), data, layout_, flow);
    node->frame = dsi_frame{time, std::move(pixels), static_cast<int>(n), layout_.crop_width, layout_.crop_height};
    node->consumed = false;
    // Lets an extract_frame that is waiting get past its early return.
    new_frame_ = 1;
    return true;
}

dsi_frame_node* DSIRingBuffer::node_for_new_frame()
{
    if (oldest_ == nullptr) {
        auto* node = new (std::nothrow) dsi_frame_node;
        if (node == nullptr)
            return nullptr;
        // A lone node links to itself, so next and prev are never null while the ring is in use.
        node->next = node->prev = node;
        oldest_ = node;
        count_ = 1;
        return node;
    }
    // The ring grows only while its oldest frame is undelivered; a delivered one is recycled
    // instead.
    if (!oldest_->consumed && count_ < max_frames) {
        auto* node = new (std::nothrow) dsi_frame_node;
        if (node == nullptr)
            return nullptr;
        dsi_frame_node* newest = oldest_->prev;
        node->prev = newest;
        node->next = oldest_;
        newest->next = node;
        oldest_->prev = node;
        ++count_;
        return node;
    }
    // Reuse: trim the delivered prefix down to one node, or overwrite the oldest frame of a full ring.
    dsi_frame_node* p = oldest_;
    while (p->next != p && p->next->consumed) {
        dsi_frame_node* successor = p->next;
        p->prev->next = successor;
        successor->prev = p->prev;
        delete p;
        --count_;
        p = successor;
    }
    // Moving the start makes p the newest without relinking: A, B, C with A reused reads B, C, A.
    // It is also needed because the loop may have deleted the node oldest_ pointed to.
    oldest_ = p->next;
    // A recycled node that was delivered is no loss. An undelivered one counts only inside the
    // window given by set_delivery, and also as withheld if it was not yet due.
    if (!p->consumed && p->frame.time >= losses_counted_from_ && p->frame.time < losses_counted_until_) {
        ++frames_lost_;
        if (p->frame.time > due_limit(clock_()))
            ++frames_withheld_;
    }
    p->frame.pixels.reset();
    return p;
}

// --- GUI thread ---------------------------------------------------------------------------

std::uint64_t DSIRingBuffer::due_limit(std::uint64_t now) const
{
    const std::uint64_t delay = delay_;
    // With the clock at 50 and a delay of 80 the limit is 0; the unsigned subtraction would wrap
    // and make every frame due.
    return now > delay ? now - delay : 0;
}

std::optional<dsi_frame> DSIRingBuffer::extract_frame(frame_delivery delivery)
{
    if (out_of_memory_)
        throw std::bad_alloc();
    if (crop_refused_ && !crop_reported_)
        report_refused_crop();
    set_delivery(delivery);

    const std::uint64_t limit = delivery.due(due_limit(clock_()));
    const bool was_waiting = waiting_;
    // The last pass left nothing to deliver, so the lock is not worth trying until insert_frame
    // signals a frame.
    if (was_waiting && new_frame_ < 1)
        return std::nullopt;
    // Otherwise next_time_ holds the stamp of the next stored frame, and nothing can be due before
    // it.
    if (!was_waiting && limit < next_time_)
        return std::nullopt;

    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    // Cleared only with the lock held: a failed try keeps the signal for the next call, and no
    // insert can fall between clearing and the scan.
    if (was_waiting)
        new_frame_ = 0;
    if (oldest_ == nullptr) {
        waiting_ = true;
        return std::nullopt;
    }

    dsi_frame_node* newest = oldest_->prev;
    dsi_frame_node* r = oldest_;
    // Stopping at the newest keeps a fully delivered ring from being circled forever.
    while (r->consumed && r != newest)
        r = r->next;
    if (delivery.recording)
        r = pass_over_frames_before(r, delivery.since);
    else
        r = skip_stale_frames(r, limit);

    if (r->consumed) {
        waiting_ = true;
        return std::nullopt;
    }
    // Not due yet: remembering its time spares the lock until then.
    if (r->frame.time > limit) {
        waiting_ = false;
        next_time_ = r->frame.time;
        return std::nullopt;
    }
    if (r == newest) {
        waiting_ = true;
    } else {
        waiting_ = false;
        next_time_ = r->next->frame.time;
    }
    return take_out(r);
}

// A stale frame goes only when the next one is stale too: the newest frame always stays.
dsi_frame_node* DSIRingBuffer::skip_stale_frames(dsi_frame_node* r, std::uint64_t limit)
{
    // With a limit of 10,000,000 the stale limit is 8,000,000. Of frames at 7,000,000, 7,900,000
    // and 9,000,000 the first is dropped; the second stays because its successor is not stale.
    const std::uint64_t stale_limit = limit > stale_margin ? limit - stale_margin : 0;
    while (r->frame.time < stale_limit && r->next != oldest_ && r->next->frame.time < stale_limit) {
        r->consumed = true;
        r->frame.pixels.reset();
        wxLogDebug("Extract: dropping frame %llu", static_cast<unsigned long long>(r->frame.time));
        r = r->next;
    }
    return r;
}

// The live view's frames left when Record was pressed go, the newest too: none is the recording's.
dsi_frame_node* DSIRingBuffer::pass_over_frames_before(dsi_frame_node* r, std::uint64_t since)
{
    const dsi_frame_node* newest = oldest_->prev;
    while (!r->consumed && r->frame.time < since) {
        r->consumed = true;
        r->frame.pixels.reset();
        // The newest is then returned already consumed, which extract_frame takes as nothing to
        // deliver.
        if (r == newest)
            break;
        r = r->next;
    }
    return r;
}

dsi_frame DSIRingBuffer::take_out(dsi_frame_node* node)
{
    node->consumed = true;
    // Only the pixel pointer is emptied by the move; the time stays in the node, and
    // backlog_before still reads it from a delivered newest frame.
    return std::move(node->frame);
}

// The crop comes from the resources, which a template or data file may fill with anything.
void DSIRingBuffer::report_refused_crop()
{
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    // crop_reported_ stays false here, so the next extract_frame tries the report again.
    if (!lock.owns_lock())
        return;
    const dsi_frame_layout& l = layout_;
    wxLogError("The image area %d x %d at (%d, %d) does not lie inside the %d x %d video frame; no frames are "
               "taken until it does.",
               l.crop_width, l.crop_height, l.crop_x, l.crop_y, l.source_width, l.source_height);
    crop_reported_ = true;
}

void DSIRingBuffer::set_delivery(const frame_delivery& delivery)
{
    losses_counted_from_ = delivery.losses_counted_from();
    losses_counted_until_ = delivery.losses_counted_until();
}

frame_backlog DSIRingBuffer::backlog_before(std::uint64_t time)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (oldest_ == nullptr)
        return {0, false};
    // The flag looks at the newest frame's stamp whether or not that frame was delivered.
    frame_backlog backlog{0, oldest_->prev->frame.time >= time};
    const dsi_frame_node* p = oldest_;
    // Start and end are the same node, so the test has to come after the first step.
    do {
        if (!p->consumed && p->frame.time < time)
            ++backlog.frames;
        p = p->next;
    } while (p != oldest_);
    return backlog;
}

void DSIRingBuffer::reset_ring_buffer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // While waiting_ is set extract_frame ignores next_time_, so its old value does no harm after
    // a reset.
    waiting_ = true;
    new_frame_ = 0;
    out_of_memory_ = false;
    free_all_nodes();
}

void DSIRingBuffer::free_all_nodes()
{
    if (oldest_ != nullptr) {
        // Cutting the circle behind the newest node provides the null that ends the loop.
        oldest_->prev->next = nullptr;
        for (dsi_frame_node* p = oldest_; p != nullptr;) {
            dsi_frame_node* next = p->next;
            delete p;
            p = next;
        }
    }
    oldest_ = nullptr;
    count_ = 0;
}

void DSIRingBuffer::set_format(int format)
{
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
}

void DSIRingBuffer::set_source_size(int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    new_geometry();
    layout_.source_width = width;
    layout_.source_height = height;
}

void DSIRingBuffer::set_crop(int width, int height, int x, int y)
{
    std::lock_guard<std::mutex> lock(mutex_);
    new_geometry();
    if (width >= 0)
        layout_.crop_width = width;
    if (height >= 0)
        layout_.crop_height = height;
    if (x >= 0)
        layout_.crop_x = x;
    if (y >= 0)
        layout_.crop_y = y;
}

void DSIRingBuffer::new_geometry()
{
    crop_refused_ = false;
    crop_reported_ = false;
}

dsi_frame_layout DSIRingBuffer::layout()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return layout_;
}

void DSIRingBuffer::set_delay(std::uint64_t ticks)
{
    std::lock_guard<std::mutex> lock(mutex_);
    delay_ = ticks;
}

void DSIRingBuffer::set_flow_settings(const dsi_flow_settings& flow)
{
    // Takes no lock; insert_frame loads the values for each sample, so a change shows from a later
    // conversion on.
    doppler_ = flow.doppler;
    grey_threshold_ = flow.grey_threshold;
    chroma_threshold_ = flow.chroma_threshold;
}

void DSIRingBuffer::set_allocator(capture_frame_allocator allocator)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The allocator must return memory from new[], since the frame's unique_ptr releases it with
    // delete[]; null means out of memory.
    allocator_ = std::move(allocator);
}

unsigned DSIRingBuffer::count()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

void move_into_frame_record(dsi_frame& frame, vid_stat_t& record)
{
    // Leaves the extracted frame without pixels.
    record.frame = make_image_handle(std::move(frame.pixels), frame.size);
    record.size = frame.size;
    record.width = frame.width;
    record.height = frame.height;
    record.time = frame.time;
    // Counts on from the record's own value, so consecutive numbers need the same record at each
    // call.
    record.frame_no += 1;
    record.motor_pos = 0;
    record.motor_move = 0;
    record.valid = true;
}
