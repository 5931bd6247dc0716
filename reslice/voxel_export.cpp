/*
 * Exports a volume as voxels by stepping the reslice plane through its extent and sampling one
 * image per slice, either into a text data file with a raw image file or into one numbered picture
 * per slice. export_voxels makes its checks first, then builds a voxel_run whose lifetime brackets
 * the work: the constructor sets the resolution and geometry, the destructor puts the plane back.
 * Both writers get their pixels from take_slice, which moves the engine's own plane, so the engine
 * is in use for the whole run. Contours come from a replaceable service table.
 */
#include "reslice/voxel_export.h"

#include "files/file_naming.h"
#include "files/file_ui.h"
#include "files/frame_pictures.h"
#include "files/line_tokens.h"
#include "files/line_writer.h"
#include "files/safe_save.h"
#include "files/writable_check.h"
#include "reslice/colour_picture.h"
#include "reslice/reslice_geometry.h"
#include "reslice/reslice_internals.h"
#include "reslice/reslice_services.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"
#include "segmentation/contour_object.h"
#include "segmentation/landmarks.h"
#include "views/globcmap.h"

#include <wx/log.h>
#include <wx/wfstream.h>

#include <cstdio>
#include <memory>
#include <new>

namespace {

// The default contour service returns an empty list for every request, so until another is
// installed write_contours adds no CONT lines.
voxel_export_services default_services()
{
    voxel_export_services services;
    services.slice_contours = [](int, int, double) { return std::vector<slice_contour>(); };
    return services;
}

// The entry whose positions are exported through the isocentre transform; the other entries use
// the identity.
constexpr int isocentre_entry = 3;
constexpr const char* allocation_failure = "Error allocating buffer for saving voxel slice.\n";

// The slices' common geometry: their axes, the export transform and the pose of every slice.
struct slice_geometry {
    // Planes satisfy n.x + constant = 0, so a larger constant lies further back along this normal.
    point3 normal;
    point3 corner_on_origin_plane;  // pixel (0, 0) moved along the normal onto n.x = 0
    mtx to_export{};                // A: world to the exported coordinates
    // One orientation serves every slice, because the slices differ only by a shift along the
    // normal.
    double azimuth = 0.0, elevation = 0.0, roll = 0.0;
};

mtx export_transform(int entry)
{
    if (entry != isocentre_entry)
        return mtx_identity();
    return mtx_from_pose(res->isocentre_xtrans->read(), res->isocentre_ytrans->read(), res->isocentre_ztrans->read(),
                         res->isocentre_azimuth->read(), res->isocentre_elevation->read(),
                         res->isocentre_roll->read());
}

// Must run while the plane still has its normal and axes; the plane constant it starts from does
// not matter, since the corner is reduced to the plane through the origin.
slice_geometry geometry_of(const reslice_internals& engine, double pixel_cm)
{
    const reslice_info& d = engine.description();
    const plane_axes axes = plane_axes_of(d, pixel_cm);
    slice_geometry g;
    g.normal = axes.normal;
    // Adding constant times normal cancels the plane's own offset: with constant 2 the corner has
    // n.x = -2, and two units along the normal bring it to 0.
    g.corner_on_origin_plane = point3_add(axes.origin, point3_scale(d.plane_constant, axes.normal));
    g.to_export = export_transform(engine.entry());
    mtx slice = mtx_identity();
    // The rows of the rotation are the slice's right, up and normal axes. The translation is left
    // as the identity has it, so only the angles of the resulting pose describe a slice.
    for (int c = 0; c < 3; ++c) {
        slice.m[0][c] = (&axes.right.x)[c];
        slice.m[1][c] = (&axes.up.x)[c];
        slice.m[2][c] = (&axes.normal.x)[c];
    }
    // The position is dropped here; write_slices works out each slice's own corner.
    double x, y, z;
    mtx_to_pose(mtx_multiply(g.to_export, slice), x, y, z, g.azimuth, g.elevation, g.roll);
    return g;
}

wxString fixed_point_text(const point3& p)
{
    return format_fixed(p.x, 6) + " " + format_fixed(p.y, 6) + " " + format_fixed(p.z, 6);
}

// Moves the entry's plane to constant `constant`, centre and up point shifted along its normal.
void move_plane(reslice_internals& engine, double constant, bool raise)
{
    const reslice_info& d = engine.description();
    // Going from constant 2 to constant 5 shifts the points by -3 normals, which keeps n.x +
    // constant = 0 true for them.
    const point3 shift = point3_scale(d.plane_constant - constant, to_point3(d.normal));
    // Copied, so that set_plane is not handed a reference into the description it is about to
    // change.
    const std::array<double, 3> normal = d.normal;
    engine.set_plane(normal, constant, to_array(point3_add(to_point3(d.centre), shift)),
                     to_array(point3_add(to_point3(d.up_point), shift)), raise);
}

// Returns null after logging when the memory cannot be had, so callers need only test the pointer
// and return.
std::unique_ptr<std::uint8_t[]> zeroed_buffer(std::int64_t bytes)
{
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::size_t(bytes)]());
    if (!buffer)
        wxLogError(allocation_failure);
    return buffer;
}

