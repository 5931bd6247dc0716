// The file set: names of both schemes, the header, writing beside the final names and
// reading with every length and read checked.
#include "thickness/thickness_files.h"

#include "files/file_gate.h"
#include "resources/resource_record.h"
#include "resources/shared_constants.h"
#include "surfaces/surface_interp.h"
#include "surfaces/surface_thickness_colouring.h"
#include "thickness/thickness.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Marks an error or setting that has no value. It is compared exactly, so it must be stored and
// copied unscaled.
constexpr double unset = 1e10;
// Two doubles (16 bytes) and the 240-byte text block, as write_header lays them down; the loader
// skips this many bytes.
constexpr long header_bytes = 256;

enum class unit { none, mm, hu };
enum class group { always, layers, density, joint, blur, endo, trabecular, tissue };

// One row describes one file of the set: its name suffix in each scheme, the mesh array behind it
// and the group it is saved and loaded with. Saving and loading both walk these rows, so a new
// result array needs a row here and its suffixes in suffix_list.
struct value_file {
    const char* current;
    const char* older;
    std::vector<double> surface_mesh::*array;
    // Stands in for a missing array when saving, and fills the entries of excluded vertices when
    // loading.
    double empty;
    unit header;
    group part;
    bool loaded;  // read back by a load (the smoothed values and the density errors are not)
};

// In the order of the overwrite question; the surface file comes after the surface offsets.
const std::array<value_file, 15>& value_files()
{
    using m = surface_mesh;
    // load_thickness picks rows 0 and 2 by index as the two files it cannot do without, so they
    // must keep their places. The density errors row writes the same thickness_err array as row 2
    // under another name.
    static const std::array<value_file, 15> files{{
        {"_thick_dat", "_thickness", &m::thickness, 0, unit::mm, group::always, true},
        {"_smthick_dat", "_smoothed_thickness", &m::display_value, 0, unit::mm, group::always, false},
        {"_thick_err", "_thick_err", &m::thickness_err, unset, unit::none, group::always, true},
        {"_surface_dat", "_surface", &m::surface_offset, 0, unit::mm, group::layers, true},
        {"_density_dat", "_density", &m::density, 0, unit::hu, group::density, true},
        {"_density_err", "_density_err", &m::thickness_err, unset, unit::none, group::density, false},
        {"_joint_dat", "_joint", &m::joint, 0, unit::mm, group::joint, true},
        {"_joint_err", "_joint_err", &m::joint_err, unset, unit::none, group::joint, true},
        {"_blur_dat", "_gauss", &m::blur, 0, unit::mm, group::blur, true},
        {"_blur_err", "_gauss_err", &m::blur_err, unset, unit::none, group::blur, true},
        {"_endo_dat", "_endo", &m::endo, 0, unit::mm, group::endo, true},
        {"_endo_err", "_endo_err", &m::endo_err, unset, unit::none, group::endo, true},
        {"_trab_dat", "_trab_density", &m::trabecular, 0, unit::hu, group::trabecular, true},
        {"_trab_err", "_trab_density_err", &m::trabecular_err, unset, unit::none, group::trabecular, true},
        {"_tissue_dat", "_soft_density", &m::soft_tissue, 0, unit::hu, group::tissue, true},
    }};
    return files;
}

// The suffixes thickness_file_stem may strip from a picked name. The saving flag matters for the
// current scheme alone; the older one has a single list.
const std::vector<wxString>& suffix_list(bool current_scheme, bool saving)
{
    static const std::vector<wxString> current_saving = {
        "_thick_dat", "_thick_err", "_density_dat", "_surface_dat", "_joint_dat", "_joint_err", "_blur_dat",
        "_blur_err", "_tissue_dat", "_trab_dat", "_trab_err", "_endo_dat", "_endo_err"};
    static const std::vector<wxString> current_loading = {"_thick_dat", "_density_dat", "_surface_dat", "_joint_dat",
                                                          "_blur_dat", "_tissue_dat", "_trab_dat", "_endo_dat"};
    static const std::vector<wxString> older = {
        "_thickness", "_thick_err", "_density", "_surface", "_joint", "_joint_err", "_gauss", "_gauss_err",
        "_soft_density", "_trab_density", "_trab_density_err", "_endo", "_endo_err"};
    if (!current_scheme)
        return older;
    return saving ? current_saving : current_loading;
}

bool present(const surface_mesh& mesh, const std::vector<double> surface_mesh::*array)
{
    return !(mesh.*array).empty();
}

