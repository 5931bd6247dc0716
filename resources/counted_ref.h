#pragma once
// A counted reference to a shared record, the common part of frame-image and pose handles.
// The record carries its own atomic count, starting at 1 for the reference that made it, so
// capture threads may copy and release references while the GUI thread does the same.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

template <class Record>
class counted_ref {
public:
    counted_ref() = default;
    explicit counted_ref(std::unique_ptr<Record> record) : record_(record.release()) {}

    counted_ref(const counted_ref& other) : record_(other.record_) { take(record_); }
    counted_ref(counted_ref&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}

    counted_ref& operator=(const counted_ref& other)
    {
        if (this != &other) {
            Record* incoming = other.record_;
            take(incoming);  // before releasing ours, in case ours keeps the other alive
            release();
            record_ = incoming;
        }
        return *this;
    }

    counted_ref& operator=(counted_ref&& other) noexcept
    {
        if (this != &other) {
            release();
            record_ = std::exchange(other.record_, nullptr);
        }
        return *this;
    }

    ~counted_ref() { release(); }

    // Drops this reference (freeing the record with the last one) and leaves the reference null.
    void release()
    {
        Record* record = std::exchange(record_, nullptr);
        if (record && record->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete record;
        }
    }

    Record* get() const { return record_; }
    std::int32_t count() const { return record_ ? record_->count.load(std::memory_order_relaxed) : 0; }

private:
    static void take(Record* record)
    {
        if (record) {
            record->count.fetch_add(1, std::memory_order_relaxed);
        }
    }

    Record* record_ = nullptr;
};
