/*
 * Reads a frame, a header or an entry for the series search, all through read_dicom_data: frame -2
 * lists the file, -1 reads the header, and 0 or more reads that frame. A load reads the header
 * first, then frame 0, which sizes the per-frame tables, then the rest; a reopen starts at frame
 * 0. The first header lays down a reference for series, size, spacing and value scale, and later
 * frames are refused or brought onto its scale. Results other than the samples go out through the
 * static fields and the resources.
 */
#include "import/dicom_utility.h"

#include "import/dicom_element_walker.h"
#include "import/dicom_frame_geometry.h"
#include "import/dicom_pixel_decoding.h"
#include "import/dicom_pixel_size.h"
#include "import/folder_listing.h"
#include "import/frame_placement.h"
#include "import/image_sequence_reader.h"
#include "import/import_notice.h"
#include "import/import_refusal.h"
#include "import/value_scale.h"
#include "import/volume_reader_support.h"
#include "import/volume_readers.h"
#include "resources/mtx.h"
#include "resources/resource_record.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <cmath>

// Flat table of six floats per frame, so frame f starts at f * 6. It and the three tables below
// are indexed by the frame number given to read_dicom_data, which is why load_frames compacts all
// four after skipping frames.
std::vector<float> dicom_utility::frame_pose;
std::vector<double> dicom_utility::x_spacing;
std::vector<double> dicom_utility::y_spacing;
std::vector<std::int32_t> dicom_utility::content_time;
bool dicom_utility::data_loaded = false;
bool dicom_utility::frames_8bit = false;
bool dicom_utility::frames_rf = false;
double dicom_utility::slope = 1.0;
double dicom_utility::intercept = 0.0;
// A tenth of the header's value: millimetres there, centimetres here. x_spacing and y_spacing stay
// in millimetres.
double dicom_utility::slice_thickness = 0.0;
bool dicom_utility::pose_from_orientation = false;
std::uint16_t dicom_utility::padding_value = 0;
bool dicom_utility::pose_valid = false;
bool dicom_utility::rescale_found = false;
bool dicom_utility::last_file_dicom = false;
bool dicom_utility::window_in_file = true;
bool dicom_utility::pixel_size_in_file = false;
// Set by the header read and by frame 0 when the DICOM file holds several frames, and cleared
// otherwise. A path equal to it makes later reads take their frames from inside that file.
wxFileName dicom_utility::multi_frame_file;
std::vector<dicom_series> dicom_utility::series_list;