// Which groups the first mesh carries.
bool group_present(const surface_mesh& first, group g, bool layers)
{
    using m = surface_mesh;
    switch (g) {
    case group::always:
        return true;
    case group::layers:
        // Not looked up in the mesh: the caller has already checked the arrays the layers need.
        return layers;
    case group::density:
        return present(first, &m::density);
    case group::joint:
        // A value array and its errors count as present together or not at all, so a save does not
        // write one without the other.
        return present(first, &m::joint) && present(first, &m::joint_err);
    case group::blur:
        return present(first, &m::blur) && present(first, &m::blur_err);
    case group::endo:
        return present(first, &m::endo) && present(first, &m::endo_err);
    case group::trabecular:
        return present(first, &m::trabecular) && present(first, &m::trabecular_err);
    case group::tissue:
        return present(first, &m::soft_tissue);
    }
    return false;
}

// Holding the question in a function-local static means it exists from the first call, whichever
// of installing or asking comes first.
thickness_overwrite_question& installed_question()
{
    static thickness_overwrite_question question;
    return question;
}

bool ask_overwrite(const wxString& text)
{
    // With no question installed the answer is yes.
    return !installed_question() || installed_question()(text, "Overwrite files");
}

wxString file_path(const wxString& folder, const wxString& stem, const wxString& suffix, const wxString& extension)
{
    return wxFileName(folder, stem + suffix, extension).GetFullPath();
}

// Unit letters, a zero byte, the creation text, zeros to 240 bytes.
std::array<char, 240> text_block(unit u)
{
    // Starts as zeros, which supply both the byte after the unit letters and the padding behind
    // the text.
    std::array<char, 240> block{};
    block[0] = u == unit::hu ? 'H' : 'm';
    block[1] = u == unit::hu ? 'U' : 'm';
    const std::time_t now = std::time(nullptr);
    char when[32] = {};
    const char* text = std::ctime(&now);
    // ctime ends its text with a newline after 24 characters; copying just those drops it, and the
    // zeroed buffer keeps the result terminated.
    if (text)
        std::strncpy(when, text, 24);
    const wxString creation = wxString("Created by Quorvane v") + wxString(version_string) + " on " + wxString(when, wxConvLocal);
    const wxCharBuffer bytes = creation.mb_str(wxConvLocal);
    // The text starts at byte 3, after the letters and the zero. At most 236 bytes are copied, up
    // to byte 238, so the last byte stays zero however long the text is.
    if (bytes.data())
        std::strncpy(block.data() + 3, bytes.data(), block.size() - 4);
    return block;
}

bool write_header(std::FILE* f, unit u)
{
    // The two doubles are the low and high end of the colour scale. Thickness starts at 0 and
    // takes a tenth of the stored setting.
    double range[2] = {0, res->thickness_scale_mm->read() * 0.1};
    if (u == unit::hu) {
        const long zero = res->thickness_zero_hu->read();
        // The density settings count in hundreds: a zero of 2 and a scale of 10 give a range of
        // 200 to 1200.
        range[0] = zero * 100.0;
        range[1] = (zero + res->thickness_scale_hu->read()) * 100.0;
    }
    const std::array<char, 240> block = text_block(u);
    return std::fwrite(range, sizeof(double), 2, f) == 2 && std::fwrite(block.data(), 1, block.size(), f) == block.size();
}

using file_ptr = file_gate::file_ptr;

// A file written beside its final name.
struct pending_file {
    wxString path;
    // Owns the open stream until close_all releases it; null before opening and after closing.
    file_ptr stream;
    // Lies in the same folder as the final file, so putting it in place is a plain rename.
    wxString partial() const { return path + ".part"; }
};

// Buffered data may reach the disk only on closing, so a failed fclose counts as a failed write.
// The call stands before "&& ok" so that one failure does not leave the later files open. Closed
// streams are released, which makes a second call harmless.
bool close_all(std::vector<pending_file>& files)
{
    bool ok = true;
    for (pending_file& f : files)
        if (f.stream)
            ok = std::fclose(f.stream.release()) == 0 && ok;
    return ok;
}

void discard_all(std::vector<pending_file>& files)
{
    // Closing comes first because some systems refuse to remove an open file. Partial files that
    // were never created make remove fail, which is ignored.
    close_all(files);
    for (const pending_file& f : files)
        std::remove(f.partial().fn_str());
}