// One export from the moment the reduced resolution is set until the plane is back.
class voxel_run {
public:
    // The plane constant and the lowest extent are copied in the initialiser list, before anything
    // moves the plane: the first is what the destructor returns to, the second is where slice 0
    // lies.
    voxel_run(reslice_internals& engine, const voxel_export_request& request, const voxel_grid& grid,
              double pixel_cm)
        : engine_(engine), request_(request), grid_(grid), pixel_cm_(pixel_cm),
          first_constant_(engine.description().plane_constant), lowest_(engine.description().extent_min)
    {
        const int f = request.step.pixel_step;
        // With a colour map its own answer decides whether the resolution counts as reduced;
        // without one, any step above 1 does.
        const bool reduced = global_cmap != nullptr ? global_cmap->set_reslice_subsampling(f, f) : f > 1;
        res->dynamic_update->write(reduced);
        base_res_t::make_pending_writes_happen();
        // Taken after the pending writes, so whatever they change in the description is already
        // included.
        geometry_ = geometry_of(engine, pixel_cm);
    }

    // Runs on every way out, failed writes included. The progress display goes first, then
    // dynamic_update is cleared and its writes are carried out before the plane returns; this is
    // the only move made with raise set.
    ~voxel_run()
    {
        progress_.reset();
        res->dynamic_update->write(false);
        base_res_t::make_pending_writes_happen();
        move_plane(engine_, first_constant_, true);
        base_res_t::make_pending_writes_happen();
    }

    voxel_run(const voxel_run&) = delete;
    voxel_run& operator=(const voxel_run&) = delete;

    bool write_data_set(const data_file_names& names);
    bool write_pictures();

private:
    // Computed from k each time, so rounding does not build up over many slices. With lowest -1.5
    // and spacing 0.5, slice 3 has constant 0.
    double constant_of(std::int64_t k) const { return lowest_ + k * request_.step.spacing; }
    void open_progress(const wxString& target);
    void show_progress(std::int64_t k, const wxString& target);
    // Moves the plane onto slice k and samples its image into `out` (w' x h' bytes); zeros,
    // with one warning per export, when the engine built no image.
    void take_slice(std::int64_t k, std::uint8_t* out);
    void write_header(line_writer& lines, const data_file_names& names) const;
    void write_contours(line_writer& lines, std::int64_t k) const;
    bool write_slices(line_writer& lines, std::FILE* image, const wxString& image_path);

    reslice_internals& engine_;
    // Held by reference, so the request must outlive the run.
    const voxel_export_request& request_;
    voxel_grid grid_;
    double pixel_cm_;
    double first_constant_;
    double lowest_;
    slice_geometry geometry_;
    std::unique_ptr<file_progress> progress_;
    bool missing_image_reported_ = false;
};

void voxel_run::open_progress(const wxString& target)
{
    progress_request request;
    request.title = "Export voxels";
    request.message = wxString::Format("Currently exporting slice %d to '%s'.", 0, target);
    // The slice count is 64-bit and the progress range an int, so it is capped; show_progress caps
    // the position the same way but prints the true number.
    request.maximum = static_cast<int>(std::min<std::int64_t>(grid_.slices, 0x7fffffff));
    progress_ = current_file_ui().open_progress(request);
}

void voxel_run::show_progress(std::int64_t k, const wxString& target)
{
    // Stays null when the file interface supplies no progress display.
    if (progress_)
        progress_->update(static_cast<int>(std::min<std::int64_t>(k, 0x7fffffff)),
                          wxString::Format("Currently exporting slice %lld to '%s'.", static_cast<long long>(k), target));
}