namespace {

// What the first header of a load or reopen laid down. Pixels and spacing use 0 for not yet taken;
// the UID and the scale need flags, because an empty UID or a default scale can be the real one.
struct series_reference {
    std::string uid;
    bool uid_set = false;
    std::int64_t pixels = 0;
    double spacing[2] = {};
    value_scale scale;  // the scale every frame's samples are held on
    bool scale_set = false;
};

series_reference reference;
// Tells a load from a reopen: it is true between a header read and frame 0. A frame 0 that finds
// it false has no reference yet and must set one up.
bool header_read_since_first_frame = false;
bool image_sequence_accepted = false;

void report_unsupported(const wxString& path)
{
    import_refusal::report(path, "This DICOM file contains compressed data, but in an unsupported format.\n"
                                 "Currently Quorvane only supports RLE and various JPEG compressed formats.");
}

void report_damaged(const wxString& path)
{
    import_refusal::report(path, "the file's pixel data are damaged or shorter than its header says.");
}

// A frame count beyond what the pixel data hold would have every claimed frame allocated for
// and walked: such a file is refused at once.
bool frame_claim_holds(const wxString& path, const dicom_header& header, bool report)
{
    const std::int64_t held = frames_held(header);
    // Not even one frame: said now, before a frame of the claimed size is allocated.
    if (!header.encapsulated && held == 0 && pixel_layout_supported(header)) {
        if (report)
            import_refusal::report(path, wxString::Format("the file's pixel data are damaged or shorter than its header "
                                                          "says: it claims frames of %d x %d pixels, but its pixel "
                                                          "data hold only %llu bytes.",
                                                          header.columns, header.rows,
                                                          static_cast<unsigned long long>(header.value_length)));
        return false;
    }
    if (header.frames <= 1 || header.frames <= held)
        return true;
    if (report)
        import_refusal::report(path, wxString::Format("the file claims %d frames, but its pixel data hold only %lld: "
                                                      "the file's pixel data are damaged or short.",
                                                      header.frames, static_cast<long long>(held)));
    return false;
}

// Without a rescale the stored values are the values, as the field's readers take them.
void apply_rescale_default(dicom_header& header)
{
    if (header.rescale_present)
        return;
    header.slope = 1.0;
    header.intercept = 0.0;
}

// What the reader does not read of the values' meaning, or why a frame cannot be placed.
std::string value_or_place_fault(const dicom_header& header, int frame, int frame_in_file)
{
    if (header.has_modality_lut)
        return "its values are mapped by a Modality LUT Sequence, which Quorvane does not read";
    if (!std::isfinite(header.slope) || !std::isfinite(header.intercept))
        return "its Rescale Slope or Rescale Intercept is not a finite number, so it gives no values";
    return frame >= 0 ? unplaced_frame_fault(header, frame_in_file) : std::string();
}

value_scale scale_of(const dicom_header& header)
{
    return {header.slope, shifted_intercept(header, header.slope, header.intercept)};
}

// Each part is taken once and kept until reset_reference. This runs ahead of matches_reference, so
// on a reopen the first frame passes the check it sets up itself. The spacing waits for a header
// that has a real one, and a scale already set by take_scale_of_first_listed is kept.
void take_reference(const dicom_header& header)
{
    if (!reference.uid_set) {
        reference.uid = header.series_uid;
        reference.uid_set = true;
    }
    if (reference.pixels == 0)
        reference.pixels = header.pixel_count();
    if (header.has_spacing && (reference.spacing[0] == 0 || reference.spacing[1] == 0)) {
        reference.spacing[0] = header.spacing[0];
        reference.spacing[1] = header.spacing[1];
    }
    if (!reference.scale_set) {
        reference.scale = scale_of(header);
        reference.scale_set = true;
    }
}

// The scale of frame `file_frame` of `file` as its header gives it; none where the header
// cannot be read or its frame placed.
std::optional<value_scale> scale_of_frame(const wxFileName& file, int file_frame)
{
    wxFileName resolved = resolve_dicom_name(file, file_frame, true);
    if (!resolved.FileExists())
        resolved = file;
    dicom_file_source source(resolved.GetFullPath().utf8_string());
    dicom_header header;
    if (walk_dicom_elements(source, header) != dicom_walk_result::pixel_data)
        return std::nullopt;
    const int frame_in_file = resolved != file || header.frames <= 1 ? 0 : file_frame;
    if (!take_functional_groups(header, frame_in_file).empty())
        return std::nullopt;
    apply_rescale_default(header);
    return scale_of(header);
}

// A reopen reads the frames in their sorted order, whose first need not be the one whose scale
// the load took: the series' first in file order, the lowest frame number listed.
void take_scale_of_first_listed(const wxFileName& file)
{
    const auto& list = *res->dicom_frame_list->current_value();
    // With 12, 10 and 11 listed, the scale comes from 10. If that header gives none, scale_set
    // stays false and take_reference uses the header of the first frame read.
    const int first = list.empty() ? 0 : *std::min_element(list.begin(), list.end());
    if (const std::optional<value_scale> scale = scale_of_frame(file, first)) {
        reference.scale = *scale;
        reference.scale_set = true;
    }
}

// A frame without a pixel size of its own passes on series and pixel count alone. Spacings are
// compared exactly, so a difference in the last digit is enough to keep a frame out.
bool matches_reference(const dicom_header& header)
{
    if (header.series_uid != reference.uid || header.pixel_count() != reference.pixels)
        return false;
    return !header.has_spacing
           || (header.spacing[0] == reference.spacing[0] && header.spacing[1] == reference.spacing[1]);
}

// Series are told apart by UID together with rows and columns, so one UID with two image sizes
// gives two entries. file_index stays that of the first file met, which is where loading a chosen
// series begins.
void add_to_series_list(const wxFileName& file, const dicom_header& header, int file_frame)
{
    for (dicom_series& series : dicom_utility::series_list)
        if (series.is_dicom && series.rows == header.rows && series.columns == header.columns
            && series.series_uid == wxString::FromUTF8(header.series_uid)) {
            ++series.frames;
            return;
        }
    dicom_series series;
    series.file = file;
    series.series_uid = wxString::FromUTF8(header.series_uid);
    series.description = wxString::FromUTF8(header.description);
    series.is_dicom = true;
    series.file_index = file_frame;
    // A multi-frame file counts as one here; when one is loaded from a folder, load_path takes the
    // header's frame count instead.
    series.frames = 1;
    series.columns = header.columns;
    series.rows = header.rows;
    dicom_utility::series_list.push_back(series);
}

// The data set's header text says where the pixel size came from; a size that cannot be
// trusted for lengths is said in the log, and an assumed one on the status line too.
void tell_pixel_size(const wxFileName& file, const dicom_header& header, const dicom_pixel_size& size)
{
    std::vector<wxString>* comments = res->comment->current_value();
    comments->push_back(wxString::FromUTF8(pixel_size_note(size)));
    res->comment->write(comments);
    const std::string warning = pixel_size_warning(size, header);
    if (!warning.empty())
        wxLogWarning("%s: %s", file.GetFullName(), wxString::FromUTF8(warning));
    if (size.source == pixel_size_source::assumed)
        res->alert_string->write("No pixel size in " + file.GetFullName() + ": 0.1 mm x 0.1 mm assumed");
}

// By now spacing and has_spacing hold the outcome of pixel_size_of. The scales are written in
// centimetres: 0.5 mm becomes 0.05, and an assumed size becomes 0.01, the 0.1 mm that
// tell_pixel_size announces. buf_frames is left alone for a single-frame file, so the file count
// from load_path stands.
void write_header_resources(const wxFileName& file, const dicom_header& header)
{
    res->buf_dicom->write(true);
    res->buf_width->write(header.columns);
    res->buf_height->write(header.rows);
    res->pos_rec->write(header.has_position || header.has_location);
    res->bin_im_filename->write(file.GetFullPath());
    res->vid_xpos->write(0);
    res->vid_ypos->write(0);
    res->xscale->write(header.has_spacing ? header.spacing[0] / 10 : 0.01);
    res->yscale->write(header.has_spacing ? header.spacing[1] / 10 : 0.01);
    for (double_res_t* r : {res->xtrans, res->ytrans, res->ztrans, res->azimuth, res->elevation, res->roll})
        r->write(0.0);
    res->dicom_win_centre->write(header.window_centre);
    // A window narrower than one unit would divide the display scale by zero or flip it.
    res->dicom_win_width->write(std::max(header.window_width, 1.0));
    res->dicom_hum->write(header.slope);
    res->dicom_hub->write(shifted_intercept(header, header.slope, header.intercept));
    if (header.frames > 1)
        res->buf_frames->write(header.frames);
}


bool has_orientation(const dicom_header& header)
{
    // Six zeros count as no orientation: they would give a zero normal and so no slice plane.
    return header.has_orientation && std::any_of(header.orientation, header.orientation + 6, [](double v) { return v != 0; });
}

// Without Image Orientation the slice is taken as axial, rows along x and columns along y, at
// the z the file gives: the patient's own axes, which is what a slice with no stated tilt is.
void store_pose(const wxString& path, const dicom_header& header, int frame, int frame_in_file, float* pose_out)
{
    auto& state = dicom_utility::frame_pose;
    if (header.has_position) {
        double r[3] = {header.orientation[0], header.orientation[1], header.orientation[2]};
        double c[3] = {header.orientation[3], header.orientation[4], header.orientation[5]};
        if (!has_orientation(header)) {
            r[0] = 1, r[1] = 0, r[2] = 0;
            c[0] = 0, c[1] = 1, c[2] = 0;
            import_notice::say(path, "the file gives Image Position (Patient) but no Image Orientation (Patient): its "
                                     "slices are taken as axial (rows along x, columns along y) at the z it gives.");
        }
        const point3 normal{r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
        file_frame_placement placement;
        placement.row = {r[0], r[1], r[2]};
        placement.column = {c[0], c[1], c[2]};
        placement.first_pixel_centre = {header.position[0], header.position[1], header.position[2]};
        if (header.placed_in_volume)
            import_notice::say(path, "its frames are placed by their Plane Position (Volume), in the volume's own "
                                     "frame of reference: the file does not place the volume in the patient.");
        // The file then gives one position for the whole stack, and each frame's place is worked
        // out from it: with a slice thickness of 2 mm and normal (0, 0, 1), frame index 3 gets a z
        // 6 mm lower than the one given.
        if (header.frames > 1 && !header.placed_by_groups)
            placement.first_pixel_centre =
                point3_sub(placement.first_pixel_centre, point3_scale(header.slice_thickness * frame_in_file, normal));
        placement.x_mm = header.has_spacing ? header.spacing[0] : 0.1;
        placement.y_mm = header.has_spacing ? header.spacing[1] : 0.1;
        float pose[6];
        pose_of_placed_frame(placement, pose);
        ensure_frame_entry(state, std::size_t(frame), 6);
        for (int k = 0; k < 6; ++k)
            state[std::size_t(frame) * 6 + k] = pose[k];
        dicom_utility::pose_valid = true;
        dicom_utility::pose_from_orientation = true;
    } else if (header.has_location) {
        import_notice::say(path, "the file gives Slice Location but no Image Position (Patient) or Orientation: its "
                                 "slices are taken as axial at z = Slice Location, x and y 0.");
        ensure_frame_entry(state, std::size_t(frame), 6);
        const float pose[6] = {0, 0, static_cast<float>(header.slice_location / 10), 0, 0, 0};
        std::copy(pose, pose + 6, state.begin() + std::ptrdiff_t(frame) * 6);
        dicom_utility::pose_valid = true;
    } else {
        dicom_utility::pose_valid = false;
        return;
    }
    if (pose_out)
        std::copy_n(state.begin() + std::ptrdiff_t(frame) * 6, 6, pose_out);
}

// Returns the pixel count, which load_frames compares with the frame size, or 0 for a frame not
// taken. A frame that does not match the reference is passed over without a message, as folders
// may mix series. The static fields are written after the last refusal here, so a refused frame
// leaves the tables as they were.
long read_frame(const wxString& path, dicom_file_source& file, dicom_header& header, int frame, int frame_in_file,
                std::uint16_t* samples16, std::uint8_t* image8, float* pose_out)
{
    if (!matches_reference(header))
        return 0;
    decoded_frame_facts facts;
    const pixel_decoding_status status =
        decode_dicom_frame(file, header, frame_in_file, header.slope, header.intercept, samples16, image8, facts);
    if (status == pixel_decoding_status::unsupported)
        report_unsupported(path);
    else if (status == pixel_decoding_status::damaged)
        report_damaged(path);
    else if (status == pixel_decoding_status::unholdable)
        import_refusal::report(path, wxString::Format("frame %d is refused: it holds the signed 8-bit value -128, "
                                                      "which Quorvane's 8-bit samples (signed values moved up by "
                                                      "127) cannot hold.",
                                                      frame_in_file + 1));
    if (status != pixel_decoding_status::decoded)
        return 0;
    // The intercept comes from the decoder, as it has to fit the samples the decoder wrote. Where
    // scales differ the samples are moved: at slope 2 a sample of 100 stands for 200, so on a
    // reference of slope 1, both intercepts 0, it has to be held as 200. A non-empty answer says
    // why the frame cannot be held that way.
    const value_scale own{header.slope, facts.intercept};
    const std::size_t count = std::size_t(header.pixel_count());
    std::string off_scale;
    if (facts.frames_8bit && image8)
        off_scale = move_to_scale(image8, count, own, reference.scale);
    else if (!facts.frames_8bit && samples16)
        off_scale = move_to_scale(samples16, count, own, reference.scale, facts.padding_value);
    if (!off_scale.empty()) {
        import_refusal::report(path, wxString::Format("frame %d is refused: %s.", frame_in_file + 1,
                                                      wxString::FromUTF8(off_scale)));
        return 0;
    }
    dicom_utility::data_loaded = true;
    dicom_utility::slope = reference.scale.slope;
    dicom_utility::intercept = reference.scale.intercept;
    dicom_utility::rescale_found = header.rescale_present;
    dicom_utility::slice_thickness = header.slice_thickness / 10;
    dicom_utility::padding_value = facts.padding_value;
    dicom_utility::frames_8bit = facts.frames_8bit;
    // Cleared before store_pose, which sets it again for a frame that has a position.
    dicom_utility::pose_from_orientation = false;
    const auto index = std::size_t(frame);
    ensure_frame_entry(dicom_utility::content_time, index, 1);
    ensure_frame_entry(dicom_utility::x_spacing, index, 1);
    ensure_frame_entry(dicom_utility::y_spacing, index, 1);
    dicom_utility::content_time[index] = header.content_time;
    dicom_utility::x_spacing[index] = header.has_spacing ? header.spacing[0] : 0.1;
    dicom_utility::y_spacing[index] = header.has_spacing ? header.spacing[1] : 0.1;
    dicom_utility::pixel_size_in_file = header.has_spacing;
    store_pose(path, header, frame, frame_in_file, pose_out);
    return static_cast<long>(header.pixel_count());
}

} // namespace

void dicom_utility::reset_reference()
{
    reference = series_reference{};
    import_notice::clear();
    frames_rf = false;
    data_loaded = false;
    pose_from_orientation = false;
}

// In a folder, file_frame is an index into the sorted listing; for a file, it is added to the
// number in the name and may be negative. The result need not exist, so callers test it: an index
// outside the listing gives back the folder itself, which fails their test for a file.
wxFileName resolve_dicom_name(const wxFileName& file, int file_frame, bool numbered)
{
    if (wxFileName::DirExists(file.GetFullPath())) {
        const std::vector<wxString> files = sorted_folder_files(file.GetFullPath());
        if (file_frame >= 0 && std::size_t(file_frame) < files.size())
            return wxFileName(files[std::size_t(file_frame)]);
        return file;
    }
    const wxString name = file.GetFullName();
    if (!numbered)
        return file;
    // The last run of digits of the name itself: a folder's digits never name another folder.
    int end = static_cast<int>(name.length());
    while (end > 0 && !wxIsdigit(name[std::size_t(end - 1)]))
        --end;
    if (end == 0)
        return file;
    int start = end;
    while (start > 0 && wxIsdigit(name[std::size_t(start - 1)]))
        --start;
    // Spaces right after the digits belong to the number's field: 9 and one space, moved on by 1,
    // become 10, and the rest of the name keeps its place.
    int field_end = end;
    while (field_end < int(name.length()) && name[std::size_t(field_end)] == ' ')
        ++field_end;
    const std::size_t width = std::size_t(field_end - start);
    long long n = 0;
    name.Mid(std::size_t(start), std::size_t(end - start)).ToLongLong(&n);
    wxString number = wxString::Format("%lld", n + file_frame);
    // A leading zero means a fixed width: 007 plus 3 gives 010, and 099 plus 1 gives 100. Without
    // zeros or spaces the number just grows, as from 9 to 10.
    if (name[std::size_t(start)] == '0') {
        while (number.length() < width)
            number.Prepend("0");
    } else if (field_end > end) {
        while (number.length() < width)
            number.Append(" ");
    }
    wxFileName resolved(file);
    resolved.SetFullName(name.Left(std::size_t(start)) + number + name.Mid(std::size_t(field_end)));
    return resolved;
}

// Returns 0 when nothing was taken. Volume readers come first, then image sequences, then the
// DICOM walk, and the first to give a non-zero answer ends the read. The search (-2) leaves the
// volume readers out.
long dicom_utility::read_dicom_data(const wxFileName& file, int frame, int file_frame, std::uint16_t* samples16,
                                    std::uint8_t* image8, std::int16_t*, float* pose_out)
{
    if (frame == -1 || (frame == 0 && !header_read_since_first_frame))
        reset_reference();
    // Has to follow the reset, which would wipe the scale again. In a load the header read has
    // already set the scale, so this is for a reopen only.
    if (frame == 0 && !header_read_since_first_frame)
        take_scale_of_first_listed(file);
    if (frame == 0) {
        const auto frames = static_cast<std::size_t>(std::max(0, res->buf_frames->pending_value()));
        frame_pose.assign(frames * 6, 0.0f);
        x_spacing.assign(frames, 0.0);
        y_spacing.assign(frames, 0.0);
        content_time.assign(frames, 0);
    }
    // -1 sets it, 0 clears it, and later frames and search reads leave it as it is. It comes after
    // the tests above because they need the old value.
    header_read_since_first_frame = frame == -1 || (header_read_since_first_frame && frame != 0);
    if (frame == -1 || frame == 0)
        multi_frame_file = wxFileName();
    // Turns true once the file has walked as DICOM with pixel data and a size, which is how
    // load_frames tells a stray file from a refused frame.
    last_file_dicom = false;
    // Starts as true so that window_from_frames leaves the window alone unless the header read
    // below finds a DICOM file without one.
    if (frame == -1)
        window_in_file = true;

    if (frame != -2)
        if (const long read = volume_readers::read(file, frame, file_frame, samples16, image8, pose_out))
            return read;

    bool single_frame = true;
    // Say scan1.dcm holds 30 frames and scan2.dcm lies beside it: resolving frame 1 by number
    // would open scan2.dcm, so within a multi-frame file the name is left alone.
    const bool within_multi_frame_file = frame > 0 && file == multi_frame_file;
    wxFileName resolved = within_multi_frame_file ? file : resolve_dicom_name(file, file_frame, samples16 != nullptr);
    if (!resolved.FileExists()) {
        resolved = file;
        single_frame = false;
    }
    // True when the folder listing or the number in the name led to another file. file_frame has
    // then done its work, and the frame wanted is the first in that file.
    const bool moved = single_frame && resolved != file;

    if (frame < 1 || image_sequence_accepted) {
        // 0 lets the DICOM walk go on; any other answer ends the read, a negative one being passed
        // on as 0. Frames after the first come here only if the last attempt was accepted.
        const int taken = read_image_sequence(file, resolved, frame, file_frame, 1, samples16, image8);
        image_sequence_accepted = taken != 0;
        if (taken != 0)
            return std::max(taken, 0);
    }

    dicom_file_source source(resolved.GetFullPath().utf8_string());
    dicom_header header;
    const dicom_walk_result walked = walk_dicom_elements(source, header);
    if (walked == dicom_walk_result::unsupported_syntax && frame != -2)
        report_unsupported(resolved.GetFullPath());
    // Said in the series search too: a damaged file would otherwise leave only the general failure.
    if (walked == dicom_walk_result::damaged)
        import_refusal::report(resolved.GetFullPath(), wxString::FromUTF8(header.damage + "."));
    if (walked != dicom_walk_result::pixel_data || header.rows <= 0 || header.columns <= 0)
        return 0;
    last_file_dicom = true;
    if (!frame_claim_holds(resolved.GetFullPath(), header, frame != -2))
        return 0;
    const int frame_in_file = moved || header.frames <= 1 ? 0 : file_frame;
    // load_path looks at this after the header read and moves its plan onto the file, even when a
    // folder was opened.
    if (frame == -1 || frame == 0)
        multi_frame_file = header.frames > 1 ? resolved : wxFileName();
    if (const std::string fault = take_functional_groups(header, frame >= 0 ? frame_in_file : 0); !fault.empty()) {
        if (frame != -2)
            import_refusal::report(resolved.GetFullPath(), wxString::FromUTF8(fault + "."));
        return 0;
    }
    if (const std::string fault = frame != -2 ? value_or_place_fault(header, frame, frame_in_file) : std::string();
        !fault.empty()) {
        import_refusal::report(resolved.GetFullPath(), wxString::FromUTF8(fault + "."));
        return 0;
    }
    // Listed by the search all the same, so that loading it says why it is refused; the header
    // read looks at every frame, a frame read at its own.
    const int orientations_of = frame >= 0 ? frame_in_file : -1;
    if (const std::string fault = frame != -2 ? orientation_fault(header, orientations_of) : std::string(); !fault.empty()) {
        import_refusal::report(resolved.GetFullPath(), wxString::FromUTF8(fault + "."));
        return 0;
    }
    // From here on the header's spacing is the pixel size taken, from whichever source.
    const dicom_pixel_size size = pixel_size_of(header);
    header.spacing[0] = size.across_mm;
    header.spacing[1] = size.down_mm;
    // From here on false means an assumed size, so such a frame neither sets the reference spacing
    // nor is checked against it.
    header.has_spacing = size.source != pixel_size_source::assumed;
    apply_rescale_default(header);
    if (frame == -2) {
        add_to_series_list(resolved, header, file_frame);
        return static_cast<long>(header.pixel_count());
    }
    take_reference(header);
    if (frame == -1) {
        write_header_resources(file, header);
        tell_pixel_size(resolved, header, size);
        window_in_file = header.window_present;
        rescale_found = header.rescale_present;
        frames_rf = false;
        return static_cast<long>(header.pixel_count());
    }
    return read_frame(resolved.GetFullPath(), source, header, frame, frame_in_file, samples16, image8, pose_out);
}
