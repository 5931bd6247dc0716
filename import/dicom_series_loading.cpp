/*
 * Loads a data set from a chosen file or folder in two stages: first a plan, then the frames. A
 * folder is searched file by file, which fills dicom_utility::series_list, and the series picked
 * from it becomes a load_plan; a single file is planned by itself or with its numbered neighbours.
 * The header read comes next and sets the frame size, so it has to precede the loop that allocates
 * and reads frames. That loop drops frames that do not fit, then shrinks the per-frame tables to
 * match the frames pushed.
 */
#include "import/dicom_series_loading.h"

#include "files/file_gate.h"
#include "files/open_choice.h"
#include "import/dicom_element_walker.h"
#include "import/dicom_utility.h"
#include "import/folder_listing.h"
#include "import/import_refusal.h"
#include "import/import_ui.h"
#include "import/stored_volume.h"
#include "import/volume_readers.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <wx/log.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

namespace dicom_loading {

namespace {

// Frame i of the load is read with file index first_index + i. header_index can differ from
// first_index: for a lone series that starts at the fourth file nothing is chosen, so the header
// is read from index 3 while the frames are read from index 0 on, stray files being skipped.
struct load_plan {
    wxFileName path;         // folder or first file the frames are read from
    long file_count = 1;
    int header_index = 0;
    bool chosen = false;     // picked from the list
    int choice = 0;
    int first_index = 0;
    int expected_frames = 0;
    bool dicom_series = false;  // files that are not DICOM are no frames of it
};

// Entry n belongs to entry n of dicom_utility::series_list. The two are kept the same length, as
// plan_folder uses one index for both.
struct found_series_place {
    wxString folder;
    long folder_files = 0;
};

// Searches the tree; none when cancelled or nothing was found (after the message).
std::optional<std::vector<found_series_place>> search_folders(const wxFileName& path)
{
    wxStopWatch watch;
    auto progress = current_import_ui().open_progress(
        {"Directory search", "Currently searching directory for data files", 100, true, false});
    const std::vector<wxString> folders = sorted_folder_tree(path.GetFullPath());
    dicom_utility::series_list.clear();
    std::vector<found_series_place> places;
    long examined = 0;
    for (std::size_t d = 0; d < folders.size(); ++d) {
        const std::vector<wxString> files = sorted_folder_files(folders[d]);
        for (std::size_t k = 0; k < files.size(); ++k) {
            // Frame -2 lists the file without loading it. k ends up as the series' file_index, so
            // it has to be the position in the same sorted listing in which resolve_dicom_name
            // looks up a file.
            dicom_utility::read_dicom_data(wxFileName(files[k]), -2, static_cast<int>(k), nullptr, nullptr, nullptr,
                                           nullptr);
            ++examined;
            if (watch.Time() >= 100) {
                const wxString message =
                    wxString::Format("Searching directory %li of %li, %li files, found %li series", long(d + 1),
                                     long(folders.size()), examined, long(dicom_utility::series_list.size()));
                if (!progress->pulse(message))
                    return std::nullopt;
                watch.Start();
            }
        }
        // Single plain images are not offered as series.
        auto& list = dicom_utility::series_list;
        // Only the entries this folder added are looked at, those from places.size() on. Going
        // backwards keeps the remaining indexes right after an erase, and erasing before places
        // grows keeps the two lists in step.
        for (std::size_t s = list.size(); s-- > places.size();)
            if (!list[s].is_dicom && list[s].frames == 1)
                list.erase(list.begin() + std::ptrdiff_t(s));
        while (places.size() < list.size())
            places.push_back({folders[d], long(files.size())});
    }
    progress.reset();
    if (places.empty()) {
        wxLogWarning("There are no data files in this directory.");
        return std::nullopt;
    }
    return places;
}

// The base is the parent of the searched folder, so the text starts with the searched folder's own
// name: /data/knee searched and /data/knee/t1/001.dcm found give knee/t1.
wxString folder_from_searched(const wxFileName& searched, const wxFileName& file)
{
    wxFileName folder(file.GetPath(), wxString());
    folder.MakeRelativeTo(wxFileName(searched.GetFullPath(), wxString()).GetPath() + "/..");
    wxString text = folder.GetPath();
    if (text.empty() || text == ".")
        text = searched.GetFullName();
    return text;
}

wxString choice_line(const wxFileName& searched, const dicom_series& s)
{
    const wxString folder = folder_from_searched(searched, s.file);
    const wxString name = s.file.GetFullName();
    if (!s.is_dicom && s.frames < 2)
        return wxString::Format("%s: image '%s', size %li x %li.", folder, name, long(s.columns), long(s.rows));
    if (!s.is_dicom)
        return wxString::Format("%s: Sequence of %li images, file '%s', size %li x %li.", folder, long(s.frames), name,
                                long(s.columns), long(s.rows));
    if (s.frames < 2)
        return wxString::Format("%s: DICOM image '%s', size %li x %li.", folder, name, long(s.columns), long(s.rows));
    if (s.description.empty())
        return wxString::Format("%s: DICOM series of %li frames, file '%s', size %li x %li.", folder, long(s.frames),
                                name, long(s.columns), long(s.rows));
    return wxString::Format("%s: DICOM series of %li frames, file '%s', size %li x %li (%s).", folder, long(s.frames),
                            name, long(s.columns), long(s.rows), s.description);
}

// With a single series nothing is asked and the plan stays unchosen, so frames are read from the
// start of the folder. With more, a cancelled choice (-1) gives no plan, and an answer outside the
// list falls back to the first series, also unchosen.
std::optional<load_plan> plan_folder(const wxFileName& path)
{
    const auto places = search_folders(path);
    if (!places)
        return std::nullopt;
    const auto& list = dicom_utility::series_list;
    load_plan plan;
    int pick = 0;
    if (list.size() > 1) {
        const int answer = current_import_ui().choose("Load data series", "Which series do you want to load?",
                                                      series_choice_lines(path));
        if (answer == -1)
            return std::nullopt;
        if (answer >= 0 && std::size_t(answer) < list.size()) {
            pick = answer;
            plan.chosen = true;
            plan.choice = answer;
            // In a folder of 300 files, a series of 60 that starts at index 40 gives first_index
            // 40 and expected_frames 60: load_frames may then read up to 260 files and stops at
            // the sixtieth match.
            plan.first_index = list[std::size_t(answer)].file_index;
            plan.expected_frames = list[std::size_t(answer)].frames;
        }
    }
    plan.path = wxFileName((*places)[std::size_t(pick)].folder, wxString());
    // Made anew from the path without its trailing separator, so that the folder's last part
    // becomes the file name; data_set_name takes both the name and the parent folder from it.
    plan.path = wxFileName(plan.path.GetPath());
    plan.file_count = (*places)[std::size_t(pick)].folder_files;
    plan.header_index = list[std::size_t(pick)].file_index;
    return plan;
}

// A file that a volume reader recognises stands alone. Otherwise the plan starts at the lowest
// file of the numbered run, so opening slice07 or slice05 of one run gives the same data set name.
load_plan plan_file(const wxFileName& path)
{
    load_plan plan;
    if (volume_readers::recognise(path)) {
        plan.path = path;
        return plan;
    }
    const numbered_run run = find_numbered_run(path);
    plan.path = run.first;
    plan.file_count = run.count;
    return plan;
}

wxFileName data_set_name(const load_plan& plan)
{
    // A folder's name may hold a point: its extension is part of the name.
    const bool folder = wxFileName::DirExists(plan.path.GetFullPath());
    const wxString stem = folder ? plan.path.GetFullName() : plan.path.GetName();
    const wxString suffix = plan.chosen ? wxString::Format("_%d", plan.choice) : wxString();
    return wxFileName(plan.path.GetPath(), stem + suffix + ".qv");
}

// Space for one frame. Each read needs a fresh one, since push_frame moves buffers out of it; what
// was not moved is freed with it.
struct frame_buffers {
    std::unique_ptr<std::uint16_t[]> samples;
    std::unique_ptr<std::uint8_t[]> image;
    std::unique_ptr<std::int16_t[]> rf;
    float pose[6] = {};
};

bool allocate(frame_buffers& b, long samples, long bytes)
{
    b.samples.reset(new (std::nothrow) std::uint16_t[std::size_t(samples)]);
    b.image.reset(new (std::nothrow) std::uint8_t[std::size_t(bytes)]);
    b.rf.reset(new (std::nothrow) std::int16_t[std::size_t(samples)]);
    return b.samples && b.image && b.rf;
}

void push_frame(frame_buffers& b, long i, long samples, long bytes)
{
    if (dicom_utility::frames_8bit)
        frame_buffer->push_image(make_image_handle(std::move(b.image), std::int32_t(bytes)));
    else
        frame_buffer->push_image(
            make_16bit_image_handle(std::move(b.samples), std::int32_t(samples), std::move(b.image)));
    frame_buffer->push_timestamp(std::uint64_t(i));
    if (res->pos_rec->pending_value()) {
        auto pose = std::make_unique<pose_t>(pose_t{b.pose[0], b.pose[1], b.pose[2], b.pose[3], b.pose[4], b.pose[5]});
        frame_buffer->push_position(make_pose_handle(std::move(pose)));
    }
}

// Keeps the table entries of the loaded frames, in load order. With sources {0, 2} and six values
// per frame, values 0 to 5 and 12 to 17 stay and become frames 0 and 1. An entry beyond the
// table's end is filled with zeros.
template <typename T>
void compact(std::vector<T>& table, const std::vector<long>& sources, std::size_t per_frame)
{
    std::vector<T> kept;
    kept.reserve(sources.size() * per_frame);
    for (long s : sources)
        for (std::size_t k = 0; k < per_frame; ++k) {
            const std::size_t at = std::size_t(s) * per_frame + k;
            kept.push_back(at < table.size() ? table[at] : T{});
        }
    table = std::move(kept);
}

// The general message, after the name of what was opened, unless a reader has already said why
// it refused the file.
bool failed_to_read(const wxFileName& opened)
{
    if (!import_refusal::any()) {
        wxLogWarning("No image data could be read from %s.", opened.GetFullPath());
        wxLogWarning("Failed to read image data from DICOM file.\nThese DICOM files do not contain image data,\n"
                     "or are in a format not understood by Quorvane.\n");
    }
    return false;
}

bool cancelled()
{
    wxLogMessage("Loading was cancelled: nothing was loaded.");
    return false;
}

// A series that carries no display window is shown through the window of its values (padding
// left out): a fixed default shows some series all black.
void window_from_frames()
{
    if (dicom_utility::window_in_file || dicom_utility::frames_8bit)
        return;
    const std::uint16_t padding = dicom_utility::padding_value;
    // Starting the wrong way round makes low > high the sign that no sample counted, as when no
    // frame was loaded or everything is padding; the window is then left as it was.
    std::uint16_t low = 65535;
    std::uint16_t high = 0;
    for (const image_handle& frame : frame_buffer->images)
        if (const std::uint16_t* samples = frame.data16())
            for (std::int32_t k = 0; k < frame.image_size(); ++k)
                if (padding == 0 || samples[k] != padding) {
                    low = std::min(low, samples[k]);
                    high = std::max(high, samples[k]);
                }
    if (low > high)
        return;
    const double slope = res->dicom_hum->pending_value();
    const double intercept = res->dicom_hub->pending_value();
    // Stored samples become values through slope and intercept: for 1000 to 3000 stored, slope 1
    // and intercept -1024, the centre is 976 and the width 2000. The lower limit of 1 keeps a
    // series of one flat value from getting a width of zero.
    res->dicom_win_centre->write((low + high) / 2.0 * slope + intercept);
    res->dicom_win_width->write(std::max((high - low) * slope, 1.0));
}

// Frames refused for a reason already logged are counted as such, not put down to another
// series.
void tell_skipped(const load_plan& plan, long loaded, long unexplained, long refused)
{
    const long width = res->buf_width->pending_value(), height = res->buf_height->pending_value();
    if (refused > 0)
        wxLogWarning("Loaded %li frames of data with size %li x %li.\n"
                     "Refused a further %li frames for the reasons given above.\n",
                     loaded, width, height, refused);
    if (!plan.chosen && unexplained > 0)
        wxLogWarning("Loaded %li frames of data with size %li x %li.\n"
                     "Ignored a further %li frames in a different series, or with different sizes or scales.\n",
                     loaded, width, height, unexplained);
}

bool load_frames(const load_plan& plan)
{
    const long frames = res->buf_frames->pending_value();
    const long samples = res->frame_size->pending_value();
    const long bytes = res->buf_width->pending_value() * res->buf_height->pending_value();
    const long to_read = frames - plan.first_index;
    auto progress = current_import_ui().open_progress(
        {"File Open", wxString::Format("Currently loading frame 0 of %li.", to_read), int(frames), true, true});
    std::vector<long> sources;
    long skipped = 0;
    long refused = 0;  // of the skipped: refused for a reason the reader logged
    auto* frame_list = res->dicom_frame_list->current_value();
    for (long i = 0; i < to_read; ++i) {
        frame_buffers b;
        if (!allocate(b, samples, bytes)) {
            wxLogError("Error: unable to allocate space for image data");
            break;
        }
        const long refusals = import_refusal::count();
        // The frame number counts from 0 whatever first_index is, since frame 0 sizes the
        // per-frame tables; the file index carries the offset.
        const long read = dicom_utility::read_dicom_data(plan.path, int(i), int(plan.first_index + i),
                                                         b.samples.get(), b.image.get(), b.rf.get(), b.pose);
        // A file that is no DICOM (a stray model or picture) is no frame of a DICOM series.
        if (read != samples && plan.dicom_series && !dicom_utility::last_file_dicom)
            continue;
        // A frame without its pose cannot stand among frames placed in space.
        if (read != samples || (res->pos_rec->pending_value() && !dicom_utility::pose_valid)) {
            ++skipped;
            refused += import_refusal::count() != refusals ? 1 : 0;
            if (!progress->update(int(i), wxString::Format("Currently skipping frame %li of %li.", i, to_read)))
                return cancelled();
            continue;
        }
        sources.push_back(i);
        if (!progress->update(int(i), wxString::Format("Currently loading frame %li of %li.", i, to_read)))
            return cancelled();
        // Holds the file index, not the position in the data set: take_scale_of_first_listed looks
        // for the lowest entry to find the frame whose scale the load took.
        frame_list->push_back(std::int32_t(plan.first_index + i));
        push_frame(b, i, samples, bytes);
        if (plan.chosen && long(sources.size()) >= plan.expected_frames)
            break;
    }
    progress.reset();
    window_from_frames();
    const long loaded = long(sources.size());
    // The tables are filled by read index. After a skip or an early stop they are cut down to the
    // loaded frames, or poses and spacings would stand beside the wrong images.
    if (loaded < frames || skipped > 0) {
        res->buf_frames->write(loaded);
        if (loaded == 0)
            return failed_to_read(plan.path);
        compact(dicom_utility::frame_pose, sources, 6);
        compact(dicom_utility::x_spacing, sources, 1);
        compact(dicom_utility::y_spacing, sources, 1);
        compact(dicom_utility::content_time, sources, 1);
        tell_skipped(plan, loaded, skipped - refused, refused);
    }
    return true;
}

} // namespace

// Steps outward from the file's own number until a name is missing. Opening img07.dcm with img05
// to img09 present gives below -2 and above 2, so first is img05.dcm and count is 5. A gap in the
// numbers ends the run.
numbered_run find_numbered_run(const wxFileName& file)
{
    numbered_run run{file, 1};
    const wxString name = file.GetFullName();
    // Without a digit every offset resolves to the file itself, which exists, so the loops would
    // run on to their bounds.
    if (name.find_first_of("0123456789") == wxString::npos)
        return run;
    long below = 0;
    while (resolve_dicom_name(file, int(below - 1), true).FileExists() && below > -100000)
        --below;
    long above = 0;
    while (resolve_dicom_name(file, int(above + 1), true).FileExists() && above < 100000)
        ++above;
    run.first = resolve_dicom_name(file, int(below), true);
    run.count = above - below + 1;
    return run;
}

std::vector<wxString> series_choice_lines(const wxFileName& searched)
{
    std::vector<wxString> lines;
    for (const dicom_series& s : dicom_utility::series_list)
        lines.push_back(choice_line(searched, s));
    return lines;
}

} // namespace dicom_loading

