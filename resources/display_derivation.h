#pragma once
// The conversions that derive the 8-bit display image of RF and 16-bit frames. They belong
// to RF processing and to DICOM import, which install them at start-up; the frame buffer
// only calls them, so it depends on neither.
//
// Contract of both: when the image slot is null, allocate RES_BUF_WIDTH x RES_BUF_HEIGHT bytes
// for it and store that size in `image_size`; otherwise return at once when `stamp` equals the
// current count of the redraw event (RES_RF_REDRAW or RES_DICOM_REDRAW). Then set `stamp` to
// that count and rewrite the display image in place.
#include <cstdint>
#include <functional>
#include <memory>

// rf_utility::filter_rf: RF samples, their number, image slot, image size, RF stamp, and a flag
// (false: the display mode follows RES_RF_DISPLAY; true: mode 1).
using rf_display_conversion = std::function<void(const std::int16_t* rf, std::int32_t rf_size,
                                                 std::unique_ptr<std::uint8_t[]>& image,
                                                 std::int32_t& image_size, std::int32_t& rf_stamp,
                                                 bool mode_one)>;

// dicom_utility::dicom_to_display: 16-bit samples, image slot, image size, 16-bit stamp.
using data16_display_conversion = std::function<void(const std::uint16_t* data16,
                                                     std::unique_ptr<std::uint8_t[]>& image,
                                                     std::int32_t& image_size,
                                                     std::int32_t& data16_stamp)>;

// Installing an empty function removes the conversion.
void install_rf_display_conversion(rf_display_conversion conversion);
void install_data16_display_conversion(data16_display_conversion conversion);

// Run the installed conversion; without one, report it (once until one is installed) and leave
// the image as it is.
void derive_rf_display(const std::int16_t* rf, std::int32_t rf_size, std::unique_ptr<std::uint8_t[]>& image,
                       std::int32_t& image_size, std::int32_t& rf_stamp);
void derive_data16_display(const std::uint16_t* data16, std::unique_ptr<std::uint8_t[]>& image,
                           std::int32_t& image_size, std::int32_t& data16_stamp);
