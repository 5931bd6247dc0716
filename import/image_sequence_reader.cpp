/*
 * Takes one ordinary image per call and uses it, by frame number, as a series-list entry, a header
 * or frame pixels. A probe comes first: grey TIFF yields its facts alone, while other images come
 * from the toolkit's loader with their grey pixels at once. The first image's pixel count is kept
 * between calls, and later frames must match it as well as the size held in the resource record. A
 * run therefore starts with the header read or with frame 0, and the remaining frames follow.
 */
#include "import/image_sequence_reader.h"

#include "import/dicom_utility.h"
#include "import/grey_tiff_reader.h"
#include "import/toolkit_image_loader.h"
#include "import/volume_reader_support.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <cstring>

namespace {

// Pixel count of the run's first image, 0 while none is known.
long reference_pixels = 0;
// Lets frame 0 tell whether it directly follows the header read, whose reference it must then
// keep.
bool header_just_read = false;

struct taken_image {
    int width = 0;
    int height = 0;
    int images_in_file = 1;
    // The toolkit's images bring no pixel size, so they keep this default of 0.01 cm, stored as a
    // spacing of 0.1 mm.
    double x_cm = 0.01;
    double y_cm = 0.01;
    bool eight_bit = true;
    double window_centre = 127;
    double window_width = 256;
};

// The image's facts; for the toolkit's images also their grey pixels, for grey TIFF none
// (read once the size is known to fit).
bool probe_image(const wxFileName& resolved, int index, taken_image& out, bool& grey_tiff,
                 std::vector<std::uint8_t>& grey)
{
    grey_tiff_facts facts;
    const grey_tiff_result r = read_grey_tiff(resolved.GetFullPath(), index, nullptr, nullptr, facts);
    // A failed read still counts as grey TIFF, so a damaged one is refused here and not offered to
    // the toolkit's loader.
    grey_tiff = r != grey_tiff_result::not_grey_tiff;
    if (r == grey_tiff_result::failed)
        return false;
    if (grey_tiff) {
        out.width = facts.width;
        out.height = facts.height;
        // A page count of 0 is taken as one image.
        out.images_in_file = std::max(facts.pages, 1);
        out.x_cm = facts.x_cm;
        out.y_cm = facts.y_cm;
        out.eight_bit = facts.bits == 8;
        out.window_centre = out.eight_bit ? 127 : 10000;
        out.window_width = out.eight_bit ? 256 : 20000;
        return true;
    }
    toolkit_image_loader* loader = current_toolkit_image_loader();
    if (!loader)
        return false;
    std::optional<grey_image> image = loader->load(resolved.GetFullPath(), index);
    // The frame read copies as many bytes as `grey` holds, so that number must agree with the
    // width and height used for the size check.
    if (!image || image->width <= 0 || image->height <= 0
        || image->grey.size() != std::size_t(image->width) * std::size_t(image->height))
        return false;
    out.width = image->width;
    out.height = image->height;
    out.images_in_file = image->images_in_file;
    grey = std::move(image->grey);
    return true;
}

void write_header(const wxFileName& file, const taken_image& image)
{
    res->buf_dicom->write(true);
    res->buf_width->write(image.width);
    res->buf_height->write(image.height);
    res->pos_rec->write(false);
    res->bin_im_filename->write(file.GetFullPath());
    res->vid_xpos->write(0);
    res->vid_ypos->write(0);
    res->xscale->write(image.x_cm);
    res->yscale->write(image.y_cm);
    for (double_res_t* r : {res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll})
        r->write(0.0);
    res->dicom_win_centre->write(image.window_centre);
    res->dicom_win_width->write(image.window_width);
    res->dicom_hum->write(1.0);
    res->dicom_hub->write(0.0);
    // A single image leaves the frame count as it stands.
    if (image.images_in_file > 1)
        res->buf_frames->write(image.images_in_file);
}

void add_to_series_list(const wxFileName& file, int file_frame, const taken_image& image)
{
    // Size alone decides the series: starting from an empty list, three 512 x 512 images and one
    // 256 x 256 give two entries, of 3 frames and 1.
    for (dicom_series& series : dicom_utility::series_list)
        if (series.rows == image.height && series.columns == image.width) {
            ++series.frames;
            return;
        }
    dicom_series series;
    series.file = file;
    series.is_dicom = false;
    series.file_index = file_frame;
    series.frames = 1;
    series.columns = image.width;
    series.rows = image.height;
    dicom_utility::series_list.push_back(series);
}


void store_frame(int frame, const taken_image& image)
{
    const auto index = std::size_t(frame);
    dicom_utility::pose_valid = false;
    dicom_utility::data_loaded = true;
    dicom_utility::frames_rf = false;
    dicom_utility::frames_8bit = image.eight_bit;
    dicom_utility::slope = 1;
    dicom_utility::intercept = 0;
    dicom_utility::padding_value = 0;
    dicom_utility::slice_thickness = 0;
    ensure_frame_entry(dicom_utility::frame_pose, index, 6);
    ensure_frame_entry(dicom_utility::x_spacing, index, 1);
    ensure_frame_entry(dicom_utility::y_spacing, index, 1);
    ensure_frame_entry(dicom_utility::content_time, index, 1);
    // Six pose values belong to each frame, so frame 2 clears entries 12 to 17.
    std::fill_n(dicom_utility::frame_pose.begin() + std::ptrdiff_t(index) * 6, 6, 0.0f);
    // Centimetres become millimetres here.
    dicom_utility::x_spacing[index] = image.x_cm * 10;
    dicom_utility::y_spacing[index] = image.y_cm * 10;
}

} // namespace

int read_image_sequence(const wxFileName& file, const wxFileName& resolved, int frame, int file_frame, int,
                        std::uint16_t* samples16, std::uint8_t* image8)
{
    // Files that are not images must not fill the log while the import probes them.
    wxLogNull quiet;
    // A new run forgets the old reference; frame 0 straight after a header read belongs to the
    // header's run and does not.
    if (frame == -1 || (frame == 0 && !header_just_read))
        reference_pixels = 0;
    header_just_read = frame == -1;
    if (!resolved.FileExists())
        return 0;
    // Search and header reads look at the first page; frames of one file at their own page,
    // files of a numbered sequence at their first.
    const int index = frame >= 0 && resolved == file ? std::max(file_frame, 0) : 0;
    taken_image image;
    bool grey_tiff = false;
    std::vector<std::uint8_t> grey;
    if (!probe_image(resolved, index, image, grey_tiff, grey))
        return 0;
    const long pixels = long(image.width) * image.height;
    // The series search returns before the reference is set, so an image that is merely listed
    // never becomes the one frames are compared with.
    if (frame == -2) {
        add_to_series_list(file, file_frame, image);
        return int(pixels);
    }
    if (reference_pixels == 0)
        reference_pixels = pixels;
    if (frame == -1) {
        write_header(file, image);
        return int(pixels);
    }
    // The caller's buffers hold the data set's frame size: another size is never copied.
    if (pixels != reference_pixels || pixels != long(res->buf_width->pending_value()) * res->buf_height->pending_value())
        return -1;
    // The probe passed no buffers for grey TIFF, so the samples are read now that the size is
    // known to fit.
    if (grey_tiff) {
        grey_tiff_facts facts;
        if (read_grey_tiff(resolved.GetFullPath(), index, samples16, image8, facts) != grey_tiff_result::read)
            return 0;
    } else {
        std::copy(grey.begin(), grey.end(), image8);
    }
    // Reached once the pixels are delivered: a frame that fails leaves the shared frame data as
    // they were.
    store_frame(frame, image);
    return int(pixels);
}
