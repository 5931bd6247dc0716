#pragma once
// Writers of the volume formats for tests and fuzz seeds, each following its format's
// published layout: block volumes, MetaImage header and raw pairs, NRRD with attached data,
// Analyze 7.5 header and image pairs, and single NIfTI-1 files.
#include <cstdint>
#include <string>
#include <vector>

struct volume_block {
    std::int32_t kind = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t image_flag = 0;
    float x_mm = 0.5f, y_mm = 0.5f, thickness_mm = 2, position_mm = 0;
    std::vector<std::uint16_t> samples;
};

// Dates packed as day + 32 month + 512 year.
std::int32_t pack_date(int day, int month, int year);
void write_block_volume(const std::string& path, const std::vector<volume_block>& blocks, std::int32_t birth,
                        std::int32_t scan);

// Signed values are written as int16, unsigned as uint16, both little-endian, slice after slice.
void write_raw16(const std::string& path, const std::vector<std::int32_t>& values);
void write_text(const std::string& path, const std::string& text);

// "key = value" lines for the data file `raw_name`.
std::string metaimage_header(int w, int h, int d, const std::string& raw_name, bool is_signed,
                             const std::string& extra_lines = "", bool with_offset = true);

// An NRRD header with sizes, origin (mm) and directions (mm per sample, three vectors).
std::string nrrd_header(int w, int h, int d, const double origin[3], const double directions[3][3],
                        const std::string& extra_lines = "");
void write_nrrd(const std::string& path, const std::string& header, const std::vector<std::int32_t>& values);

struct analyze_volume {
    std::int16_t width = 0, height = 0, slices = 0;
    std::int16_t datatype = 4;
    std::int16_t bitpix = 16;
    float pixdim[3] = {0.5f, 0.5f, 2};
    std::int32_t glmax = 0, glmin = 0;
    std::vector<std::uint8_t> image;  // the .img bytes
};
// Writes `stem`.hdr and `stem`.img.
void write_analyze(const std::string& stem, const analyze_volume& volume);
// The same volume as a single NIfTI-1 file, placed by an sform of its voxel sizes.
std::vector<std::uint8_t> nifti1_file_bytes(const analyze_volume& volume);
std::vector<std::uint8_t> int16_bytes(const std::vector<std::int32_t>& values);
