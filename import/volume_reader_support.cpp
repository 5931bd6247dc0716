/*
 * Carries what a volume reader finds in a header or slice into the program's resources and
 * per-frame tables, and gives readers bounded access to files and header text. A header read goes
 * through write_volume_header; each slice then goes through store_volume_frame, with
 * volume_fits_data_set comparing its size with the one pending in the resources. Samples come
 * either straight from the file, by volume_file and read_slice16, or from a decoded volume, by
 * decode_volume_of and then copy_decoded_slice. Refusals of stored data are turned into messages
 * in decode_volume_of.
 */
#include "import/volume_reader_support.h"

#include "import/dicom_utility.h"
#include "import/import_refusal.h"
#include "files/file_gate.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

void write_volume_header(const wxFileName& file, const volume_header& header)
{
    res->buf_dicom->write(true);
    res->buf_width->write(header.width);
    res->buf_height->write(header.height);
    res->pos_rec->write(true);
    res->bin_im_filename->write(file.GetFullPath());
    res->vid_xpos->write(0);
    res->vid_ypos->write(0);
    // The scale resources take centimetres: a pixel of 0.5 mm is written as 0.05. The per-frame
    // spacings in store_volume_frame stay in millimetres.
    res->xscale->write(header.x_mm / 10);
    res->yscale->write(header.y_mm / 10);
    for (double_res_t* r : {res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll})
        r->write(0.0);
    res->buf_frames->write(header.slices);
    res->dicom_hum->write(header.slope);
    res->dicom_hub->write(header.intercept);
    if (header.window_centre)
        res->dicom_win_centre->write(*header.window_centre);
    // A width below 1, zero and negative ones included, is raised to 1.
    if (header.window_width)
        res->dicom_win_width->write(std::max(*header.window_width, 1.0));
    dicom_utility::frames_rf = false;
}

// `frame` must be 0 or more, as it becomes an unsigned index. Slope, intercept, thickness and the
// flags are shared by the whole data set and are set again at each call; only the time, spacings
// and pose are kept per frame.
void store_volume_frame(int frame, const volume_header& header, const float pose[6], double slice_thickness_cm,
                        float* pose_out)
{
    const auto index = std::size_t(frame);
    dicom_utility::data_loaded = true;
    dicom_utility::frames_rf = false;
    dicom_utility::frames_8bit = false;
    dicom_utility::pose_from_orientation = false;
    dicom_utility::pose_valid = true;
    dicom_utility::slope = header.slope;
    dicom_utility::intercept = header.intercept;
    dicom_utility::slice_thickness = slice_thickness_cm;
    dicom_utility::padding_value = 0;
    // The tables must grow before the writes below, which do not check bounds. They never shrink
    // here, so frames may come in any order. The pose takes six values per frame: frame 2 fills
    // entries 12 to 17.
    ensure_frame_entry(dicom_utility::content_time, index, 1);
    ensure_frame_entry(dicom_utility::x_spacing, index, 1);
    ensure_frame_entry(dicom_utility::y_spacing, index, 1);
    ensure_frame_entry(dicom_utility::frame_pose, index, 6);
    dicom_utility::content_time[index] = 0;
    dicom_utility::x_spacing[index] = header.x_mm;
    dicom_utility::y_spacing[index] = header.y_mm;
    std::copy_n(pose, 6, dicom_utility::frame_pose.begin() + std::ptrdiff_t(index) * 6);
    if (pose_out)
        std::copy_n(pose, 6, pose_out);
}

bool volume_fits_data_set(const volume_header& header)
{
    return header.width == res->buf_width->pending_value() && header.height == res->buf_height->pending_value();
}

wxString voxel_size_fault(const volume_header& header, double slice_spacing_mm)
{
    constexpr double smallest_mm = 1e-5;
    constexpr double largest_mm = 1e5;
    // A single slice has no spacing to judge, so 1 mm stands in and always passes.
    const double sizes[3] = {header.x_mm, header.y_mm, header.slices > 1 ? slice_spacing_mm : 1.0};
    for (const double size : sizes)
        if (!(size >= smallest_mm && size <= largest_mm))
            return wxString::Format("a voxel size of %g mm, beyond any scanner's %g to %g mm", size, smallest_mm,
                                    largest_mm);
    return {};
}

