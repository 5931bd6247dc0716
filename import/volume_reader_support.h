#pragma once
// What the volume readers share: the data-set resources of a header read, the per-frame
// table entries of a frame read, and the raw file access with its bounds.
#include "files/file_gate.h"
#include "import/stored_volume.h"

#include <wx/filename.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Widths and heights beyond this are refused: no scanner writes them and they would overflow
// the frame size.
constexpr long max_volume_extent = 32767;

struct volume_header {
    long width = 0;
    long height = 0;
    long slices = 0;
    double x_mm = 0;  // pixel sizes
    double y_mm = 0;
    double slope = 1;
    double intercept = 0;
    std::optional<double> window_centre;  // unchanged when empty
    std::optional<double> window_width;
};

// Grows a per-frame table to hold entry `index` of `per_frame` values.
template <typename T>
void ensure_frame_entry(std::vector<T>& table, std::size_t index, std::size_t per_frame)
{
    if (table.size() < (index + 1) * per_frame)
        table.resize((index + 1) * per_frame);
}

// Why the volume's pixel sizes and slice spacing (the latter only with more than one slice)
// cannot be taken: outside 1e-5 mm to 1e5 mm no scanner or microscope puts its samples, and
// lengths that far off would wreck every measurement; empty when they can.
wxString voxel_size_fault(const volume_header& header, double slice_spacing_mm);

// The data-set resources of a header read of `file`.
void write_volume_header(const wxFileName& file, const volume_header& header);

// The frame's entries in the import state: spacings, pose (copied to `pose_out` when not
// null), zero content time, slope, intercept and slice thickness (cm).
void store_volume_frame(int frame, const volume_header& header, const float pose[6], double slice_thickness_cm,
                        float* pose_out);

// True when the volume's slices have the size of the data set being loaded.
bool volume_fits_data_set(const volume_header& header);

// A header read (not a probe) or the first frame: where a refusal of a recognised file is
// reported; later frames stay quiet so that one fault gives one message.
bool volume_reader_reports(int frame, int file_frame);

// An open file for binary reads at given offsets.
class volume_file {
public:
    explicit volume_file(const std::string& path);
    bool is_open() const { return file_ != nullptr; }
    std::int64_t size() const { return size_; }
    // The whole range must lie in the file.
    bool read_at(std::int64_t offset, void* out, std::size_t bytes);

private:
    file_gate::file_ptr file_;
    std::int64_t size_ = 0;
};

// Where data begin after `lines` line ends from `offset` of the file at `path`, skipped without
// being held (a skipped line may be as long as the file); `offset` itself when the file is no
// regular file or ends first.
std::int64_t offset_after_lines(const std::string& path, std::int64_t offset, long lines);

// `s` without the blanks, tabs and carriage returns around it, as header lines are compared.
std::string trimmed(std::string_view s);

// The blank-separated words of `text`, as a stream reads them.
std::vector<std::string> words_of(std::string_view text);

// A header's text line by line, without copies: a header may be one line of a megabyte.
class header_text_lines {
public:
    explicit header_text_lines(std::string_view text) : text_(text) {}
    // The next line without its line break; false past the last.
    bool next(std::string_view& line);
    // Whether the text's end was met: the last line given had no line break, or none was left to give.
    bool met_end() const { return met_end_; }
    // The byte after the last line given and its break.
    std::size_t offset() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool met_end_ = false;
};

// The data file a header names: a relative name from the header's folder (sub-folders
// included), an absolute one as it stands.
std::string data_file_path(const wxFileName& header, const std::string& name);

// Reads one slice of 16-bit little-endian samples starting at `offset`: unsigned as stored,
// or signed plus 32768. False on a short read.
bool read_slice16(volume_file& file, std::int64_t offset, long pixels, bool is_signed, std::uint16_t* samples);

// A stored volume of `header`'s size, decoded or refused: a refusal is reported when `report`,
// naming the file and whether its data are missing, damaged or short. Unless `begins_load` (the
// header read), a data file that changed since the volume was decoded is refused, and that
// reported. Null when refused.
std::shared_ptr<const decoded_volume> decode_volume_of(const wxFileName& file, const stored_volume_layout& layout,
                                                       const volume_header& header, bool report, bool begins_load);

// Copies slice `slice` of the decoded volume; false when it has no such slice.
bool copy_decoded_slice(const decoded_volume& volume, long slice, long pixels, std::uint16_t* samples);