bool put_all_in_place(std::vector<pending_file>& files)
{
    for (const pending_file& f : files)
        if (std::rename(f.partial().fn_str(), f.path.fn_str()) != 0) {
            wxLogError("Could not put %s in place: %s", f.path, wxString(std::strerror(errno)));
            return false;
        }
    return true;
}

// The number of doubles each value file must hold. It applies the same exclusion test as the loops
// that write and read the values; if they differed, lengths and vertices would no longer match.
std::size_t measured_vertex_count(const surface_interp& surface)
{
    std::size_t count = 0;
    for (const surface_mesh& mesh : surface.meshes)
        for (const surface_vertex& v : mesh.vertices)
            count += excluded_from_thickness(v) ? 0 : 1;
    return count;
}

// Leaves the position at the end, so the caller has to seek before reading. A failure gives -1,
// which matches no expected length.
long file_length(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(f);
}

} // namespace

void install_thickness_overwrite_question(thickness_overwrite_question question)
{
    installed_question() = std::move(question);
}

wxString thickness_file_stem(const wxString& picked, bool current_scheme, bool saving)
{
    const wxString name = wxFileName(picked).GetName();
    std::size_t longest = 0;
    // The longest match wins because suffixes can end in one another: in the older scheme
    // "hip_trab_density" ends in both "_density" and "_trab_density", and its stem is "hip", not
    // "hip_trab". A name without a known suffix is its own stem.
    for (const wxString& suffix : suffix_list(current_scheme, saving))
        if (name.EndsWith(suffix) && suffix.length() > longest)
            longest = suffix.length();
    return name.Left(name.length() - longest);
}

// Works in fixed stages: choose the files and ask, open all the partial files, write surfaces,
// headers and values, close, then rename. Up to the renaming, the files under the final names are
// untouched. The first mesh decides which arrays are written for all the meshes.
bool save_thickness(const surface_interp& surface, const wxString& picked, bool layers)
{
    if (surface.meshes.empty())
        return false;
    const surface_mesh& first = surface.meshes[0];
    using m = surface_mesh;
    // Layers need offsets, thickness and errors on the first mesh; a density pass drops the
    // offsets, so after one the request for layers falls away.
    layers = layers && present(first, &m::surface_offset) && present(first, &m::thickness) && present(first, &m::thickness_err);
    const bool current = res->dat_thickness_files->read();
    const wxString folder = wxFileName(picked).GetPath(), stem = thickness_file_stem(picked, current, true);
    const wxString surface_path = file_path(folder, stem, "", current ? "ply" : "wrl");

    std::vector<const value_file*> written;
    wxString existing;
    for (const value_file& f : value_files()) {
        const wxString path = file_path(folder, stem, current ? f.current : f.older, "bin");
        // The offsets of an earlier save are asked about even when no layers are written now.
        if ((group_present(first, f.part, layers) || f.part == group::layers) && wxFileName::FileExists(path))
            existing += path + "\n";
        // One row alone belongs to the layers group, so the surface file is listed at most once.
        if (f.part == group::layers && wxFileName::FileExists(surface_path))
            existing += surface_path + "\n";
        if (group_present(first, f.part, layers))
            written.push_back(&f);
    }
    // A script run replaces existing files without asking.
    if (!res->in_script->read() && !existing.empty()
        && !ask_overwrite("One of the files\n\n" + existing + "\nalready exists. Overwrite?"))
        return false;

    std::vector<pending_file> files;
    // The order of this list is relied on below: entry i is the file of written[i], the surface
    // comes right after the values, and the layer files follow it.
    for (const value_file* f : written)
        files.push_back({file_path(folder, stem, current ? f->current : f->older, "bin"), nullptr});
    files.push_back({surface_path, nullptr});
    if (layers) {
        if (current) {
            files.push_back({file_path(folder, stem, "_outer", "ply"), nullptr});
            files.push_back({file_path(folder, stem, "_inner", "ply"), nullptr});
        } else {
            // The older scheme keeps both layers in one file, so it has one entry here where the
            // current scheme has two.
            files.push_back({file_path(folder, stem, "_cortex", "wrl"), nullptr});
        }
    }
    // All files are opened before anything is written, so a folder that cannot be written to is
    // noticed early and only partial files need removing.
    for (pending_file& f : files) {
        f.stream.reset(std::fopen(f.partial().fn_str(), "wb"));
        if (!f.stream) {
            wxLogError("Error opening binary thickness files for writing.\n");
            discard_all(files);
            return false;
        }
    }
    const std::size_t values = written.size();
    // Index "values" is the first entry after the value files, the surface itself.
    bool ok = surface.save_surface(files[values].stream.get(), true, current, false, 0);
    if (layers && current) {
        ok = ok && surface.save_surface(files[values + 1].stream.get(), true, true, false, 1);
        ok = ok && surface.save_surface(files[values + 2].stream.get(), true, true, false, -1);
    } else if (layers) {
        // Both layers go into the same stream one after the other, outer first.
        ok = ok && surface.save_surface(files[values + 1].stream.get(), true, false, false, 1);
        ok = ok && surface.save_surface(files[values + 1].stream.get(), false, false, false, -1);
    }
    // Headers must go out before the first value. Error files have no unit and so no header, even
    // in the current scheme.
    for (std::size_t i = 0; i < values && ok && current; ++i)
        if (written[i]->header != unit::none)
            ok = write_header(files[i].stream.get(), written[i]->header);
    for (const surface_mesh& mesh : surface.meshes)
        for (std::size_t k = 0; k < mesh.vertices.size() && ok; ++k) {
            // Excluded vertices take up no place in the files. The loader skips them by the same
            // test, which is what lines the values up again.
            if (excluded_from_thickness(mesh.vertices[k]))
                continue;
            // Each vertex adds one double to every value file, so all of them share one order:
            // mesh by mesh, then vertex by vertex.
            for (std::size_t i = 0; i < values && ok; ++i) {
                // A later mesh without an array the first mesh has gets its empty value.
                const std::vector<double>& a = mesh.*(written[i]->array);
                const double value = k < a.size() ? a[k] : written[i]->empty;
                ok = std::fwrite(&value, sizeof value, 1, files[i].stream.get()) == 1;
            }
        }
    // close_all stands first so that it runs even after a failed write.
    ok = close_all(files) && ok;
    if (!ok) {
        wxLogError("Error writing binary thickness files: the earlier files are kept.\n");
        discard_all(files);
        return false;
    }
    return put_all_in_place(files);
}

