/*
 * Decodes DICOM frames in steps led by decode_dicom_frame, which checks layout, size and frame
 * number, then either reads native values or joins the frame's fragments and offers them to one
 * decoder after another. A raw_frame passes between these steps, and empty vectors in it mean that
 * a step failed and the next may try. store_8bit or store_16bit then brings the samples to
 * unsigned grey in the caller's buffer; grey lossless JPEG can go there directly. For 16-bit
 * frames replace_padding comes last, since it compares samples already offset and needs the
 * intercept shifted to match.
 */
#include "import/dicom_pixel_decoding.h"

#include "import/baseline_jpeg_decoder.h"
#include "import/coded_stream_check.h"
#include "import/gdcm_frame_decoder.h"
#include "import/jpeg2000_decoder.h"
#include "import/jpeg_ls_decoder.h"
#include "import/lossless_jpeg_decoder.h"
#include "import/rle_decoder.h"

#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// 2 GiB, the limit both for the joined fragments and for the decoded frame; each is tested before
// its buffer is allocated.
constexpr std::size_t max_frame_bytes = std::size_t(1) << 31;

// Decoded samples before the conversion: 8- or 16-bit values, `samples` per pixel, interleaved.
struct raw_frame {
    // Used when bits_allocated is 8, `words` when it is 16. A decoder that fails must leave both
    // empty, because ok() is the only sign by which the next one gets its turn.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> words;
    bool ok() const { return !bytes.empty() || !words.empty(); }
};

// Anything but 8 counts as two bytes, which holds only once pixel_layout_supported has admitted
// the header.
int bytes_per_sample(const dicom_header& header)
{
    return header.bits_allocated == 8 ? 1 : 2;
}

std::size_t frame_bytes(const dicom_header& header)
{
    // The cast comes first so that the product is formed in std::size_t. A grey 512 x 512 frame of
    // 16 bits gives 262144 * 1 * 2 = 524288 bytes.
    return std::size_t(header.pixel_count()) * header.samples * bytes_per_sample(header);
}

// Joins fragments `first` up to but not including `last`. The caller keeps `last` within the list;
// a zero total, one above the limit or a failed read gives an empty vector, never a partial one.
std::vector<std::uint8_t> read_fragment_range(dicom_file_source& file, const dicom_header& header, std::size_t first,
                                              std::size_t last)
{
    std::size_t total = 0;
    for (std::size_t k = first; k < last; ++k)
        total += header.fragments[k].length;
    if (total == 0 || total > max_frame_bytes)
        return {};
    std::vector<std::uint8_t> joined(total);
    std::size_t at = 0;
    for (std::size_t k = first; k < last; ++k) {
        const dicom_fragment& f = header.fragments[k];
        // Each fragment needs its own seek, since an item header lies between one fragment's bytes
        // and the next.
        if (!file.seek(f.offset) || !file.read(joined.data() + at, f.length))
            return {};
        at += f.length;
    }
    return joined;
}

// Fragment index whose item starts at `offset` past the first fragment's item, or none.
std::size_t fragment_at(const dicom_header& header, std::uint32_t offset)
{
    // front() needs at least one fragment; encapsulated_frame returns before this when there is
    // none. With items starting at 1000 and 1508, a table offset of 508 finds fragment 1.
    const std::uint64_t base = header.fragments.front().item_start;
    for (std::size_t k = 0; k < header.fragments.size(); ++k)
        if (header.fragments[k].item_start - base == offset)
            return k;
    // One past the last index stands for "not found"; as the start of a range it fails the
    // caller's `first >= last` test.
    return header.fragments.size();
}

raw_frame decode_lossless(const std::vector<std::uint8_t>& data, const dicom_header& header)
{
    raw_frame out;
    // FF D8 is the marker that opens a JPEG stream. The length limit is tested here because the
    // decoder takes a 32-bit length.
    if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8 || data.size() > 0xFFFFFFFFu)
        return out;
    const auto length = static_cast<std::uint32_t>(data.size());
    const std::size_t pixels = std::size_t(header.pixel_count());
    if (header.bits_allocated == 8) {
        out.bytes.resize(pixels * header.samples);
        const int kind = header.samples == 3 ? lossless_output_24 : lossless_output_8;
        // Only the low 16 bits of the result tell of failure. Clearing the buffer then makes ok()
        // false, so a half-decoded picture is not passed on.
        if (lossless_jpeg_decode(data.data(), out.bytes.data(), kind, length, header.columns, header.rows) & 0xFFFF)
            out.bytes.clear();
    } else if (header.samples == 1) {
        out.words.resize(pixels);
        if (lossless_jpeg_decode(data.data(), out.words.data(), lossless_output_16, length, header.columns,
                                 header.rows)
            & 0xFFFF)
            out.words.clear();
    }
    return out;
}