void voxel_run::take_slice(std::int64_t k, std::uint8_t* out)
{
    // The plane has to move before the image is asked for, or the slice would show the previous
    // position.
    move_plane(engine_, constant_of(k), false);
    const std::uint8_t* image = engine_.image();
    const std::size_t bytes = std::size_t(grid_.width) * std::size_t(grid_.height);
    if (image == nullptr) {
        // The buffer is reused from slice to slice; without clearing it the previous slice's
        // voxels would be written again. The slice is still written, so the frame count in the
        // header holds.
        std::fill(out, out + bytes, 0);
        if (!missing_image_reported_)
            wxLogWarning("The reslice of slice %lld could not be built: its voxels are written as 0.",
                         static_cast<long long>(k));
        missing_image_reported_ = true;
        return;
    }
    const std::size_t f = std::size_t(request_.step.pixel_step);
    // The engine's image keeps its full row length even when a step is used, so rows are f * width
    // apart. With f = 2 and width 640, output pixel (3, 1) comes from index 1 * 2 * 640 + 6 =
    // 1286.
    const std::size_t width = std::size_t(engine_.description().width);
    for (std::size_t y = 0; y < std::size_t(grid_.height); ++y)
        for (std::size_t x = 0; x < std::size_t(grid_.width); ++x)
            out[y * std::size_t(grid_.width) + x] = image[y * f * width + x * f];
}

void voxel_run::write_header(line_writer& lines, const data_file_names& names) const
{
    // Each exported pixel spans pixel_step original ones: a step of 2 at 0.02 cm gives 0.04.
    const double scale = request_.step.pixel_step * pixel_cm_;
    lines.line(wxString::Format("RES_BUF_FRAMES %lld", static_cast<long long>(grid_.slices)));
    lines.line(wxString::Format("RES_BUF_WIDTH %lld", static_cast<long long>(grid_.width)));
    lines.line(wxString::Format("RES_BUF_HEIGHT %lld", static_cast<long long>(grid_.height)));
    lines.line("RES_POS_REC true");
    lines.line("RES_BUF_RF false");
    lines.line("RES_END_HEADER");
    lines.line(wxString("RES_VERSION ") + version_string);
    lines.line(wxString("RES_BUF_DOPPLER ") + (res->buf_doppler->read() ? "true" : "false"));
    lines.line(wxString::Format("RES_MASKED_DATA %ld", static_cast<long>(res->masked_data->read())));
    for (const char* zero : {"RES_VID_XPOS", "RES_VID_YPOS", "RES_XTRANS", "RES_YTRANS", "RES_ZTRANS", "RES_AZIMUTH",
                             "RES_ELEVATION", "RES_ROLL"})
        lines.line(wxString(zero) + " 0");
    lines.line("RES_XSCALE " + format_fixed(scale, 6));
    lines.line("RES_YSCALE " + format_fixed(scale, 6));
    lines.line("RES_ISOCENTRE_CAL_DATE " + sanitised_line_text(res->isocentre_cal_date->read()));
    const std::pair<const char*, double> isocentre[] = {
        {"RES_ISOCENTRE_XTRANS", res->isocentre_xtrans->read()},
        {"RES_ISOCENTRE_YTRANS", res->isocentre_ytrans->read()},
        {"RES_ISOCENTRE_ZTRANS", res->isocentre_ztrans->read()},
        {"RES_ISOCENTRE_AZIMUTH", res->isocentre_azimuth->read()},
        {"RES_ISOCENTRE_ELEVATION", res->isocentre_elevation->read()},
        {"RES_ISOCENTRE_ROLL", res->isocentre_roll->read()}};
    // Positions through the isocentre transform are already in the isocentre's frame.
    for (const auto& [name, value] : isocentre)
        lines.line(wxString(name) + " " + (engine_.entry() == isocentre_entry ? wxString("0") : format_fixed(value, 6)));
    for (const landmark& mark : res->landmarks->read()->entries) {
        if (mark.type == landmark_in_frame)
            continue;
        // Landmarks pass through the same transform as the slice corners, so both share one frame.
        const point3 p = mtx_transform_point(geometry_.to_export, {mark.position[0], mark.position[1], mark.position[2]});
        lines.line(wxString(mark.type == landmark_fiducial ? "FIDUCIAL " : "LANDMARK ") + fixed_point_text(p) + " " +
                   sanitised_line_text(mark.name));
    }
    const contour_object* objects = res->object->read();
    // Capped at the number of surface resources, since m also indexes res->surface.
    const long object_count = std::min<long>(res->current_max_objects->read(), surface_resource_count);
    for (long m = 0; m < object_count; ++m) {
        // Objects without a surface are skipped but numbers are not closed up, so OBJECT and CONT
        // lines agree on m even with gaps.
        if (res->surface(static_cast<int>(m))->read() == nullptr)
            continue;
        const contour_object& object = objects[m];
        const object_colour colour = object.colour.value_or(object_colour{});
        lines.line(wxString::Format("OBJECT %ld %d %d %d %d ", m, object.cap ? 1 : 0, colour.red, colour.green,
                                    colour.blue) +
                   format_fixed(object.opacity, 3) + " " + sanitised_line_text(object.name));
    }
    lines.line("RES_BIN_IM_FILENAME " + names.image_name);
}