bool load_thickness(surface_interp& surface, const wxString& picked)
{
    // The picked name alone decides the scheme: an ending in "_dat" means the current one. The
    // setting that chooses the scheme for saving is not consulted.
    const bool current = wxFileName(picked).GetName().EndsWith("_dat");
    const wxString folder = wxFileName(picked).GetPath(), stem = thickness_file_stem(picked, current, false);
    const auto path_of = [&](const value_file& f) { return file_path(folder, stem, current ? f.current : f.older, "bin"); };
    const std::array<value_file, 15>& all = value_files();
    const wxString thickness_path = path_of(all[0]), error_path = path_of(all[2]);
    // A file of the set that is no file at all is refused by name, not taken as missing.
    for (const value_file& f : all)
        if (f.loaded && file_gate::refuse_logged(path_of(f)))
            return false;
    if (!wxFileName::FileExists(thickness_path) || !wxFileName::FileExists(error_path)) {
        wxLogWarning("Could not find binary thickness or error files\n\n%s\n%s\n\nfor reading.", thickness_path, error_path);
        return false;
    }
    // A group takes part when all its loaded files exist.
    std::vector<const value_file*> taking_part;
    for (const value_file& f : all) {
        if (!f.loaded)
            continue;
        bool whole_group = true;
        // For example, a joint file without its error file leaves the whole joint group out, and
        // the load goes on with the others.
        for (const value_file& g : all)
            if (g.part == f.part && g.loaded)
                whole_group = whole_group && wxFileName::FileExists(path_of(g));
        if (whole_group)
            taking_part.push_back(&f);
    }
    std::vector<file_ptr> streams;
    // A file can pass the existence test and still fail to open; that ends the load instead of
    // dropping its group.
    for (const value_file* f : taking_part) {
        wxString why;
        streams.push_back(file_gate::open_for_reading(path_of(*f).utf8_string(), &why));
        if (!streams.back()) {
            wxLogError("%s", why);
            wxLogError("Error opening binary thickness files for reading.\n");
            return false;
        }
    }
    const std::size_t count = measured_vertex_count(surface);
    for (std::size_t i = 0; i < taking_part.size(); ++i) {
        const long header = current && taking_part[i]->header != unit::none ? header_bytes : 0;
        const long length = file_length(streams[i].get());
        // The length must fit exactly. For 1000 measured vertices, a current thickness file has
        // 8000 + 256 = 8256 bytes and its error file 8000. The seek then puts the stream at the
        // first value.
        if (length != long(count * sizeof(double)) + header || std::fseek(streams[i].get(), header, SEEK_SET) != 0) {
            // The file that does not fit is named, error files included.
            wxLogError("Binary thickness files contain %li values, whereas surface contains %li values.\n%s",
                       (length - header) / long(sizeof(double)), long(count), path_of(*taking_part[i]));
            return false;
        }
    }
    // Everything is read into these buffers before the surface is touched, so a short read in the
    // last file still leaves the surface as it was.
    std::vector<std::vector<double>> values(taking_part.size(), std::vector<double>(count));
    for (std::size_t i = 0; i < taking_part.size(); ++i)
        if (count != 0 && std::fread(values[i].data(), sizeof(double), count, streams[i].get()) != count) {
            wxLogError("Error reading binary thickness files: %s.\n", path_of(*taking_part[i]));
            return false;
        }
    // Index into the buffers. It runs on across the meshes, because the files do not mark where
    // one mesh ends.
    std::size_t next = 0;
    for (surface_mesh& mesh : surface.meshes) {
        const std::size_t n = mesh.vertices.size();
        // Arrays of groups that take no part end up empty, which is how present() recognises
        // missing results; values from an earlier mapping cannot linger beside the loaded ones.
        for (const value_file& f : all)
            if (f.loaded)
                std::vector<double>().swap(mesh.*(f.array));
        mesh.display_value.assign(n, 0);
        // Filling with the empty value first gives excluded vertices their entries, as the loop
        // below passes over them.
        for (std::size_t i = 0; i < taking_part.size(); ++i)
            (mesh.*(taking_part[i]->array)).assign(n, taking_part[i]->empty);
        for (std::size_t k = 0; k < n; ++k) {
            if (excluded_from_thickness(mesh.vertices[k]))
                continue;
            for (std::size_t i = 0; i < taking_part.size(); ++i)
                (mesh.*(taking_part[i]->array))[k] = values[i][next];
            // Advances for measured vertices only, while k counts all of them.
            ++next;
        }
        // The array holds thickness again, not the mass that a density pass may keep there under
        // this flag.
        mesh.no_thickness = false;
    }
    return true;
}

