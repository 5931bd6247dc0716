#pragma once
// A counted reference to a shared frame-image record: every holder of a frame (the frame
// buffer, capture records, views) keeps a handle instead of a copy of its pixels.
//
// A record always offers an 8-bit display image. RF and 16-bit frames also keep their raw
// samples; their display image is derived on access through the installed display
// conversions, and derived again whenever the RF or DICOM display settings have changed.
#include "resources/counted_ref.h"
#include "resources/display_derivation.h"

#include <cstdint>
#include <memory>

struct image_record;

class image_handle {
public:
    image_handle();  // null
    image_handle(const image_handle& other);
    image_handle(image_handle&& other) noexcept;
    image_handle& operator=(const image_handle& other);
    image_handle& operator=(image_handle&& other) noexcept;
    ~image_handle();

    // Drops the reference (the record and its arrays are freed with its last one); the handle becomes null.
    void release();

    bool is_null() const;
    explicit operator bool() const { return !is_null(); }
    // Number of handles that refer to the record; 0 for a null handle.
    std::int32_t count() const;
    // True when both refer to the same record (or both are null).
    bool operator==(const image_handle& other) const;

    // The 8-bit display image, derived first for RF and 16-bit frames when the display settings
    // changed; null for a null handle. Valid while a reference is held. GUI thread only.
    std::uint8_t* image() const;
    // The same, derived again now for RF and 16-bit frames whatever the redraw counts say:
    // for display settings changed without being counted yet.
    std::uint8_t* image_derived_afresh() const;

    // The stored fields as they are, without deriving anything.
    std::int16_t* rf() const;
    std::uint16_t* data16() const;
    std::int32_t rf_size() const;
    std::int32_t image_size() const;
    // The RF redraw count the display image was last derived for; -1 when never.
    std::int32_t rf_stamp() const;

    // Rewrites an RF frame's display image through `conversion`, whatever its stamp (given the
    // image slot, its size and the stamp, with the flag false); nothing without RF samples.
    void derive_rf_display_with(const rf_display_conversion& conversion) const;

    // Each takes over the arrays passed; a null first array makes no record and gives a null handle.
    friend image_handle make_image_handle(std::unique_ptr<std::uint8_t[]> image, std::int32_t image_size);
    friend image_handle make_rf_image_handle(std::unique_ptr<std::int16_t[]> rf, std::int32_t rf_size,
                                             std::unique_ptr<std::uint8_t[]> image, std::int32_t image_size);
    friend image_handle make_16bit_image_handle(std::unique_ptr<std::uint16_t[]> data16, std::int32_t image_size,
                                                std::unique_ptr<std::uint8_t[]> image);

private:
    explicit image_handle(std::unique_ptr<image_record> record);

    counted_ref<image_record> ref_;
};

image_handle make_image_handle(std::unique_ptr<std::uint8_t[]> image, std::int32_t image_size);
// Note the argument orders: the RF form takes the sample count before the image, the 16-bit form
// the image size before the image.
image_handle make_rf_image_handle(std::unique_ptr<std::int16_t[]> rf, std::int32_t rf_size,
                                  std::unique_ptr<std::uint8_t[]> image, std::int32_t image_size);
image_handle make_16bit_image_handle(std::unique_ptr<std::uint16_t[]> data16, std::int32_t image_size,
                                     std::unique_ptr<std::uint8_t[]> image);