void voxel_run::write_contours(line_writer& lines, std::int64_t k) const
{
    // Contour vertices arrive in full-resolution pixels; dividing by the step puts them in
    // exported ones, so 101 at step 2 becomes 50.50.
    const double f = request_.step.pixel_step;
    const long object_count = std::min<long>(res->current_max_objects->read(), surface_resource_count);
    for (long m = 0; m < object_count; ++m) {
        if (res->surface(static_cast<int>(m))->read() == nullptr)
            continue;
        for (const slice_contour& cut :
             installed_voxel_export_services().slice_contours(static_cast<int>(m), engine_.entry(), constant_of(k))) {
            wxString line = wxString::Format("CONT %ld %lld %d", m, static_cast<long long>(k), cut.closed ? 1 : 0);
            for (const auto& vertex : cut.vertices)
                line << " " << format_fixed(vertex[0] / f, 2) << " " << format_fixed(vertex[1] / f, 2);
            lines.line(line);
        }
    }
}

// For each slice an IM line goes to the data file, width times height raw bytes to the image file,
// then the slice's CONT lines. Slice k therefore starts at byte k * width * height. The first
// failure stops the loop.
bool voxel_run::write_slices(line_writer& lines, std::FILE* image, const wxString& image_path)
{
    const std::size_t bytes = std::size_t(grid_.width) * std::size_t(grid_.height);
    const auto slice = zeroed_buffer(static_cast<std::int64_t>(bytes));
    if (!slice)
        return false;
    for (std::int64_t k = 0; k < grid_.slices; ++k) {
        show_progress(k, image_path);
        take_slice(k, slice.get());
        // The inverse of the shift in geometry_of: constant -1.5 puts the corner 1.5 normals
        // forward of the origin plane. Pixel (0, 0) is sampled at every step, so the corner needs
        // no correction for it.
        const point3 corner = point3_sub(geometry_.corner_on_origin_plane, point3_scale(constant_of(k), geometry_.normal));
        lines.line("IM 0 " + fixed_point_text(mtx_transform_point(geometry_.to_export, corner)) + " " +
                   format_fixed(geometry_.azimuth, 6) + " " + format_fixed(geometry_.elevation, 6) + " " +
                   format_fixed(geometry_.roll, 6));
        if (std::fwrite(slice.get(), 1, bytes, image) != bytes) {
            wxLogError("Failed to write binary data to binary file.\n");
            return false;
        }
        write_contours(lines, k);
        if (!lines.ok()) {
            wxLogError("Error writing the voxel data file.");
            return false;
        }
    }
    return true;
}

