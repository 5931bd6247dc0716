/*
 * Holds the shared frame record and the handle operations on it. The make functions take over the
 * caller's arrays and wrap a new record in a handle, and copies of that handle refer to the same
 * record. image() brings the 8-bit picture up to date from the raw samples before returning it,
 * while the plain accessors hand out stored fields untouched. Because the record is shared, a
 * picture derived through one handle is what the other holders see too.
 */
#include "resources/image_handle.h"

#include "resources/display_derivation.h"

struct image_record {
    std::unique_ptr<std::uint8_t[]> image;
    std::unique_ptr<std::int16_t[]> rf;
    std::unique_ptr<std::uint16_t[]> data16;
    // Starts at 1, which stands for the handle that a make function builds around the new record.
    std::atomic<std::int32_t> count{1};
    std::int32_t rf_stamp = -1;  // -1: never derived, which no event counter equals
    std::int32_t data16_stamp = -1;
    std::int32_t rf_size = 0;
    std::int32_t image_size = 0;
};

// The special members are defaulted here, where image_record is a complete type, because freeing a
// record needs its full definition.
image_handle::image_handle() = default;
image_handle::image_handle(const image_handle& other) = default;
image_handle::image_handle(image_handle&& other) noexcept = default;
image_handle& image_handle::operator=(const image_handle& other) = default;
image_handle& image_handle::operator=(image_handle&& other) noexcept = default;
image_handle::~image_handle() = default;

image_handle::image_handle(std::unique_ptr<image_record> record) : ref_(std::move(record)) {}

void image_handle::release()
{
    ref_.release();
}

bool image_handle::is_null() const
{
    return ref_.get() == nullptr;
}

std::int32_t image_handle::count() const
{
    return ref_.count();
}

bool image_handle::operator==(const image_handle& other) const
{
    // Compares record addresses, not pixels: two records with identical images are unequal.
    return ref_.get() == other.ref_.get();
}

std::uint8_t* image_handle::image() const
{
    image_record* record = ref_.get();
    if (!record) {
        return nullptr;
    }
    // A record with both RF and 16-bit samples is shown from its RF samples.
    if (record->rf) {
        derive_rf_display(record->rf.get(), record->rf_size, record->image, record->image_size, record->rf_stamp);
    } else if (record->data16) {
        derive_data16_display(record->data16.get(), record->image, record->image_size, record->data16_stamp);
    }
    // Read after the derivation, so an array that it puts in the slot is the one returned.
    return record->image.get();
}

std::uint8_t* image_handle::image_derived_afresh() const
{
    if (image_record* record = ref_.get()) {
        // With both stamps back at -1 the record looks never derived, so image() below derives it
        // again. A frame without raw samples just returns its stored picture.
        record->rf_stamp = -1;
        record->data16_stamp = -1;
    }
    return image();
}

std::int16_t* image_handle::rf() const
{
    return ref_.get() ? ref_.get()->rf.get() : nullptr;
}

std::uint16_t* image_handle::data16() const
{
    return ref_.get() ? ref_.get()->data16.get() : nullptr;
}

std::int32_t image_handle::rf_size() const
{
    return ref_.get() ? ref_.get()->rf_size : 0;
}

std::int32_t image_handle::image_size() const
{
    return ref_.get() ? ref_.get()->image_size : 0;
}

std::int32_t image_handle::rf_stamp() const
{
    return ref_.get() ? ref_.get()->rf_stamp : -1;
}

image_handle make_image_handle(std::unique_ptr<std::uint8_t[]> image, std::int32_t image_size)
{
    if (!image) {
        return {};
    }
    auto record = std::make_unique<image_record>();
    record->image = std::move(image);
    record->image_size = image_size;
    return image_handle(std::move(record));
}

image_handle make_rf_image_handle(std::unique_ptr<std::int16_t[]> rf, std::int32_t rf_size,
                                  std::unique_ptr<std::uint8_t[]> image, std::int32_t image_size)
{
    if (!rf) {
        return {};
    }
    auto record = std::make_unique<image_record>();
    record->rf = std::move(rf);
    record->rf_size = rf_size;
    // The image may be null. The stamp stays at -1, so even a picture passed in counts as not yet
    // derived when image() is first called.
    record->image = std::move(image);
    record->image_size = image_size;
    return image_handle(std::move(record));
}

image_handle make_16bit_image_handle(std::unique_ptr<std::uint16_t[]> data16, std::int32_t image_size,
                                     std::unique_ptr<std::uint8_t[]> image)
{
    if (!data16) {
        return {};
    }
    auto record = std::make_unique<image_record>();
    record->data16 = std::move(data16);
    record->image = std::move(image);
    // This is the only length handed to the 16-bit derivation, so it has to describe data16 as
    // well as the picture.
    record->image_size = image_size;
    return image_handle(std::move(record));
}

void image_handle::derive_rf_display_with(const rf_display_conversion& conversion) const
{
    image_record* record = ref_.get();
    // An empty conversion is skipped as well, which leaves the existing picture in place.
    if (record && record->rf && conversion)
        conversion(record->rf.get(), record->rf_size, record->image, record->image_size, record->rf_stamp, false);
}
