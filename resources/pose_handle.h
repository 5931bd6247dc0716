#pragma once
// A counted reference to a shared pose record: the frame buffer, capture records, pose
// histories and views hold the same pose without copying it.
#include "resources/counted_ref.h"
#include "resources/pose_t.h"

#include <cstdint>
#include <memory>

struct pose_record;

class pose_handle {
public:
    pose_handle();  // null
    pose_handle(const pose_handle& other);
    pose_handle(pose_handle&& other) noexcept;
    pose_handle& operator=(const pose_handle& other);
    pose_handle& operator=(pose_handle&& other) noexcept;
    ~pose_handle();

    // Drops the reference (the pose is freed with its last one); the handle becomes null.
    void release();

    bool is_null() const;
    explicit operator bool() const { return !is_null(); }
    // Number of handles that refer to the record; 0 for a null handle.
    std::int32_t count() const;
    // True when both refer to the same record (or both are null).
    bool operator==(const pose_handle& other) const;

    // The pose, or null for a null handle.
    pose_t* pose() const;

    // Takes over `pose`; a null pose makes no record and gives a null handle.
    friend pose_handle make_pose_handle(std::unique_ptr<pose_t> pose);

private:
    explicit pose_handle(std::unique_ptr<pose_record> record);

    counted_ref<pose_record> ref_;
};

pose_handle make_pose_handle(std::unique_ptr<pose_t> pose);