// 16-bit RLE: two segments per sample, the high bytes first.
std::vector<std::uint16_t> rle_words(const std::vector<std::uint8_t>& data, const dicom_header& header)
{
    // rle_decode is asked for twice as many samples of one byte, so the two halves of each value
    // end up side by side: 0x12 and 0x34 become 0x1234. An empty result stays empty and reads as
    // failure.
    const std::vector<std::uint8_t> bytes =
        rle_decode(data.data(), data.size(), std::size_t(header.pixel_count()), header.samples * 2);
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = std::uint16_t(bytes[2 * k] << 8 | bytes[2 * k + 1]);
    return words;
}

// The library that decodes what the own decoders do not read of a syntax: CharLS for JPEG-LS,
// GDCM for forms of JPEG and JPEG 2000. RLE and baseline JPEG are read whole by the own
// decoders: GDCM would turn damaged streams of them into pictures.
enum class library_decoder { none, gdcm, charls };

struct compressed_syntax {
    const char* uid;
    library_decoder library;
};

// A null result and an entry with `none` differ: null makes an undecodable frame unsupported, an
// entry makes it damaged, because its syntax is one that is read.
const compressed_syntax* compressed_syntax_of(const std::string& syntax)
{
    using enum library_decoder;
    // Static, so the returned pointer stays valid after the call.
    static const compressed_syntax read[] = {
        {"1.2.840.10008.1.2.5", none},    {"1.2.840.10008.1.2.4.50", none},   {"1.2.840.10008.1.2.4.51", gdcm},
        {"1.2.840.10008.1.2.4.57", gdcm}, {"1.2.840.10008.1.2.4.70", gdcm},   {"1.2.840.10008.1.2.4.80", charls},
        {"1.2.840.10008.1.2.4.81", charls}, {"1.2.840.10008.1.2.4.90", gdcm}, {"1.2.840.10008.1.2.4.91", gdcm}};
    for (const compressed_syntax& c : read)
        if (syntax == c.uid)
            return &c;
    return nullptr;
}

// Goes by what the stream holds, not by the transfer syntax in the header. Each step runs only
// while the result is still empty, so the order decides which decoder wins.
raw_frame decode_encapsulated(const std::vector<std::uint8_t>& data, const dicom_header& header)
{
    raw_frame out = decode_lossless(data, header);
    if (!out.ok() && header.bits_allocated == 8)
        out.bytes = baseline_jpeg_decode(data.data(), data.size(), header.columns, header.rows, header.samples);
    if (!out.ok() && header.bits_allocated == 8)
        out.bytes = rle_decode(data.data(), data.size(), std::size_t(header.pixel_count()), header.samples);
    if (!out.ok() && header.bits_allocated == 16)
        out.words = rle_words(data, header);
    // FF 4F opens a bare JPEG 2000 codestream. Colour streams are left out here and stay empty,
    // which leaves them to the library named for their syntax.
    if (!out.ok() && data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F && header.samples == 1) {
        const std::vector<std::int32_t> values =
            jpeg2000_decode(data.data(), data.size(), {header.columns, header.rows, header.pixel_representation != 0});
        // The casts keep the low bits, so a signed -1 becomes 0xFF or 0xFFFF, the two's-complement
        // form that the store functions read back. No values leave the frame empty.
        if (header.bits_allocated == 8)
            for (std::int32_t v : values)
                out.bytes.push_back(static_cast<std::uint8_t>(v));
        else
            for (std::int32_t v : values)
                out.words.push_back(static_cast<std::uint16_t>(v));
    }
    return out;
}

void swap_bytes(std::vector<std::uint16_t>& words)
{
    for (std::uint16_t& w : words)
        w = static_cast<std::uint16_t>(w << 8 | w >> 8);
}

