/*
 * Loads and saves the pixel or RF samples that a data file refers to, and converts between the
 * stored names and full paths. Loading runs while the data file is being parsed: it takes the
 * sizes from the pending resource values, so the header must have been handled before the image
 * line, and then pushes one handle per frame into the shared frame_buffer. The frames come either
 * from a raw binary file or from the installed DICOM services. Saving works from the current
 * values instead, writes the reference line first and then, if needed, stages a new image file
 * through safe_save.
 */
#include "files/binary_image_file.h"

#include <bit>
#include <memory>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "files/dicom_services.h"
#include "files/file_gate.h"
#include "files/file_ui.h"
#include "files/frame_geometry.h"
#include "files/line_tokens.h"
#include "files/line_writer.h"
#include "files/safe_save.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

const char* const read_failure = "Failed to read binary data from binary file.\n";
const char* const allocation_failure = "Error: unable to allocate space for image data";

// Returns null instead of throwing when memory runs out, so callers must test the result. The
// count must not be negative, because it is converted to an unsigned size, and the elements start
// uninitialised.
template <typename T>
std::unique_ptr<T[]> allocate_samples(std::int64_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// RF samples are little-endian on disk.
void swap_to_little_endian(std::int16_t* samples, std::int64_t count)
{
    // Swapping twice restores the value, so the same function serves loading and saving. On a
    // little-endian machine the loop is not compiled in at all.
    if constexpr (std::endian::native == std::endian::big)
        for (std::int64_t i = 0; i < count; ++i)
            samples[i] = static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(samples[i])));
}

// A short read counts as a failure, just like a read error, so a truncated frame is never
// accepted.
bool read_exactly(wxFile& file, void* buffer, std::int64_t bytes)
{
    return file.Read(buffer, static_cast<std::size_t>(bytes)) == static_cast<ssize_t>(bytes);
}

// What the three loaders share: how many frames to read, how large each one is, and where to
// report progress.
struct frame_loader {
    long frames;
    // A count of samples, not bytes: an RF frame takes twice this number of bytes on disk.
    long samples;  // RES_FRAME_SIZE
    // Width times height of the image, which for RF data is independent of the sample count.
    long display_bytes;
    std::unique_ptr<file_progress> progress;

    void report(long i) const
    {
        // The progress object may be null, and loading then goes on without reports. The index
        // counts from 0 and the text from 1.
        if (progress)
            progress->update(static_cast<int>(i), wxString::Format("Currently loading frame %ld of %ld.", i + 1, frames));
    }
};

// Reads the frames one after another from the current file position, each into its own allocation.
// After a failure the frames already pushed stay in frame_buffer; the caller only learns that the
// load failed.
bool load_8bit_frames(wxFile& file, frame_loader& loader)
{
    for (long i = 0; i < loader.frames; ++i) {
        auto image = allocate_samples<std::uint8_t>(loader.samples);
        if (!image) {
            wxLogError(allocation_failure);
            return false;
        }
        if (!read_exactly(file, image.get(), loader.samples)) {
            wxLogError(read_failure);
            return false;
        }
        // The handle takes over the allocation, so image must not be used after this line.
        frame_buffer->push_image(make_image_handle(std::move(image), static_cast<std::int32_t>(loader.samples)));
        loader.report(i);
    }
    return true;
}

bool load_rf_frames(wxFile& file, frame_loader& loader)
{
    for (long i = 0; i < loader.frames; ++i) {
        auto samples = allocate_samples<std::int16_t>(loader.samples);
        // Handed over unfilled: the display image is brought up to date later, when the handle's
        // image() is called.
        auto display = allocate_samples<std::uint8_t>(loader.display_bytes);
        if (!samples || !display) {
            wxLogError(allocation_failure);
            return false;
        }
        // Two bytes per sample, so a frame of 1000 samples reads 2000 bytes. The product is formed
        // in 64 bits.
        if (!read_exactly(file, samples.get(), 2 * std::int64_t(loader.samples))) {
            wxLogError(read_failure);
            return false;
        }
        // Must come before the push, because the handle takes the samples over in the machine's
        // own byte order.
        swap_to_little_endian(samples.get(), loader.samples);
        frame_buffer->push_image(make_rf_image_handle(std::move(samples), static_cast<std::int32_t>(loader.samples),
                                                       std::move(display),
                                                       static_cast<std::int32_t>(loader.display_bytes)));
        loader.report(i);
    }
    return true;
}

