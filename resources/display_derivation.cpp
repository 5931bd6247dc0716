/*
 * Keeps the two installed display conversions and forwards frames to them. The install functions
 * replace a conversion and re-arm its missing report; the derive functions call it, or log its
 * absence once and leave image, size and stamp untouched. Both sides share one static record
 * without locking.
 */
#include "resources/display_derivation.h"

#include <wx/log.h>

namespace {

// Installed at start-up and used on the GUI thread only.
struct installed_conversions {
    rf_display_conversion rf;
    data16_display_conversion data16;
    bool rf_missing_reported = false;
    bool data16_missing_reported = false;
};

installed_conversions& conversions()
{
    // Constructed on first use, so an installation made during static initialisation still finds a
    // ready record.
    static installed_conversions instance;
    return instance;
}

} // namespace

void install_rf_display_conversion(rf_display_conversion conversion)
{
    conversions().rf = std::move(conversion);
    // Cleared on removal as well, so taking a conversion away makes its absence reported again.
    conversions().rf_missing_reported = false;
}

void install_data16_display_conversion(data16_display_conversion conversion)
{
    conversions().data16 = std::move(conversion);
    conversions().data16_missing_reported = false;
}

void derive_rf_display(const std::int16_t* rf, std::int32_t rf_size, std::unique_ptr<std::uint8_t[]>& image,
                       std::int32_t& image_size, std::int32_t& rf_stamp)
{
    installed_conversions& installed = conversions();
    // Calling an empty std::function would throw, hence the test first.
    if (!installed.rf) {
        if (!installed.rf_missing_reported) {
            wxLogError("No RF display conversion is installed: RF frames cannot be shown.");
            // Without this mark every further frame would log the same error.
            installed.rf_missing_reported = true;
        }
        return;
    }
    installed.rf(rf, rf_size, image, image_size, rf_stamp, false);
}

void derive_data16_display(const std::uint16_t* data16, std::unique_ptr<std::uint8_t[]>& image,
                           std::int32_t& image_size, std::int32_t& data16_stamp)
{
    installed_conversions& installed = conversions();
    if (!installed.data16) {
        if (!installed.data16_missing_reported) {
            wxLogError("No 16-bit display conversion is installed: 16-bit frames cannot be shown.");
            installed.data16_missing_reported = true;
        }
        return;
    }
    // Image, size and stamp are passed by reference, so what the conversion allocates or updates
    // lands directly in the caller's variables.
    installed.data16(data16, image, image_size, data16_stamp);
}