bool save_normal_blur(const surface_interp& surface, const wxString& picked)
{
    const double gauss = res->thickness_gauss->read(), rect = res->thickness_rect->read();
    // Both blurs must be set: an unset one would enter the formula as 1e10 or be passed over.
    if (gauss == unset || rect == unset || surface.meshes.empty())
        return false;
    wxString name = wxFileName(picked).GetName();
    // Picking an earlier blur file writes to that name again instead of adding the suffix twice.
    if (name.EndsWith("_normal_blur"))
        name = name.Left(name.length() - wxString("_normal_blur").length());
    const wxString path = file_path(wxFileName(picked).GetPath(), name, "_normal_blur", "bin");
    if (!res->in_script->read() && wxFileName::FileExists(path) && !ask_overwrite(path + " already exists. Overwrite?"))
        return false;
    std::vector<pending_file> files;
    files.push_back({path, nullptr});
    files[0].stream.reset(std::fopen(files[0].partial().fn_str(), "wb"));
    if (!files[0].stream) {
        wxLogError("Error opening binary normal file for writing.\n");
        return false;
    }
    bool ok = true;
    for (const surface_mesh& mesh : surface.meshes)
        for (const surface_vertex& v : mesh.vertices) {
            if (excluded_from_thickness(v) || !ok)
                continue;
            // The z component of the unit normal, in the surface's own coordinates, serves as the
            // cosine of the angle to the slice axis.
            const double c = point3_unit({v.nx, v.ny, v.nz}).z;
            // A normal lying in the slice (c = 0) gets the first blur unchanged, one along z (c =
            // 1) the second.
            const double blur = thickness::effective_blur(c, gauss, rect);
            ok = std::fwrite(&blur, sizeof blur, 1, files[0].stream.get()) == 1;
        }
    // As in save_thickness, closing decides whether the writes succeeded, and the rename comes
    // after it.
    ok = close_all(files) && ok;
    if (!ok) {
        wxLogError("Error writing binary normal file %s.\n", path);
        discard_all(files);
        return false;
    }
    return put_all_in_place(files);
}
