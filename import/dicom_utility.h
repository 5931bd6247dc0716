#pragma once
// The import state and the reader through which every imported DICOM image arrives: one
// call reads one file's header or one frame. Modes: frame -2 adds the file to series_list,
// -1 reads the header into the data-set resources, 0 or more decodes that frame into the
// caller's buffers and fills the frame's entries of the per-frame tables.
//
// GUI thread only: the state is program-wide.
#include "import/dicom_series.h"
#include "resources/point3.h"

#include <wx/filename.h>

#include <cstdint>
#include <memory>
#include <vector>

class dicom_utility {
public:
    // Per-frame tables, indexed by frame number.
    static std::vector<float> frame_pose;  // 6 per frame: x, y, z (cm), azimuth, elevation, roll (degrees)
    static std::vector<double> x_spacing;  // mm
    static std::vector<double> y_spacing;  // mm
    static std::vector<std::int32_t> content_time;

    static bool data_loaded;
    static bool frames_8bit;
    static bool frames_rf;
    static double slope;
    static double intercept;
    static double slice_thickness;  // cm
    static bool pose_from_orientation;
    static std::uint16_t padding_value;
    static bool pose_valid;
    static bool rescale_found;
    static bool last_file_dicom;  // the last file read was a DICOM image
    static bool window_in_file;   // the last header read found a display window (DICOM may carry none)
    static bool pixel_size_in_file;  // the last DICOM frame read gave its pixel size (none was assumed)
    // The multi-frame file the last header read (or frame 0) took: frames read of it come
    // from within it, not from files numbered or listed beside it. Empty when none.
    static wxFileName multi_frame_file;

    static std::vector<dicom_series> series_list;

    // The pixel count on success (also in modes -2 and -1); 0 when the file is not readable,
    // holds no image, or does not match the series read first.
    static long read_dicom_data(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16,
                                std::uint8_t* image8, std::int16_t* rf_samples, float* pose_out);

    // Forgets the series, size and spacing the later frames must match.
    static void reset_reference();

    // Searches a file or folder for series, lets the user pick one and loads its frames;
    // true when at least one frame was loaded (dicom_series_loading.cpp).
    static bool load_dicom_files(const wxFileName& path);

    // Offers to put the frames in spatial order; true when they were reordered. Keeps the
    // entries of the listed frames only, in that order, and empties `order`
    // (dicom_frame_order.cpp).
    static bool sort_dicom_frames();
    static void reorder_dicom_frames(std::vector<std::int32_t>& order);

    // Bicubic (Mitchell-Netravali, B = C = 1/3) value in HU at (column + fx, row + fy) of one
    // frame; the background value outside 0..width-2, 0..height-2 (voxel_line_sampling.cpp).
    static double cubic_sample_16bit(const std::uint16_t* samples, int column, int row, double fx, double fy);
    static double cubic_sample_8bit(const std::uint8_t* image, int column, int row, double fx, double fy);
    // `count` HU values evenly from `start` to `end` (world, cm), each the mean over a disc of
    // sample lines of `radius` pixels; `start` returns in the nearest slice's pixels. False
    // when no imported stack is loaded, a slice has no image, or count is below 2.
    static bool sample_line_profile(point3& start, const point3& end, int count, double* values, int radius,
                                    bool keep_low);

    // Makes (when null) or refreshes (when its stamp is stale) the display image of a 16-bit
    // frame (dicom_display.cpp).
    static void dicom_to_display(const std::uint16_t* samples, std::unique_ptr<std::uint8_t[]>& image,
                                 std::int32_t& image_size, std::int32_t& stamp);
};

// The name of image `file_frame` of `file`: an entry of a folder's sorted listing, or the
// file name with its last number moved on by `file_frame` (digits of the name only).
wxFileName resolve_dicom_name(const wxFileName& file, int file_frame, bool numbered);
