#pragma once
// The values the element walk collects from one DICOM file, with their defaults, and where
// its pixel data lie.
#include <cstdint>
#include <string>
#include <vector>

struct dicom_fragment {
    std::uint64_t offset = 0;  // first byte of the fragment's value in the file
    std::uint32_t length = 0;
    std::uint64_t item_start = 0;  // position of its item tag, which the offset table counts from
};

// One region of the Sequence of Ultrasound Regions: its bounds in the image and the
// physical size of its pixels.
struct ultrasound_region {
    std::uint32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // pixels, inclusive
    int units_x = 0, units_y = 0;  // 3 = cm; the other units (seconds, hertz, ...) are no lengths
    double delta_x = 0, delta_y = 0;  // units per pixel
    bool has_delta_x = false, has_delta_y = false;
};

// The geometry of a frame that an item of a functional group sequence gives (Pixel Measures,
// Plane Orientation, Plane Position), each value with its presence.
struct dicom_plane_geometry {
    double position[3] = {};
    bool has_position = false;
    double orientation[6] = {};
    bool has_orientation = false;
    double spacing[2] = {};  // as Pixel Spacing: mm across the image, then down it
    bool has_spacing = false;
    double slice_thickness = 0;
    bool has_thickness = false;
    // Pixel Value Transformation: the frame's rescale.
    double slope = 1.0;
    double intercept = 0.0;
    bool has_slope = false, has_intercept = false;
    // Plane Position and Orientation (Volume) of an Enhanced US Volume: in the volume's own
    // frame of reference, not the patient's.
    double volume_position[3] = {};
    bool has_volume_position = false;
    double volume_orientation[6] = {};
    bool has_volume_orientation = false;
};

enum class dicom_walk_result {
    pixel_data,           // reached Pixel Data
    not_dicom,            // ended, or is not a DICOM file at all
    directory,            // a DICOMDIR: walked, but it holds no image
    unsupported_syntax,   // a transfer syntax whose data set or pixels cannot be read
    damaged,              // a DICOM file (preamble or file meta read) that breaks off before its pixels
};

struct dicom_header {
    std::string transfer_syntax;
    std::string damage;  // what is wrong with a damaged file
    bool big_endian = false;
    bool is_ct = false;
    std::string series_uid;
    std::string description;
    std::int32_t content_time = 0;
    double slice_thickness = 0;  // mm
    double position[3] = {};
    bool has_position = false;
    double orientation[6] = {};
    bool has_orientation = false;
    double slice_location = 0;
    bool has_location = false;
    int samples = 1;
    int frames = 1;
    int rows = 0;
    int columns = 0;
    int bits_allocated = 0;
    int bits_stored = 0;  // 0 where the file does not say
    std::string photometric;
    int planar_configuration = 0;
    int pixel_representation = 0;
    double spacing[2] = {};  // mm across the image (column to column), then down it (row to row)
    bool has_spacing = false;
    double imager_spacing[2] = {};  // Imager Pixel Spacing, the same way round: at the detector
    bool has_imager_spacing = false;
    std::vector<ultrasound_region> ultrasound_regions;
    // Enhanced multi-frame files: the Shared and the Per-frame Functional Groups.
    bool has_shared_groups = false;
    dicom_plane_geometry shared_groups;
    bool has_per_frame_groups = false;
    std::size_t per_frame_items = 0;
    std::vector<dicom_plane_geometry> per_frame_groups;  // those of the first Number of Frames items
    // Set once the functional groups of the frame read have been taken over: its spacing, and
    // its place (which then needs no step per frame).
    bool spacing_from_groups = false;
    bool placed_by_groups = false;
    bool placed_in_volume = false;  // by Plane Position (Volume): the volume's frame of reference
    double window_centre = 1000;
    double window_width = 2000;
    bool window_present = false;
    double intercept = 0.0;  // with the slope, the identity where the file gives only one
    double slope = 1.0;
    bool rescale_present = false;
    bool has_modality_lut = false;  // a Modality LUT Sequence maps the stored values
    int pixel_padding = -1;  // Pixel Padding Value as its 16 bits read unsigned; -1 when absent
    // An element whose value representation no DICOM edition defines (read with a 16-bit length).
    bool unknown_vr = false;
    // In a file of encapsulated pixel data: an element, item or fragment anywhere, nested
    // ones included, whose length runs past the end of the file.
    bool length_past_end = false;
    // The retired recognition code of ACR-NEMA files, when the file has one.
    bool has_recognition_code = false;
    std::string recognition_code;
    // In such a file: elements, items or fragments laid out as DICOM does not allow
    // (something other than an item in a sequence, a value cut short, an undefined length
    // where none may be).
    bool malformed_layout = false;

    // Pixel Data: the value of defined length, or the fragments of encapsulated data.
    bool encapsulated = false;
    bool pixel_words = false;  // value representation OW: big-endian files swap each byte pair
    std::uint64_t value_offset = 0;
    std::uint64_t value_length = 0;
    std::vector<std::uint32_t> offset_table;
    std::vector<dicom_fragment> fragments;

    std::int64_t pixel_count() const { return std::int64_t(rows) * columns; }
};
