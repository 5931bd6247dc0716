/*
 * Reads one page of a grey TIFF in steps: signature, libtiff open, page selection, tags, size
 * limits and, when a buffer is given, the scan lines. The outcome depends on the step that stops
 * it: a file of another kind is handed back as not_grey_tiff, while a bad page number, size or
 * scan line is a failure. `facts` is filled along the way, so it is complete only when the result
 * is `read`.
 */
#include "import/grey_tiff_reader.h"

#include "files/file_gate.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct tiff_closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Looks at the first four bytes before libtiff is involved: little-endian or big-endian order with
// the number 42 ('*'). BigTIFF has 43 there and is turned away, as is a file shorter than four
// bytes.
bool has_tiff_magic(const wxString& path)
{
    const file_gate::file_ptr f = file_gate::open_for_reading(path.utf8_string());
    unsigned char magic[4] = {};
    if (!f || std::fread(magic, 1, 4, f.get()) != 4)
        return false;
    return (std::memcmp(magic, "II*\0", 4) == 0) || (std::memcmp(magic, "MM\0*", 4) == 0);
}

// T must be exactly the type libtiff stores for the tag: TIFFGetField takes untyped arguments and
// writes through the pointer.
template <typename T>
T tag_or(TIFF* t, ttag_t tag, T fallback)
{
    T value{};
    return TIFFGetField(t, tag, &value) == 1 ? value : fallback;
}

double pixel_size_cm(float resolution, std::uint16_t unit)
{
    if (resolution == 0)
        return 0.1;
    if (unit == RESUNIT_CENTIMETER)
        return 1.0 / resolution;
    if (unit == RESUNIT_INCH)
        return 2.54 / resolution;
    return 0.01;
}

bool read_page(TIFF* t, const grey_tiff_facts& facts, std::uint16_t* samples16, std::uint8_t* image8)
{
    std::vector<std::uint8_t> line(std::size_t(TIFFScanlineSize(t)));
    const std::size_t row_bytes = std::size_t(facts.width) * std::size_t(facts.bits / 8);
    // A scan line shorter than a packed row would make the copy below read past its end.
    if (line.size() < row_bytes)
        return false;
    for (int row = 0; row < facts.height; ++row) {
        if (TIFFReadScanline(t, line.data(), std::uint32_t(row), 0) != 1)
            return false;
        std::uint8_t* out = facts.bits == 8 ? image8 + std::size_t(row) * std::size_t(facts.width)
                                            : reinterpret_cast<std::uint8_t*>(samples16 + std::size_t(row) * std::size_t(facts.width));
        // Rows are packed without gaps. libtiff has already put 16-bit samples into the machine's
        // byte order.
        std::memcpy(out, line.data(), row_bytes);
    }
    return true;
}

} // namespace

grey_tiff_result read_grey_tiff(const wxString& path, int page, std::uint16_t* samples16, std::uint8_t* image8,
                                grey_tiff_facts& facts)
{
    if (!has_tiff_magic(path))
        return grey_tiff_result::not_grey_tiff;
    // These handlers are process-wide; null ones keep libtiff silent, and errors show only in
    // return values.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    std::unique_ptr<TIFF, tiff_closer> t(TIFFOpen(path.utf8_string().c_str(), "r"));
    if (!t)
        return grey_tiff_result::not_grey_tiff;
    const bool reading = samples16 || image8;
    if (page < 0 || TIFFSetDirectory(t.get(), tdir_t(page)) != 1)
        return grey_tiff_result::failed;
    const std::uint16_t unit = tag_or<std::uint16_t>(t.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    facts.x_cm = pixel_size_cm(tag_or<float>(t.get(), TIFFTAG_XRESOLUTION, 10), unit);
    facts.y_cm = pixel_size_cm(tag_or<float>(t.get(), TIFFTAG_YRESOLUTION, 10), unit);
    // A missing tag counts as 1 bit, the TIFF default, so such a page ends as not_grey_tiff below.
    facts.bits = tag_or<std::uint16_t>(t.get(), TIFFTAG_BITSPERSAMPLE, 1);
    const std::uint16_t channels = tag_or<std::uint16_t>(t.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    const std::uint16_t photometric = tag_or<std::uint16_t>(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Tiled files have no scan lines: the toolkit reads those.
    if ((facts.bits != 8 && facts.bits != 16) || channels != 1 || photometric > PHOTOMETRIC_MINISBLACK
        || TIFFIsTiled(t.get()))
        return grey_tiff_result::not_grey_tiff;
    facts.pages = int(TIFFNumberOfDirectories(t.get()));
    facts.width = int(tag_or<std::uint32_t>(t.get(), TIFFTAG_IMAGEWIDTH, 0));
    facts.height = int(tag_or<std::uint32_t>(t.get(), TIFFTAG_IMAGELENGTH, 0));
    // Tag values too large for int turn negative and are refused here too. The upper limit keeps
    // width times height within a 32-bit int.
    if (facts.width <= 0 || facts.height <= 0 || facts.width > 32767 || facts.height > 32767)
        return grey_tiff_result::failed;
    if (reading && !read_page(t.get(), facts, samples16, image8))
        return grey_tiff_result::failed;
    return grey_tiff_result::read;
}