// Both files are written under staged paths and committed together only when everything succeeded,
// while messages and the header use the final names.
bool voxel_run::write_data_set(const data_file_names& names)
{
    open_progress(names.image_path);
    safe_save save;
    const wxString data_path = save.stage(names.data_path);
    // The second path is staged only if the first was, so one test of image_path covers both
    // failures.
    const wxString image_path = data_path.empty() ? wxString() : save.stage(names.image_path);
    if (image_path.empty()) {
        wxLogError("Error opening file for writing.\n");
        return false;
    }
    // The inner block ends the life of both streams before the commit deals with the files.
    bool written = false;
    {
        wxFFileOutputStream data(data_path, "wb");
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> image(std::fopen(image_path.utf8_str(), "wb"), std::fclose);
        if (!data.IsOk() || !image) {
            wxLogError("Error opening file for writing.\n");
            return false;
        }
        line_writer lines(data);
        write_header(lines, names);
        if (!lines.ok())
            wxLogError("Error writing the voxel data file.");
        written = lines.ok() && write_slices(lines, image.get(), names.image_path);
        // Released from the pointer so that fclose's result can be checked without a second close.
        // Buffered bytes may reach the disk only now, so a full disk can first show here.
        const bool image_closed = std::fclose(image.release()) == 0;
        const bool data_closed = data.Close();
        // If writing had already failed, its error has been logged and no second one is added.
        if (written && !(image_closed && data_closed)) {
            wxLogError("Failed to write binary data to binary file.\n");
            written = false;
        }
    }
    if (!written || !save.commit()) {
        save.abandon();
        return false;
    }
    return true;
}

// Each picture is saved on its own, so those already written remain if a later slice runs out of
// memory. A true result means the loop reached its end, not that every picture was saved.
bool voxel_run::write_pictures()
{
    open_progress(wxString());
    const picture_format& format = picture_format_of_filter(request_.filter_index);
    const std::size_t pixels = std::size_t(grid_.width) * std::size_t(grid_.height);
    const auto slice = zeroed_buffer(static_cast<std::int64_t>(pixels));
    if (!slice)
        return false;
    for (std::int64_t k = 0; k < grid_.slices; ++k) {
        const wxString path = numbered_picture_path(request_.chosen_path,
                                                    wxString::Format("%lld.", static_cast<long long>(k)), format.extension);
        show_progress(k, path);
        take_slice(k, slice.get());
        const auto rgb = colour_picture(slice.get(), int(grid_.width), int(grid_.height), allocation_failure);
        if (!rgb)
            return false;
        // A picture that cannot be saved is reported by the writer; the next slice follows.
        safe_save::write_file(path, [&](const wxString& temporary) {
            return installed_reslice_services().save_picture(rgb.get(), int(grid_.width), int(grid_.height),
                                                             temporary, format.type);
        });
    }
    return true;
}

} // namespace

// Built on first use and returned by reference, so assigning to the result replaces the services
// for all later exports.
voxel_export_services& installed_voxel_export_services()
{
    static voxel_export_services services = default_services();
    return services;
}

void install_default_voxel_export_services()
{
    installed_voxel_export_services() = default_services();
}

// The first entry with an owner wins, in the order 3, 0, 4, 2; entry 1 is not considered, and -1
// means none is owned.
int voxel_export_entry()
{
    const reslice_info* entries = res->reslice->read();
    for (int entry : {3, 0, 4, 2})
        if (entries[entry].owner != nullptr)
            return entry;
    return -1;
}

void refresh_voxel_extent(reslice_internals& engine)
{
    if (engine.entry() == isocentre_entry)
        return;
    point3 max, min;
    // The frame range ends at the last index, hence the minus one; the two corners returned are
    // not used here.
    engine.frames_extent(0, static_cast<int>(res->buf_frames->read()) - 1, max, min);
}

bool export_voxels(reslice_internals& engine, const voxel_export_request& request)
{
    const double pixel_cm = res->xscale->read();
    // Written as a negated comparison so that a NaN pixel size is refused along with zero and
    // negative ones.
    if (!(pixel_cm > 0.0)) {
        wxLogError("Voxels cannot be exported: the pixel size (RES_XSCALE) is not positive.");
        return false;
    }
    const reslice_info& d = engine.description();
    // Worked out from the full-resolution description, before voxel_run changes the resolution or
    // moves the plane.
    const voxel_grid grid = voxel_grid_of(d.width, d.height, d.extent_max - d.extent_min, request.step);
    if (grid.slices < 1) {
        wxLogError("Voxels cannot be exported: the data give no slice at this spacing.");
        return false;
    }
    const bool pictures = request.filter_index >= first_picture_filter && request.filter_index <= last_picture_filter;
    if (pictures) {
        voxel_run run(engine, request, grid, pixel_cm);
        return run.write_pictures();
    }
    const data_file_names names = data_set_names(request.chosen_path);
    // Asked before the run is constructed, so a refusal leaves the plane and the resolution
    // untouched.
    if (!can_write_files({names.data_path, names.image_path}))
        return false;
    voxel_run run(engine, request, grid, pixel_cm);
    return run.write_data_set(names);
}
