#pragma once
// The receiver of the Telemed SDK's scan-converted images. The SDK calls buffer_cb on a
// thread of its own; each image is checked against the expected format and size,
// converted, cropped, stamped and added to the shared frame list. The callback never
// waits for the GUI thread: while the Telemed lock is busy, images are dropped.
#include "acquisition/telemed_stream.h"
#include "platform/telemed_sdk.h"

class ScanConverterCallback final : public usgfw::plugin_callback {
public:
    // Made with no reference; the maker takes the first.
    explicit ScanConverterCallback(telemed_stream& stream) : stream_(stream) {}

    com::hresult query_interface(const com::guid& iid, void** out) override;
    std::uint32_t add_ref() override;
    std::uint32_t release() override;

    com::hresult buffer_cb(double sample_time, std::int32_t reserved, const std::uint8_t* buffer,
                           std::int32_t length) override;

    // The plug-in that calls this object (not a counted reference); set before installing.
    void set_plugin(usgfw::scan_converter_plugin* plugin) { plugin_.store(plugin); }

private:
    ~ScanConverterCallback() = default;

    telemed_stream& stream_;
    std::atomic<usgfw::scan_converter_plugin*> plugin_{nullptr};
    com::ref_count refs_;
};
