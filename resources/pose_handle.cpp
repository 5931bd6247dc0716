/*
 * Keeps each pose in a record with its own count; handles share the record through counted_ref and
 * compare equal by record, not by pose values.
 */
#include "resources/pose_handle.h"

struct pose_record {
    std::unique_ptr<pose_t> pose;
    // One for the first handle, built by make_pose_handle.
    std::atomic<std::int32_t> count{1};
};

// The special members are defaulted here, where pose_record is complete; the header only declares
// it, which is too little for code that deletes a record.
pose_handle::pose_handle() = default;
pose_handle::pose_handle(const pose_handle& other) = default;
pose_handle::pose_handle(pose_handle&& other) noexcept = default;
pose_handle& pose_handle::operator=(const pose_handle& other) = default;
pose_handle& pose_handle::operator=(pose_handle&& other) noexcept = default;
pose_handle::~pose_handle() = default;

pose_handle::pose_handle(std::unique_ptr<pose_record> record) : ref_(std::move(record)) {}

void pose_handle::release()
{
    ref_.release();
}

bool pose_handle::is_null() const
{
    return ref_.get() == nullptr;
}

std::int32_t pose_handle::count() const
{
    return ref_.count();
}

bool pose_handle::operator==(const pose_handle& other) const
{
    return ref_.get() == other.ref_.get();
}

pose_t* pose_handle::pose() const
{
    return ref_.get() ? ref_.get()->pose.get() : nullptr;
}

pose_handle make_pose_handle(std::unique_ptr<pose_t> pose)
{
    if (!pose) {
        return {};
    }
    auto record = std::make_unique<pose_record>();
    record->pose = std::move(pose);
    return pose_handle(std::move(record));
}