// Needs at least pixels * samples values. For two pixels, R0 R1 G0 G1 B0 B1 becomes R0 G0 B0 R1 G1
// B1.
template <typename T>
std::vector<T> interleaved(const std::vector<T>& planes, std::size_t pixels, int samples)
{
    std::vector<T> out(planes.size());
    for (std::size_t p = 0; p < pixels; ++p)
        for (int s = 0; s < samples; ++s)
            out[p * samples + s] = planes[s * pixels + p];
    return out;
}

raw_frame read_uncompressed(dicom_file_source& file, const dicom_header& header, int file_frame)
{
    raw_frame out;
    const std::size_t size = frame_bytes(header);
    // Native frames follow each other without gaps, so frame 2 (counted from 0) of 524288 bytes
    // starts at 1048576. The 64-bit product keeps offsets beyond 4 GiB exact.
    const std::uint64_t start = std::uint64_t(file_frame) * size;
    // The frame must end within the declared pixel data; otherwise the read would run into
    // whatever follows it in the file.
    if (start + size > header.value_length || !file.seek(header.value_offset + start))
        return out;
    if (header.bits_allocated == 8) {
        out.bytes.resize(size);
        if (!file.read(out.bytes.data(), size))
            out.bytes.clear();
        // Bytes held in 16-bit words of a big-endian file come in swapped pairs.
        else if (header.big_endian && header.pixel_words)
            for (std::size_t k = 0; k + 1 < size; k += 2)
                std::swap(out.bytes[k], out.bytes[k + 1]);
    } else {
        out.words.resize(size / 2);
        if (!file.read(out.words.data(), size))
            out.words.clear();
        else if (header.big_endian)
            swap_bytes(out.words);
    }
    // Colour stored plane after plane is brought to pixel after pixel.
    if (header.samples == 3 && header.planar_configuration == 1) {
        // Done after the byte swaps, because those depend on the order in which the bytes lie in
        // the file.
        const std::size_t pixels = std::size_t(header.pixel_count());
        if (!out.bytes.empty())
            out.bytes = interleaved(out.bytes, pixels, 3);
        if (!out.words.empty())
            out.words = interleaved(out.words, pixels, 3);
    }
    return out;
}

// Value of one pixel as a signed or unsigned number: the sample, or the mean of a colour
// pixel's samples (truncated toward zero).
template <typename T, typename S>
long pixel_value(const T* pixel, int samples, bool is_signed)
{
    // The cast to S reads the stored bits as two's complement before adding. Signed bytes 0xFF,
    // 0xFE and 0xFE are -1, -2 and -2: their sum -5 gives a mean of -1.
    long sum = 0;
    for (int s = 0; s < samples; ++s)
        sum += is_signed ? long(static_cast<S>(pixel[s])) : long(pixel[s]);
    // A constant divisor for the common colour case becomes a multiplication.
    return samples == 3 ? sum / 3 : sum / samples;
}

// False when a signed value had no place in the byte (-128, moved up by 127).
bool store_8bit(const raw_frame& raw, const dicom_header& header, std::uint8_t* image8)
{
    // raw.bytes must hold pixels * samples entries. The two unsigned layouts get short loops of
    // their own; signed data goes through the general loop below, the only one that can return
    // false.
    const bool is_signed = header.pixel_representation != 0;
    const std::size_t pixels = std::size_t(header.pixel_count());
    if (header.samples == 1 && !is_signed) {
        std::copy_n(raw.bytes.data(), pixels, image8);
        return true;
    }
    if (header.samples == 3 && !is_signed) {
        const std::uint8_t* rgb = raw.bytes.data();
        for (std::size_t p = 0; p < pixels; ++p, rgb += 3)
            image8[p] = static_cast<std::uint8_t>((unsigned(rgb[0]) + rgb[1] + rgb[2]) / 3);
        return true;
    }
    bool held = true;
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* pixel = raw.bytes.data() + p * header.samples;
        long v = pixel_value<std::uint8_t, std::int8_t>(pixel, header.samples, is_signed);
        if (is_signed) {
            // -127 becomes 0 and 127 becomes 254, while -128 would become -1: it is noted in
            // `held` and clamped to 0. The loop goes on, so the image is filled even when the
            // answer is false.
            held = held && v + 127 >= 0;
            v = std::clamp(v + 127, 0L, 255L);
        }
        image8[p] = static_cast<std::uint8_t>(v);
    }
    return held;
}