std::int64_t offset_after_lines(const std::string& path, std::int64_t offset, long lines)
{
    const file_gate::file_ptr file = file_gate::open_for_reading(path);
    if (!file || fseeko(file.get(), offset, SEEK_SET) != 0)
        return offset;
    // The count is tested before the next byte is read, so the position stays just after the last
    // line end wanted. From offset 10 in front of "ab" and a line end, one line gives 13.
    for (int c = 0; lines > 0 && (c = std::getc(file.get())) != EOF;)
        lines -= c == '\n' ? 1 : 0;
    return lines == 0 ? std::int64_t(ftello(file.get())) : offset;
}

bool volume_reader_reports(int frame, int file_frame)
{
    // The probes in volume_readers pass -1 for both numbers and so stay quiet; a header read
    // passes -1 with a file frame of 0 or more.
    return frame == 0 || (frame == -1 && file_frame >= 0);
}

// The size is taken once, here, and bounds each later read. If the file does not open or the seek
// fails it stays 0, so no byte can be read.
volume_file::volume_file(const std::string& path) : file_(file_gate::open_for_reading(path))
{
    if (file_ && std::fseek(file_.get(), 0, SEEK_END) == 0)
        size_ = std::max<std::int64_t>(0, ftello(file_.get()));
}

bool volume_file::read_at(std::int64_t offset, void* out, std::size_t bytes)
{
    // The length is compared with what remains after the offset, since adding the two could
    // overflow. In a file of 100 bytes, 8 bytes at offset 96 are refused because only 4 remain.
    if (!file_ || offset < 0 || offset > size_ || std::int64_t(bytes) > size_ - offset)
        return false;
    return fseeko(file_.get(), offset, SEEK_SET) == 0 && std::fread(out, 1, bytes, file_.get()) == bytes;
}

std::string trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    // Blank text must leave here: substr throws when its start is npos.
    if (first == std::string_view::npos)
        return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r") - first + 1));
}

// The blank-separated words of `text`, as a stream reads them.
std::vector<std::string> words_of(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\v\f\r";
    std::vector<std::string> words;
    for (std::size_t at = text.find_first_not_of(blanks); at != std::string_view::npos;) {
        // The last word may have no blank after it; `end` is then npos, the word runs to the end
        // of the text and the loop stops.
        const std::size_t end = text.find_first_of(blanks, at);
        words.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end == std::string_view::npos ? end : text.find_first_not_of(blanks, end);
    }
    return words;
}

// The line given is a view into the text, which must outlive it. A line break at the very end
// starts no further empty line: "a", break, "b", break gives two lines, and the end counts as met
// only at the third call. Without the last break it is met along with "b".
bool header_text_lines::next(std::string_view& line)
{
    if (at_ >= text_.size()) {
        met_end_ = true;
        return false;
    }
    const std::size_t end = text_.find('\n', at_);
    met_end_ = end == std::string_view::npos;
    line = text_.substr(at_, met_end_ ? std::string_view::npos : end - at_);
    at_ = met_end_ ? text_.size() : end + 1;
    return true;
}

std::string data_file_path(const wxFileName& header, const std::string& name)
{
    wxFileName named(wxString::FromUTF8(name));
    if (named.IsRelative())
        named.MakeAbsolute(header.GetPath());
    return named.GetFullPath().utf8_string();
}

bool read_slice16(volume_file& file, std::int64_t offset, long pixels, bool is_signed, std::uint16_t* samples)
{
    std::vector<std::uint8_t> raw(std::size_t(pixels) * 2);
    if (!file.read_at(offset, raw.data(), raw.size()))
        return false;
    const std::uint16_t shift = is_signed ? 32768 : 0;
    // Putting the bytes together by hand makes the result independent of the machine's byte order.
    // The signed shift relies on wrapping to 16 bits: -2 is stored as 65534, and 65534 + 32768
    // wraps to 32766, which is -2 + 32768.
    for (long i = 0; i < pixels; ++i)
        samples[i] = std::uint16_t((raw[std::size_t(i) * 2] | (raw[std::size_t(i) * 2 + 1] << 8)) + shift);
    return true;
}

