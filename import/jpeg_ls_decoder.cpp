/*
 * Decodes one JPEG-LS frame with CharLS into interleaved samples, returning an empty string for
 * success and otherwise the reason for refusal. The stream is first given usable sampling factors
 * if its single component lacks them. CharLS then reads the headers in the order it demands, and
 * the frame is compared with the data set before any output is sized. The stream's precision picks
 * the buffer decoded into, and narrow samples are widened at the end when the data set allocates
 * 16 bits.
 */
#include "import/jpeg_ls_decoder.h"

#include "import/coded_stream_check.h"

#include <charls/charls.h>

#include <memory>
#include <new>
#include <optional>

namespace {

struct decoder_deleter {
    void operator()(charls_jpegls_decoder* decoder) const { charls_jpegls_decoder_destroy(decoder); }
};
using decoder_handle = std::unique_ptr<charls_jpegls_decoder, decoder_deleter>;

std::string fault_of(charls::jpegls_errc error)
{
    return std::string("its JPEG-LS stream does not decode: ") + charls_get_error_message(error);
}

// Gives the first mismatch found, or an empty string. Passing it is what allows the caller to size
// the output from the data set's header.
std::string frame_fault(const charls_frame_info& frame, const dicom_header& header)
{
    if (frame.width != std::uint32_t(header.columns) || frame.height != std::uint32_t(header.rows))
        return "its stream is " + std::to_string(frame.width) + " x " + std::to_string(frame.height)
               + " pixels, the data set's " + std::to_string(header.columns) + " x " + std::to_string(header.rows);
    if (frame.component_count != header.samples)
        return "its stream has " + std::to_string(frame.component_count) + " components, the data set "
               + std::to_string(header.samples) + " samples per pixel";
    // Less precision than allocated is fine: 12 bits pass for 16 allocated, but not for 8.
    if (frame.bits_per_sample > header.bits_allocated)
        return "its stream's precision of " + std::to_string(frame.bits_per_sample) + " bits does not fit the data set's "
               + std::to_string(header.bits_allocated) + " bits allocated";
    return {};
}

// Components coded one after the other (no interleave) come out plane after plane.
template <typename T>
void interleave_planes(std::vector<T>& samples, std::size_t pixels, int components)
{
    if (components == 1)
        return;
    std::vector<T> out(samples.size());
    // With 2 pixels of 3 components, the first pixel's second component is read from 1 * 2 + 0 = 2
    // and goes to 0 * 3 + 1 = 1.
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < components; ++c)
            out[p * std::size_t(components) + std::size_t(c)] = samples[std::size_t(c) * pixels + p];
    samples.swap(out);
}

template <typename T>
std::string decode_into(charls_jpegls_decoder* decoder, std::size_t count, std::vector<T>& out)
{
    // The stride of 0, here and in the decode call, means rows without padding.
    std::size_t needed = 0;
    if (const auto error = charls_jpegls_decoder_get_destination_size(decoder, 0, &needed); error != charls::jpegls_errc::success)
        return fault_of(error);
    // `needed` is in bytes, so 100 samples in 16-bit words must ask for 200. Any other size would
    // overrun the buffer or leave part of it unfilled.
    if (needed != count * sizeof(T))
        return "its stream's samples do not fill the frame";
    out.resize(count);
    if (const auto error = charls_jpegls_decoder_decode_to_buffer(decoder, out.data(), needed, 0);
        error != charls::jpegls_errc::success) {
        // A failed decode hands back no partial frame.
        out.clear();
        return fault_of(error);
    }
    return {};
}

// A copy of the stream with its lone component's sampling factors set to one, which CharLS
// requires: DCMTK writes zeros in some frames, factors a single component cannot use. Empty when
// they are ones already, so that the stream is decoded as it is. Only the factor byte of the
// frame header the stream check's walk finds is touched: a walk of its own, past fill bytes
// or into application data, could take coded data for a frame header.
std::vector<std::uint8_t> lone_component_sampled_once(const std::vector<std::uint8_t>& stream, const dicom_header& header)
{
    // `fields` is the offset of the frame header's precision byte. The marker code lies 3 before
    // it, ahead of the two length bytes; the component count lies 5 after it and the first
    // component's sampling byte 7 after it. That byte packs two factors of four bits, so 0x11 is
    // one and one.
    const std::optional<std::size_t> fields = jpeg_frame_header_fields(stream, header);
    if (!fields || stream[*fields - 3] != 0xF7 || stream[*fields + 5] != 1 || stream[*fields + 7] == 0x11)
        return {};
    std::vector<std::uint8_t> sampled_once = stream;
    sampled_once[*fields + 7] = 0x11;
    return sampled_once;
}

} // namespace

std::string jpeg_ls_decode(const dicom_header& header, const std::vector<std::uint8_t>& given,
                           std::vector<std::uint8_t>& bytes, std::vector<std::uint16_t>& words)
{
    const std::vector<std::uint8_t> sampled_once = lone_component_sampled_once(given, header);
    // CharLS reads from this memory until the decode is done, so the copy has to live as long as
    // the decoder does.
    const std::vector<std::uint8_t>& stream = sampled_once.empty() ? given : sampled_once;
    decoder_handle decoder(charls_jpegls_decoder_create());
    if (!decoder)
        throw std::bad_alloc();
    charls_spiff_header spiff{};
    std::int32_t spiff_found = 0;
    charls_frame_info frame{};
    // Each step runs only after the one before succeeded, so `error` keeps the first failure. A
    // stream without the optional SPIFF header passes that step as well.
    auto error = charls_jpegls_decoder_set_source_buffer(decoder.get(), stream.data(), stream.size());
    if (error == charls::jpegls_errc::success)
        error = charls_jpegls_decoder_read_spiff_header(decoder.get(), &spiff, &spiff_found);
    if (error == charls::jpegls_errc::success)
        error = charls_jpegls_decoder_read_header(decoder.get());
    if (error == charls::jpegls_errc::success)
        error = charls_jpegls_decoder_get_frame_info(decoder.get(), &frame);
    if (error != charls::jpegls_errc::success)
        return fault_of(error);
    if (std::string fault = frame_fault(frame, header); !fault.empty())
        return fault;
    charls::interleave_mode mode = charls::interleave_mode::none;
    if (error = charls_jpegls_decoder_get_interleave_mode(decoder.get(), &mode); error != charls::jpegls_errc::success)
        return fault_of(error);
    const std::size_t pixels = std::size_t(header.pixel_count());
    const std::size_t count = pixels * std::size_t(header.samples);
    const bool planar = mode == charls::interleave_mode::none;
    // The stream's own precision decides, not the bits allocated: a 12-bit stream fills words,
    // while an 8-bit one fills bytes even when 16 bits are allocated.
    if (frame.bits_per_sample > 8) {
        std::string fault = decode_into(decoder.get(), count, words);
        if (fault.empty() && planar)
            interleave_planes(words, pixels, header.samples);
        return fault;
    }
    std::string fault = decode_into(decoder.get(), count, bytes);
    if (!fault.empty())
        return fault;
    if (planar)
        interleave_planes(bytes, pixels, header.samples);
    // Samples of 8 bits or fewer in 16-bit words.
    if (header.bits_allocated == 16) {
        // Values stay as they are, a byte of 200 becoming a word of 200, and the samples are then
        // left in `words` alone.
        words.assign(bytes.begin(), bytes.end());
        bytes.clear();
    }
    return {};
}