void store_16bit(const raw_frame& raw, const dicom_header& header, std::uint16_t* samples16)
{
    const bool is_signed = header.pixel_representation != 0;
    const std::size_t pixels = std::size_t(header.pixel_count());
    if (header.samples == 1) {
        // Grey samples need no mean: a copy, or the two's-complement value moved up by 32768.
        const std::uint16_t offset = is_signed ? 32768 : 0;
        // The cast wraps at 16 bits, which keeps the order of signed values: -1 is stored as
        // 0xFFFF, and 65535 + 32768 wraps to 32767, one below the 32768 that stands for 0.
        for (std::size_t p = 0; p < pixels; ++p)
            samples16[p] = static_cast<std::uint16_t>(raw.words[p] + offset);
        return;
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint16_t* pixel = raw.words.data() + p * header.samples;
        long v = pixel_value<std::uint16_t, std::int16_t>(pixel, header.samples, is_signed);
        // A mean lies between -32768 and 32767, so the sum always fits in 16 bits.
        if (is_signed)
            v += 32768;
        samples16[p] = static_cast<std::uint16_t>(v);
    }
}

// Padded background: four equal corners. On CT, where the file names that value its Pixel
// Padding Value, one above -1000 HU becomes raw -1000 (air); samples the file does not call
// padding keep the values it holds, as every other reader gives them.
std::uint16_t replace_padding(std::uint16_t* samples, const dicom_header& header, double slope, double intercept)
{
    // Expects samples already offset to unsigned and the intercept from shifted_intercept. Returns
    // the value that now marks the background, or 0 when the corners differ.
    const std::size_t w = std::size_t(header.columns);
    const std::size_t last = std::size_t(header.pixel_count()) - 1;
    const std::uint16_t corner = samples[0];
    // In a 512 x 512 frame the four corners are samples 0, 511, 262143 and 261632.
    if (samples[w - 1] != corner || samples[last] != corner || samples[last - (w - 1)] != corner)
        return 0;
    // -1 matches no 16-bit corner and so means that nothing was declared. Otherwise the value gets
    // the samples' own offset: -2000 held as 63536 gives 96304, and the mask leaves 30768, which
    // is -2000 + 32768.
    const int declared = header.pixel_padding < 0 ? -1 : (header.pixel_padding + (header.pixel_representation ? 32768 : 0)) & 0xFFFF;
    if (!header.is_ct || slope == 0 || corner != declared || corner * slope + intercept <= -1000)
        return corner;
    // Solves the rescale equation for -1000 HU. With slope 1 and a signed file's intercept of
    // -1024, the shifted intercept is -33792 and the result 32792, that is 24 + 32768. The clamp
    // keeps it within 16 bits for unusual rescale values.
    const double raw = std::trunc((-1000 - intercept) / slope);
    const auto replacement = static_cast<std::uint16_t>(std::clamp(raw, 0.0, 65535.0));
    // Replaces every sample equal to the corner, inside the picture as well as at its border.
    std::replace(samples, samples + last + 1, corner, replacement);
    return replacement;
}

// Grey lossless JPEG decoded straight into the caller's buffer, the commonest case: no
// intermediate frame. False when this is not that case or the decoder refused the stream.
bool decode_grey_lossless_in_place(const std::vector<std::uint8_t>& data, const dicom_header& header,
                                   std::uint16_t* samples16, std::uint8_t* image8)
{
    // Returning false is no error: the caller goes on to decode_encapsulated, which decodes into a
    // raw_frame instead.
    if (header.samples != 1 || data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8 || data.size() > 0xFFFFFFFFu)
        return false;
    const auto length = static_cast<std::uint32_t>(data.size());
    const std::size_t pixels = std::size_t(header.pixel_count());
    if (header.bits_allocated == 16 && samples16) {
        if (lossless_jpeg_decode(data.data(), samples16, lossless_output_16, length, header.columns, header.rows) & 0xFFFF)
            return false;
        // store_16bit is not run on this path, so the signed offset has to be applied here.
        if (header.pixel_representation != 0)
            for (std::size_t p = 0; p < pixels; ++p)
                samples16[p] = static_cast<std::uint16_t>(samples16[p] + 32768);
        return true;
    }
    // Signed bytes are left to store_8bit, which can report a -128 that does not fit.
    if (header.bits_allocated == 8 && image8 && header.pixel_representation == 0)
        return (lossless_jpeg_decode(data.data(), image8, lossless_output_8, length, header.columns, header.rows)
                & 0xFFFF)
               == 0;
    return false;
}

} // namespace