bool load_dicom_frames(const wxString& source, frame_loader& loader)
{
    dicom_services* dicom = installed_dicom_services();
    if (!dicom) {
        wxLogError("This data set refers to the DICOM source %s: DICOM data cannot be opened in this version yet.",
                   source);
        return false;
    }
    const auto* frame_list = res->dicom_frame_list->current_value();
    // The frame list counts only when it has exactly one entry per frame. With three frames, the
    // list 4 7 9 reads those source frames; a list of two entries is ignored and frames 0, 1 and 2
    // are read.
    const bool listed = frame_list->size() == std::size_t(loader.frames);
    for (long i = 0; i < loader.frames; ++i) {
        // All three buffers are needed up front because the sample kind is asked for only after
        // the read. Those not moved into a handle are freed at the end of the pass.
        auto samples16 = allocate_samples<std::uint16_t>(loader.samples);
        auto image = allocate_samples<std::uint8_t>(loader.display_bytes);
        auto rf = allocate_samples<std::int16_t>(loader.samples);
        if (!samples16 || !image || !rf) {
            wxLogError(allocation_failure);
            return false;
        }
        const long frame_number = listed ? static_cast<long>((*frame_list)[i]) : i;
        // Anything but a full frame of samples is a failure, since the handles below are given the
        // expected size, not the size read.
        if (dicom->read_dicom_data(source, i, frame_number, samples16.get(), image.get(), rf.get()) != loader.samples) {
            wxLogError(read_failure);
            return false;
        }
        const auto display_bytes = static_cast<std::int32_t>(loader.display_bytes);
        switch (dicom->last_sample_kind()) {
        case dicom_sample_kind::eight_bit:
            frame_buffer->push_image(make_image_handle(std::move(image), display_bytes));
            break;
        case dicom_sample_kind::rf:
            frame_buffer->push_image(make_rf_image_handle(std::move(rf), static_cast<std::int32_t>(loader.samples),
                                                           std::move(image), display_bytes));
            break;
        case dicom_sample_kind::sixteen_bit:
            frame_buffer->push_image(make_16bit_image_handle(std::move(samples16),
                                                              static_cast<std::int32_t>(loader.samples),
                                                              std::move(image)));
            break;
        }
        loader.report(i);
    }
    return true;
}

bool load_file_frames(const wxString& path, frame_loader& loader, bool rf)
{
    // Stays in scope until the function returns, so it covers the checks and the whole reading of
    // the file.
    const safe_save::reading held(path);
    if (held.folder_busy()) {
        wxLogError("%s is not read: another program is saving in its folder.", path);
        return false;
    }
    if (!held.readable()) {
        wxLogError("%s is not read: its last save was cut short and could not be undone.", path);
        return false;
    }
    // No frames means nothing to open, but a busy folder or an unreadable file has already been
    // refused above.
    if (loader.frames == 0)
        return true;
    if (file_gate::refuse_logged(path))
        return false;
    const std::int64_t frame_bytes = rf ? 2 * std::int64_t(loader.samples) : loader.samples;
    // parse_bin_im_filename accepts a folder, which a DICOM source may be; a raw image file may
    // not be one. The length is checked before any frame is allocated.
    if (wxFileName::DirExists(path) || !image_file_long_enough(path, loader.frames, frame_bytes)) {
        wxLogError(read_failure);
        return false;
    }
    // Opened through the gate again: the name may have been given a FIFO since it was looked at.
    wxFile file;
    if (!file_gate::open_wx_file_logged(path, file)) {
        wxLogError("Error opening data file for reading in.\n");
        return false;
    }
    return rf ? load_rf_frames(file, loader) : load_8bit_frames(file, loader);
}

} // namespace

