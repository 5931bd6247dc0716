#pragma once
// The samples of a volume as the field's writers store them (element type, byte order, raw or
// zlib/gzip encoding, in the header's file or beside it), decoded once into the import's
// unsigned 16-bit samples with the slope and intercept that give back the stored values.
#include <cstdint>
#include <memory>
#include <string>

enum class stored_element { u8, i8, u16, i16, u32, i32, f32, f64 };

struct stored_volume_layout {
    std::string data_path;
    std::int64_t data_offset = 0;
    stored_element type = stored_element::u16;
    bool big_endian = false;
    bool compressed = false;  // zlib or gzip stream
    // Inflated bytes before the first value: a file compressed as a whole (.nii.gz) holds its
    // header in the stream too.
    std::int64_t inflated_offset = 0;
    std::int64_t values = 0;  // width x height x slices
    // Colour values stored pixel after pixel: each pixel their mean, as DICOM colour is read.
    int channels = 1;
    // The stored value that NaNs and infinities are taken as.
    double non_finite_value = 0;
};

// The raw values of a volume left in their file: read slice by slice when asked for.
struct raw_volume_source;

struct decoded_volume {
    // The samples of compressed data, which can only be had by inflating them all; null for raw
    // data, whose samples are read from `raw` when asked for, so that a load holds no copy of
    // the volume beside its frames.
    std::unique_ptr<std::uint16_t[]> samples;
    std::shared_ptr<const raw_volume_source> raw;
    std::size_t count = 0;
    double slope = 1;
    double intercept = 0;
    // The lowest and highest sample: the window of a file that carries none.
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    // Every finite stored value (of colour: its mean) comes back exactly as sample x slope +
    // intercept.
    bool exact = true;
    // Values that were NaN or infinite, each taken as the layout's non_finite_value.
    std::size_t non_finite = 0;
};

// Not a file: a FIFO, device or folder, never opened (it could block or never end). Too long:
// compressed data that inflate beyond the claimed size, inflated no further than one byte past it.
// Too large: a claim this computer's memory cannot hold, refused before any data are read.
// Changed: the file is no longer the one decoded when its load began.
enum class stored_volume_status { decoded, missing, short_data, damaged, not_a_file, too_long, too_large, changed };

struct stored_volume_result {
    stored_volume_status status = stored_volume_status::missing;
    std::int64_t values_present = 0;  // how many values the data hold, for a short volume
    std::uint64_t memory_needed = 0;  // bytes of the stored data and the decoded samples
    std::shared_ptr<const decoded_volume> volume;
};

int stored_element_bytes(stored_element type);

// The computer's physical memory in bytes.
std::uint64_t machine_memory_bytes();

// True for an existing regular file: the only kind of data file the readers open.
bool is_regular_file(const std::string& path);

// Integers of 8 and 16 bits keep their values (signed ones stored plus 32768); wider integers
// are moved into range when they span at most 65536 values, other data are scaled linearly
// (rounded to the nearest of 65536 steps over their range, NaNs and infinities taken as the
// layout's non_finite_value).
// Raw data are read twice in blocks (once for their range, once for the samples' range and
// exactness) and then slice by slice as frames are copied; compressed data are inflated once.
// The claimed size is checked against the machine's memory, and raw data against the bytes
// present, before anything of that size is allocated; compressed data (every gzip member in
// turn) fill the claim and no more. The volume decoded last is kept, so the frames of one load decode it once:
// unless `begins_load`, a file that changed since (new values, another size, gone) is refused as changed
// rather than decoded again under another mapping.
stored_volume_result decode_stored_volume(const stored_volume_layout& layout, bool begins_load = true);

// Samples `first` to `first + count` of `volume` into `out`; false when the volume holds no such
// samples or its raw file no longer gives them.
bool copy_decoded_samples(const decoded_volume& volume, std::size_t first, std::size_t count, std::uint16_t* out);

// Frees the volume kept by the last decode.
void forget_stored_volume();