// The other functions lean on this check: bytes_per_sample knows two sizes, and replace_padding
// reads corners that exist only when rows and columns are above zero.
bool pixel_layout_supported(const dicom_header& header)
{
    return (header.bits_allocated == 8 || header.bits_allocated == 16) && (header.samples == 1 || header.samples == 3)
           && header.rows > 0 && header.columns > 0;
}

double shifted_intercept(const dicom_header& header, double slope, double intercept)
{
    if (header.pixel_representation == 0)
        return intercept;
    // Undoes the samples' offset within the rescale. With 8 bits, slope 2 and intercept 10 the
    // result is -244: a raw 5 is stored as 132, and 2 * 132 - 244 = 20, the same as 2 * 5 + 10.
    return intercept - (header.bits_allocated == 8 ? 127.0 : 32768.0) * slope;
}

std::int64_t frames_held(const dicom_header& header)
{
    // An upper bound, as a frame takes at least one fragment but may take several.
    if (header.encapsulated)
        return std::int64_t(header.fragments.size());
    const std::size_t size = frame_bytes(header);
    return size == 0 ? 0 : std::int64_t(header.value_length / size);
}

std::vector<std::uint8_t> encapsulated_frame(dicom_file_source& file, const dicom_header& header, int file_frame)
{
    const std::size_t count = header.fragments.size();
    // A frame count below 1 is treated as one frame, so only index 0 is accepted then.
    if (count == 0 || file_frame < 0 || file_frame >= std::max(header.frames, 1))
        return {};
    if (header.frames <= 1)
        return read_fragment_range(file, header, 0, count);
    const auto& table = header.offset_table;
    if (table.empty()) {
        // Without a table nothing here tells where a frame ends, unless there are exactly as many
        // fragments as frames.
        if (count != std::size_t(header.frames))
            return {};
        return read_fragment_range(file, header, std::size_t(file_frame), std::size_t(file_frame) + 1);
    }
    if (std::size_t(file_frame) >= table.size())
        return {};
    // A frame runs from its own offset to that of the next one, and the last frame to the end of
    // the list. With offsets matching fragments 0, 3 and 5 of 8, frame 1 is fragments 3 and 4.
    const std::size_t first = fragment_at(header, table[file_frame]);
    const std::size_t last = std::size_t(file_frame) + 1 < table.size() ? fragment_at(header, table[file_frame + 1])
                                                                         : count;
    // Also turns away a table whose offsets run backwards or repeat.
    if (first >= last || last > count)
        return {};
    return read_fragment_range(file, header, first, last);
}

namespace {

// A recognition code that none of ACR-NEMA's versions wrote: the file is not what it claims.
bool known_recognition_code(const dicom_header& header)
{
    if (!header.has_recognition_code)
        return true;
    // Only the beginning is compared, so a version number after the name does not matter. A header
    // without the code has passed already.
    for (const char* known : {"ACR-NEMA", "ACRNEMA", "MIPS 2.0"})
        if (header.recognition_code.compare(0, std::strlen(known), known) == 0)
            return true;
    return false;
}

// A file whose layout cannot be trusted is refused with its reason rather than decoded by a
// guess at what its writer meant; a stream is checked before GDCM's codecs see it.
bool fit_for_gdcm(const std::string& path, const dicom_header& header, int file_frame,
                  const std::vector<std::uint8_t>& stream)
{
    // The first condition that holds gives the reason, so one warning is logged even when several
    // apply.
    const char* refusal = header.unknown_vr        ? "it holds a value representation DICOM does not define"
                          : header.length_past_end ? "it declares an element or fragment longer than the file"
                          : header.malformed_layout ? "it holds elements, sequences or fragments laid out as DICOM does not allow"
                          : !known_recognition_code(header) ? "its recognition code is not one of ACR-NEMA's"
                                                            : nullptr;
    if (refusal) {
        wxLogWarning("%s: the file is refused: %s.", path, refusal);
        return false;
    }
    // Reached only when the file's layout was accepted. The message counts frames from 1, while
    // file_frame counts from 0.
    const std::string fault = coded_stream_fault(stream, header);
    if (!fault.empty())
        wxLogWarning("%s: frame %d is refused: %s.", path, file_frame + 1, fault);
    return fault.empty();
}

// A JPEG-LS frame through CharLS: its stream checked first, so that a refusal names what is
// wrong with it where the check can tell, and CharLS's own reason where only decoding shows.
void decode_jpeg_ls(const std::string& path, const dicom_header& header, int file_frame,
                    const std::vector<std::uint8_t>& stream, raw_frame& raw)
{
    // The fault goes only to the log; the caller learns the outcome from raw.ok().
    std::string fault = coded_stream_fault(stream, header);
    if (fault.empty())
        fault = jpeg_ls_decode(header, stream, raw.bytes, raw.words);
    if (!fault.empty())
        wxLogWarning("%s: frame %d is refused: %s.", path, file_frame + 1, fault);
}

} // namespace