// Folders within the stored name are dropped: /a/scan.qv with old/scan.qvi gives /a/scan.qvi.
wxString image_file_path(const wxString& data_file_path, const wxString& image_file_name)
{
    const wxFileName data_file(data_file_path);
    return wxFileName(data_file.GetPath(wxPATH_GET_VOLUME), wxFileName(image_file_name).GetFullName()).GetFullPath();
}

wxString dicom_source_path(const wxString& data_file_path, const wxString& source_name)
{
    wxFileName source(source_name);
    // Only a relative name is joined to the data file's folder. For /a/b/scan.qv, the name
    // ../d/1.dcm becomes /a/d/1.dcm once the dots are resolved.
    if (source.IsRelative())
        source.MakeAbsolute(wxFileName(data_file_path).GetPath(wxPATH_GET_VOLUME));
    source.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return source.GetFullPath();
}

// The reverse of dicom_source_path: /a/d/1.dcm seen from /a/b/scan.qv becomes ../d/1.dcm. A source
// on another volume cannot be made relative and keeps its absolute path, which dicom_source_path
// also accepts.
wxString dicom_source_name(const wxString& data_file_path, const wxString& source_path)
{
    wxFileName source(source_path);
    source.MakeRelativeTo(wxFileName(data_file_path).GetPath(wxPATH_GET_VOLUME));
    return source.GetFullPath();
}

// Resolves the source against the current data file name, so it must be called before that name is
// changed to the new one.
wxString dicom_source_name_from(const wxString& new_data_file_path)
{
    const wxString source =
        dicom_source_path(res->ascii_filename->current_value().GetFullPath(), res->bin_im_filename->current_value());
    return dicom_source_name(new_data_file_path, source);
}

bool parse_bin_im_filename(const wxString& value)
{
    if (line_tokens(value).at_end()) {
        wxLogError("Problem: no file name in RES_BIN_IM_FILENAME line.\n");
        return false;
    }
    // Each such line would load every frame again.
    if (res->bin_im_filename->was_written()) {
        wxLogError("The data file has more than one RES_BIN_IM_FILENAME line.\n");
        return false;
    }
    // Trims both ends only; spaces inside the file name are kept.
    const wxString name = wxString(value).Trim(true).Trim(false);
    const wxString data_file = res->ascii_filename->pending_value().GetFullPath();
    const wxString path = res->buf_dicom->pending_value() ? dicom_source_path(data_file, name)
                                                          : image_file_path(data_file, name);
    // Folders pass here for the sake of DICOM sources; load_file_frames refuses them for raw
    // files.
    if (!wxFileName::FileExists(path) && !wxFileName::DirExists(path)) {
        wxLogError("Error opening data file for reading in.\n");
        return false;
    }
    const long frames = res->buf_frames->pending_value();
    const long samples = res->frame_size->pending_value();
    if (!frame_count_acceptable(frames))
        return false;
    // A data set without frames may lack a frame size, since nothing will be read with it.
    if (frames > 0 && samples <= 0) {
        wxLogError("The data file's header gives no frame size, so its frames cannot be read.");
        return false;
    }
    // Widened before multiplying: 50000 x 50000 is 2500000000, which does not fit in 32 bits, and
    // the range check below needs the true product.
    frame_loader loader{frames, samples, std::int64_t(res->buf_width->pending_value()) * res->buf_height->pending_value(),
                        nullptr};
    if (loader.display_bytes <= 0 || loader.display_bytes > frame_geometry::max_frame_samples) {
        wxLogError("The data file's image size %d x %d is out of range.", res->buf_width->pending_value(),
                   res->buf_height->pending_value());
        return false;
    }
    // Opened only after the sizes are accepted, because the frame count sets the range of the
    // progress display.
    loader.progress = current_file_ui().open_progress(
        {"File Open", wxString::Format("Currently loading frame 0 of %ld.", frames), static_cast<int>(frames),
         !res->in_script->current_value(), true});

    const bool loaded = res->buf_dicom->pending_value() ? load_dicom_frames(path, loader)
                                                        : load_file_frames(path, loader, res->buf_rf->pending_value());
    if (!loaded)
        return false;
    // Written last, so a failed load does not record the name. It is the name as given in the
    // line, not the resolved path.
    res->bin_im_filename->write_no_changeprocs(name);
    return true;
}