namespace {

// A DICOMDIR lists the series of its folder: opening it opens the folder.
bool is_dicom_directory(const wxFileName& path)
{
    dicom_file_source source(path.GetFullPath().utf8_string());
    dicom_header header;
    return walk_dicom_elements(source, header) == dicom_walk_result::directory;
}

// Stops before writing resources if the data set file is there already. After that the order
// matters: the file count goes in first, because the header read replaces it for a multi-frame
// file, and frame_size is worked out after the header read, which supplies width and height.
bool load_path(const wxFileName& opened)
{
    const wxFileName path = is_dicom_directory(opened) ? wxFileName(opened.GetPath()) : opened;
    const bool folder = wxFileName::DirExists(path.GetFullPath());
    using namespace dicom_loading;
    std::optional<load_plan> plan = folder ? plan_folder(path) : std::optional<load_plan>(plan_file(path));
    if (!plan)
        return false;
    const wxFileName data_set = data_set_name(*plan);
    if (data_set.FileExists()) {
        wxLogWarning("This data has already been converted to Quorvane format. Please load '%s' instead.",
                     data_set.GetFullName());
        return false;
    }
    res->ascii_filename->write(data_set);
    res->buf_frames->write(plan->file_count);
    if (dicom_utility::read_dicom_data(plan->path, -1, plan->header_index, nullptr, nullptr, nullptr, nullptr) == 0)
        return failed_to_read(plan->path);
    plan->dicom_series = dicom_utility::last_file_dicom;
    // The frames of a multi-frame file come from within it, whatever lies beside it.
    if (dicom_utility::multi_frame_file.IsOk() && plan->path != dicom_utility::multi_frame_file) {
        // Has to equal multi_frame_file, since read_dicom_data compares the two to tell frames
        // within the file from numbered files beside it. The index starts again at 0 because it
        // now counts frames, not files.
        plan->path = dicom_utility::multi_frame_file;
        plan->first_index = 0;
        plan->expected_frames = res->buf_frames->pending_value();
    }
    res->frame_size->write(res->buf_width->pending_value() * res->buf_height->pending_value());
    if (!load_frames(*plan))
        return false;
    res->im->write_no_changeprocs();
    // Named from the data set's folder: a multi-frame file found in a folder lies inside it.
    wxFileName frames_from = plan->path;
    frames_from.MakeRelativeTo(data_set.GetPath());
    res->bin_im_filename->write(frames_from.GetFullPath());
    return true;
}

} // namespace

// Clearing the refusals first makes failed_to_read judge this load alone. Running out of memory is
// logged and gives false, and the stored volume is let go whether or not the load succeeded.
bool dicom_utility::load_dicom_files(const wxFileName& path)
{
    import_refusal::clear();
    // A folder is searched for series, unless it is named as a file the import reads; any other
    // kind of file but a regular one is refused.
    const bool searched = wxFileName::DirExists(path.GetFullPath()) && !is_medical_image_file(path.GetFullPath());
    if (!searched && file_gate::refuse_logged(path.GetFullPath()))
        return false;
    bool loaded = false;
    try {
        loaded = load_path(path);
    } catch (const std::bad_alloc&) {
        wxLogError("There is not enough memory to load %s.", path.GetFullPath());
    }
    // The frames hold their samples now: the decoded volume is not needed any more.
    forget_stored_volume();
    return loaded;
}