namespace {

// A size in the largest unit that leaves at least 1: "3.8 GB", "54.0 TB".
wxString byte_count_text(std::uint64_t bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    std::size_t unit = 0;
    // Steps of 1024, so 1536 bytes read "1.5 KB"; the second test keeps the index within the
    // table.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return unit == 0 ? wxString::Format("%llu bytes", static_cast<unsigned long long>(bytes))
                     : wxString::Format("%.1f %s", value, units[unit]);
}

} // namespace

std::shared_ptr<const decoded_volume> decode_volume_of(const wxFileName& file, const stored_volume_layout& layout,
                                                       const volume_header& header, bool report, bool begins_load)
{
    const stored_volume_result decoded = decode_stored_volume(layout, begins_load);
    // A changed file is reported even when `report` is false: it can come to light at a later
    // slice, where other refusals stay quiet.
    if (decoded.status == stored_volume_status::decoded
        || (!report && decoded.status != stored_volume_status::changed))
        return decoded.volume;
    const wxString data_name = wxFileName(wxString::FromUTF8(layout.data_path)).GetFullName();
    switch (decoded.status) {
    case stored_volume_status::changed:
        import_refusal::report(file.GetFullPath(),
                               wxString::Format("the data file %s changed while its slices were read: the slices "
                                                "after the change were not taken.",
                                                data_name));
        break;
    case stored_volume_status::missing:
        import_refusal::report(file.GetFullPath(), wxString::Format("the data file %s is missing.", data_name));
        break;
    case stored_volume_status::damaged:
        import_refusal::report(file.GetFullPath(),
                               wxString::Format("the compressed data in %s are damaged.", data_name));
        break;
    case stored_volume_status::not_a_file:
        import_refusal::report(file.GetFullPath(),
                               wxString::Format("the data file %s is not a regular file.", data_name));
        break;
    // The claim counts channels and element size but not the bytes before the first value: 100
    // pixels of 3 channels at 2 bytes make 600.
    case stored_volume_status::too_long:
        import_refusal::report(
            file.GetFullPath(),
            wxString::Format("the compressed data in %s hold more than the %lld bytes the file claims: the header "
                             "does not describe them.",
                             data_name,
                             static_cast<long long>(layout.values * layout.channels * stored_element_bytes(layout.type))));
        break;
    case stored_volume_status::too_large:
        import_refusal::report(
            file.GetFullPath(),
            wxString::Format("the file claims %ld slices of %ld x %ld, which need %s of memory, more than this "
                             "computer's %s: nothing was read.",
                             header.slices, header.width, header.height, byte_count_text(decoded.memory_needed),
                             byte_count_text(machine_memory_bytes())));
        break;
    // Only short_data gets here: the other refusals have their own case, and a decoded volume has
    // already been returned.
    default:
        import_refusal::report(
            file.GetFullPath(),
            wxString::Format("the file claims %ld slices of %ld x %ld, but its data hold only %lld values: "
                             "the data are damaged or too short.",
                             header.slices, header.width, header.height,
                             static_cast<long long>(decoded.values_present)));
        break;
    }
    return nullptr;
}

// `pixels` must be the volume's width x height, as it also sets where the slice starts: slice 2 of
// 100 pixels starts at sample 200. Negative numbers are refused before the casts, which would make
// them huge; the upper bound is left to copy_decoded_samples.
bool copy_decoded_slice(const decoded_volume& volume, long slice, long pixels, std::uint16_t* samples)
{
    if (slice < 0 || pixels < 0)
        return false;
    return copy_decoded_samples(volume, std::size_t(slice) * std::size_t(pixels), std::size_t(pixels), samples);
}