namespace {

// Writes one frame's bytes; false when the frame or its samples are missing or short.
bool write_frame(wxFile& file, const image_handle& frame, bool rf, long samples)
{
    if (!frame)
        return false;
    if (rf) {
        // A frame may hold more samples than the header says, and then only the first ones are
        // written; one with fewer would shift all the frames after it, so it fails.
        if (!frame.rf() || frame.rf_size() < samples)
            return false;
        if constexpr (std::endian::native == std::endian::big) {
            // Swapped in a copy, because the samples in the frame buffer stay in use after the
            // save.
            std::unique_ptr<std::int16_t[]> copy(new std::int16_t[samples]);
            std::copy_n(frame.rf(), samples, copy.get());
            swap_to_little_endian(copy.get(), samples);
            return file.Write(copy.get(), 2 * std::size_t(samples)) == 2 * std::size_t(samples);
        }
        return file.Write(frame.rf(), 2 * std::size_t(samples)) == 2 * std::size_t(samples);
    }
    // Brings the display image of an RF or 16-bit frame up to date first.
    const std::uint8_t* image = frame.image();
    if (!image || frame.image_size() < samples)
        return false;
    return file.Write(image, std::size_t(samples)) == std::size_t(samples);
}

bool write_frames(const wxString& path)
{
    wxFile file(path, wxFile::write);
    if (!file.IsOpened()) {
        wxLogError("Error opening data file for writing out.\n");
        return false;
    }
    const long frames = res->buf_frames->current_value();
    const long samples = res->frame_size->current_value();
    const bool rf = res->buf_rf->current_value();
    const auto progress = current_file_ui().open_progress(
        {"File Save", wxString::Format("Currently saving frame 0 of %ld.", frames),
         static_cast<int>(frames > 0 ? frames : 0), true, true});
    for (long i = 0; i < frames; ++i) {
        if (!write_frame(file, frame_buffer->imagecp(i), rf, samples)) {
            wxLogError("Failed to write binary data to binary file.\n");
            return false;
        }
        if (progress)
            progress->update(static_cast<int>(i), wxString::Format("Currently saving frame %ld of %ld.", i, frames));
    }
    // The result of closing counts too, as a write error may surface only then.
    return file.Close();
}

} // namespace

// Writes the reference line, then the image file only if its name is unsaved and the data are not
// DICOM-backed. An image file that is already saved is left untouched.
bool write_out_bin_im_filename(wxOutputStream& out)
{
    // A data set without frames needs no image file, and an empty or stale name would make
    // the saved file unreadable: it gets no image-file line.
    if (res->buf_frames->current_value() <= 0 && !res->buf_dicom->current_value())
        return true;
    const wxString name = res->bin_im_filename->current_value();
    line_writer writer(out);
    writer.line("RES_BIN_IM_FILENAME " + sanitised_line_text(name));
    if (!writer.ok()) {
        wxLogError("Error writing out data file name to ascii data file.\n");
        return false;
    }
    if (!res->bin_im_filename->is_unsaved() || res->buf_dicom->current_value())
        return true;

    // Without a file-name part the path would lead to the folder itself.
    if (wxFileName(name).GetFullName().empty()) {
        wxLogError("Error opening data file for writing out.\n");
        return false;
    }
    const wxString path = image_file_path(res->ascii_filename->current_value().GetFullPath(), name);
    // Within a data-set save the image file joins that save; alone it is replaced on its own.
    safe_save own_save;
    safe_save& save = safe_save::active() ? *safe_save::active() : own_save;
    const wxString temporary = save.stage(path);
    if (temporary.empty()) {
        wxLogError("Error opening data file for writing out.\n");
        return false;
    }
    // Returning here leaves the staged file uncommitted, so the existing image file is not
    // replaced.
    if (!write_frames(temporary))
        return false;
    // When a data-set save is active, success only means that the file is staged, and the commit
    // is left to that save. Otherwise own_save commits here and its result decides.
    return &save != &own_save || own_save.commit();
}