pixel_decoding_status decode_dicom_frame(dicom_file_source& file, const dicom_header& header, int file_frame,
                                         double slope, double intercept, std::uint16_t* samples16,
                                         std::uint8_t* image8, decoded_frame_facts& facts)
{
    // Must come first: the size calculations and the loops below take the layout for granted.
    if (!pixel_layout_supported(header) || frame_bytes(header) > max_frame_bytes)
        return pixel_decoding_status::unsupported;
    if (file_frame < 0 || file_frame >= std::max(header.frames, 1))
        return pixel_decoding_status::failed;
    raw_frame raw;
    // Native data shorter than a single frame is damaged; a later frame that runs past the end is
    // reported as failed by the branch below.
    if (!header.encapsulated && header.value_length < frame_bytes(header))
        return pixel_decoding_status::damaged;
    if (!header.encapsulated) {
        raw = read_uncompressed(file, header, file_frame);
        if (!raw.ok())
            return pixel_decoding_status::failed;
    } else {
        const std::vector<std::uint8_t> data = encapsulated_frame(file, header, file_frame);
        if (data.empty())
            return pixel_decoding_status::damaged;
        // Here the samples are already in the caller's buffer, so the facts are filled in and the
        // store functions are skipped.
        if (decode_grey_lossless_in_place(data, header, samples16, image8)) {
            facts.intercept = shifted_intercept(header, slope, intercept);
            facts.frames_8bit = header.bits_allocated == 8;
            facts.padding_value = facts.frames_8bit ? 0 : replace_padding(samples16, header, slope, facts.intercept);
            return pixel_decoding_status::decoded;
        }
        raw = decode_encapsulated(data, header);
        const compressed_syntax* syntax = compressed_syntax_of(header.transfer_syntax);
        const library_decoder library = syntax ? syntax->library : library_decoder::none;
        if (!raw.ok() && library == library_decoder::charls)
            decode_jpeg_ls(file.path(), header, file_frame, data, raw);
        // fit_for_gdcm stands last in the condition because it logs: it should speak only about a
        // frame that really would go to GDCM.
        if (!raw.ok() && library == library_decoder::gdcm && fit_for_gdcm(file.path(), header, file_frame, data))
            gdcm_decode_frame(header, data, raw.bytes, raw.words);
        // A stream of a syntax that is read, which no decoder takes, is damaged.
        if (!raw.ok())
            return syntax ? pixel_decoding_status::damaged : pixel_decoding_status::unsupported;
    }
    facts.intercept = shifted_intercept(header, slope, intercept);
    facts.padding_value = 0;
    if (header.bits_allocated == 8) {
        facts.frames_8bit = true;
        // A null buffer skips only the storing; the frame is still decoded and the facts still
        // set, so the status can be had without the picture.
        if (image8 && !store_8bit(raw, header, image8))
            return pixel_decoding_status::unholdable;
        return pixel_decoding_status::decoded;
    }
    facts.frames_8bit = false;
    if (samples16) {
        store_16bit(raw, header, samples16);
        // Takes the shifted intercept, since store_16bit has just moved the samples by the same
        // offset.
        facts.padding_value = replace_padding(samples16, header, slope, facts.intercept);
    }
    return pixel_decoding_status::decoded;
}
