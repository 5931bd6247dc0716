// The import's lossless JPEG and RLE decoding beside dcmtk's decoders on the same files: each
// side reads the file and decodes its frame. Aim: the import at least as fast as dcmtk.
#include "disc_frame_content.h"
#include "import/dicom_element_walker.h"
#include "import/dicom_pixel_decoding.h"
#include "tests/import/dicom_builder.h"
#include "tests/import/lossless_jpeg_encoder.h"

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using frame_kind = disc_frame_kind;

// A file of the kind, written once per benchmark into /tmp.
std::string write_file(const frame_kind& k)
{
    const auto values = disc_frame(k.width, k.height, k.bits, k.samples);
    std::vector<std::uint8_t> fragment;
    if (k.rle) {
        // Each value is narrowed to a byte here, so an RLE kind must have 8 bits a sample.
        fragment = rle_encode(std::vector<std::uint8_t>(values.begin(), values.end()), k.samples);
    } else {
        lossless_encoding e;
        e.width = k.width;
        e.height = k.height;
        e.precision = k.bits;
        e.components = k.samples;
        fragment = lossless_jpeg_encode(e, values);
    }
    dicom_builder b(dicom_syntax::explicit_little, false);
    // A DICOM file starts with a 128-byte preamble and the letters DICM.
    b.bytes(std::vector<std::uint8_t>(128, 0)).bytes({'D', 'I', 'C', 'M'});
    b.text(0x0002, 0x0010, "UI", k.rle ? "1.2.840.10008.1.2.5" : std::string("1.2.840.10008.1.2.4.70") + '\0');
    b.us(0x0028, 0x0002, std::uint16_t(k.samples));
    b.text(0x0028, 0x0004, "CS", k.samples == 3 ? "RGB" : "MONOCHROME2");
    // The planar configuration belongs only to images of several samples a pixel; 0 means the
    // samples are interleaved, pixel by pixel.
    if (k.samples == 3)
        b.us(0x0028, 0x0006, 0);
    b.us(0x0028, 0x0010, std::uint16_t(k.height)).us(0x0028, 0x0011, std::uint16_t(k.width));
    b.us(0x0028, 0x0100, std::uint16_t(k.bits)).us(0x0028, 0x0101, std::uint16_t(k.bits));
    // The high bit counts from 0, so 16-bit samples have 15 and 8-bit ones 7; the 0 after it marks
    // them unsigned.
    b.us(0x0028, 0x0102, std::uint16_t(k.bits - 1)).us(0x0028, 0x0103, 0);
    b.fragments({fragment});
    char name[] = "/tmp/qv-bench-dicom-XXXXXX";
    // mkstemp replaces the X's in place, hence the writable array, and leaves an open descriptor;
    // only the name is needed for saving.
    close(mkstemp(name));
    b.save(name);
    return name;
}

// Both benchmarks pick a row by its index, so their DenseRange(0, 3) must follow when a row is
// added or removed.
const frame_kind kinds[] = {
    {512, 512, 16, 1, false},  // CT, lossless JPEG
    {640, 480, 8, 1, false},   // video frame, lossless JPEG
    {640, 480, 8, 1, true},    // grey RLE
    {640, 480, 8, 3, true},    // colour RLE
};

void BM_import_decoder(benchmark::State& state)
{
    const frame_kind& k = kinds[state.range(0)];
    const std::string path = write_file(k);
    // The output buffers are made once, outside the timing, and reused by each iteration.
    std::vector<std::uint16_t> samples(std::size_t(k.width) * k.height);
    std::vector<std::uint8_t> image(samples.size());
    for (auto _ : state) {
        // Opened afresh each time, so that reading the file and walking its header count, as
        // loadFile does on the other side.
        dicom_file_source file(path);
        dicom_header header;
        walk_dicom_elements(file, header);
        decoded_frame_facts facts;
        if (decode_dicom_frame(file, header, 0, 1, 0, samples.data(), image.data(), facts)
            != pixel_decoding_status::decoded)
            state.SkipWithError("not decoded");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_import_decoder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_dcmtk_decoder(benchmark::State& state)
{
    // Less than fatal messages are silenced, which keeps log output out of the timing.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    // The codecs are registered globally and must be in place before chooseRepresentation can
    // decode.
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    const frame_kind& k = kinds[state.range(0)];
    const std::string path = write_file(k);
    for (auto _ : state) {
        DcmFileFormat file;
        // Loading alone leaves the pixels compressed; asking for an uncompressed syntax is what
        // decodes them. After a failed load this is not tried.
        if (file.loadFile(path.c_str()).bad()
            || file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
            state.SkipWithError("not decoded");
        const Uint8* pixels = nullptr;
        // The array belongs to the dataset and is gone when `file` is destroyed at the end of the
        // iteration.
        file.getDataset()->findAndGetUint8Array(DCM_PixelData, pixels);
        benchmark::DoNotOptimize(pixels);
    }
    std::remove(path.c_str());
    // The library may call this function several times while it settles the iteration count, so
    // each call undoes its own registration.
    DJDecoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
}
BENCHMARK(BM_dcmtk_decoder)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
