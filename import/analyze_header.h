#pragma once
// The 348-byte header that Analyze 7.5 and NIfTI-1 share, in either byte order, from a plain or
// gzip-compressed file; the data type it names; and where its image's values lie.
#include "import/stored_volume.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

enum class analyze_family { analyze, nifti1_pair, nifti1_single, nifti2 };

struct analyze_header {
    analyze_family family = analyze_family::analyze;
    wxFileName header_file;  // the file that holds the header (a pair's .hdr when its .img was named)
    bool big_endian = false;
    bool compressed = false;  // the header's file is one gzip stream (.nii.gz, .hdr.gz)
    std::int32_t extents = 0;
    char regular = 0;
    std::int16_t dim[8] = {};
    std::int16_t datatype = 0;
    std::int16_t bitpix = 0;
    float pixdim[8] = {};
    float vox_offset = 0;
    float scl_slope = 0;  // SPM's scale factor (funused1) in Analyze
    float scl_inter = 0;  // SPM2's intercept (funused2) in Analyze
    float cal_max = 0;
    float cal_min = 0;
    std::int32_t glmax = 0;
    std::int32_t glmin = 0;
    std::uint8_t xyzt_units = 0;       // NIfTI-1: the unit of space in bits 0-2
    std::int16_t spm_origin[3] = {};  // Analyze: SPM's origin (1-based voxel) in the originator field
    std::int16_t qform_code = 0;
    std::int16_t sform_code = 0;
    float quatern[3] = {};  // b, c, d
    float qoffset[3] = {};
    float srow[3][4] = {};

    // Sizes along the three spatial axes, 1 past dim[0].
    long extent(int axis) const { return axis < dim[0] ? dim[axis + 1] : 1; }
    // vox_offset in whole bytes, as nibabel takes it: false for an offset that is negative, not
    // a number, or past any file.
    bool has_data_offset() const { return vox_offset >= 0 && vox_offset < 1e15f; }
    // Volumes along the dimensions past the third: 1 for a single volume.
    long volumes() const
    {
        long count = 1;
        for (int d = 4; d <= dim[0] && d < 8; ++d)
            count *= dim[d];
        return count;
    }
};

// The header of `file`, or of the header file beside it when `file` is a pair's image file;
// none when neither holds a header of this family (a NIfTI-2 header is recognised, not read).
std::optional<analyze_header> read_analyze_header(const wxFileName& file);

// The element type of a data type code (the NIfTI-1 codes, of which Analyze uses 2, 4, 8, 16
// and 64), or none with the reason it is not read.
std::optional<stored_element> element_of_datatype(std::int16_t datatype, wxString& reason);

// The voxel size along `axis` (0 to 2) as nibabel reads it, negative sizes turned positive;
// none for 0 or not a number, except along a third axis of one slice, where nothing lies (1).
std::optional<double> voxel_size(const analyze_header& header, int axis);

// Where the values lie (the header has a data offset): after vox_offset bytes of the header's own file (a single NIfTI file)
// or of the image file of the same name.
stored_volume_layout layout_of(const analyze_header& header);
