/*
 * Turns CURVE, SWEEPS, LANDMARK and FIDUCIAL lines into entries of the resource record and back.
 * Each parser reads its tokens in a fixed order, with the name last, and changes the record only
 * once the needed tokens have been read. A false result means a malformed line, already logged; a
 * line that is well formed but unusable is skipped with true. The writers put the fields in the
 * order the parsers expect and test the stream once, after the last line. Landmarks and fiducials
 * share one list and differ by type.
 */
#include "files/landmark_lines.h"

#include <cmath>

#include <wx/log.h>

#include "files/line_tokens.h"
#include "files/line_writer.h"
#include "files/object_lines.h"
#include "files/segmentation_filing.h"
#include "resources/resource_record.h"
#include "segmentation/curve_set.h"

namespace {

// A curve vertex as the six numbers of its line: the point, then the surface normal.
std::array<double, 6> vertex_numbers(const curve_vertex& vertex)
{
    const std::array<double, 3>& p = vertex.position;
    return {p[0], p[1], p[2], vertex.nx, vertex.ny, vertex.nz};
}

// A vertex read from a file has mesh and vertex indices 0.
curve_vertex make_vertex(const std::array<double, 6>& numbers)
{
    curve_vertex vertex;
    vertex.position = {numbers[0], numbers[1], numbers[2]};
    vertex.nx = numbers[3];
    vertex.ny = numbers[4];
    vertex.nz = numbers[5];
    return vertex;
}

// Six real tokens, or none (and the position unchanged) when any is not a number.
bool read_six_reals(line_tokens& tokens, std::array<double, 6>& numbers)
{
    // The start is remembered because the caller reads on from here: tokens used up by an
    // incomplete group may belong to the name that follows.
    const std::size_t start = tokens.position();
    for (double& number : numbers)
        if (!tokens.next_real(number)) {
            tokens.rewind_to(start);
            return false;
        }
    return true;
}

// Each number gets a space in front, so the result can be appended directly to a keyword or to
// another triple.
wxString fixed_triple(const double* numbers, int decimals)
{
    wxString text;
    for (int i = 0; i < 3; ++i)
        text << ' ' << format_fixed(numbers[i], decimals);
    return text;
}

// Called once after all lines of a kind are written, so a failure gives one message and not one
// for each line.
bool stream_checked(const line_writer& writer, const char* error)
{
    if (writer.ok())
        return true;
    wxLogError(error);
    return false;
}

} // namespace

bool parse_curve_dat(const wxString& value)
{
    line_tokens tokens(value);
    long object = 0;
    if (!tokens.next_int(object)) {
        wxLogError("Problem reading object number in CURVE line");
        return false;
    }
    // An object number that cannot be used drops the curve but returns true, so the line does not
    // count as malformed.
    if (!object_number_usable(object, "CURVE"))
        return true;
    long closed = 0;
    if (!tokens.next_int(closed)) {
        wxLogError("Problem reading curve closed status in CURVE line");
        return false;
    }
    surface_curve curve;
    curve.closed = closed != 0;
    curve.object = static_cast<std::int32_t>(object);
    std::array<double, 6> numbers{};
    // Vertices are read until six numbers in a row are no longer found. After twelve numbers and
    // the name "3 vessels", the third pass reads 3, fails on "vessels" and rewinds, so the curve
    // has two vertices and the name keeps its 3. No vertices at all is accepted too.
    while (read_six_reals(tokens, numbers))
        curve.vertices.push_back(make_vertex(numbers));
    curve.name = tokens.rest_as_name();
    if (curve.name.empty()) {
        wxLogError("Problem reading name in CURVE line");
        return false;
    }
    // The curve is stored only now, when its name is known, so a line that fails leaves no
    // half-read curve behind.
    res->curve->current_value()->curves.push_back(std::move(curve));
    res->curve_flag->write_no_changeprocs();
    return true;
}

bool write_out_curve_dat(wxOutputStream& out)
{
    line_writer writer(out);
    for (const surface_curve& curve : res->curve->current_value()->curves) {
        // Object number and closed flag come first, the flag as 1 or 0; the parser takes any
        // nonzero value as closed.
        wxString line = wxString::Format("CURVE %d %d", curve.object, curve.closed ? 1 : 0);
        for (const curve_vertex& vertex : curve.vertices) {
            const std::array<double, 6> numbers = vertex_numbers(vertex);
            // The six numbers are the position followed by the normal, so the second triple starts
            // at offset 3.
            line << fixed_triple(numbers.data(), 8) << fixed_triple(numbers.data() + 3, 8);
        }
        // The name has to stay last, since the parser takes everything left after the vertices as
        // the name.
        writer.line(line + " " + sanitised_line_text(curve.name));
    }
    return stream_checked(writer, "Error writing out CURVE lines to ascii data file.");
}

bool parse_sweep_dat(const wxString& value)
{
    line_tokens tokens(value);
    long frame = 0;
    // The first number is read on its own because a SWEEPS line needs at least one; after it the
    // list may end anywhere.
    if (!tokens.next_int(frame)) {
        wxLogError("Problem reading frame number in SWEEPS line");
        return false;
    }
    multi_sweeps& sweeps = *res->sweeps->current_value();
    // Frames that cannot end a sweep (negative or not increasing) are dropped without a message.
    do {
        // The first pass uses the number read above. For "10 20 30" the loop passes on 10, 20 and
        // 30 as last frames, then stops at the end of the text; a token that is not an integer
        // ends it as well, without an error.
        segmentation_filing::add_sweep(sweeps, static_cast<std::int32_t>(frame));
    } while (tokens.next_int(frame));
    res->sweeps_flag->write_no_changeprocs();
    return true;
}

bool write_out_sweep_dat(wxOutputStream& out)
{
    line_writer writer(out);
    const multi_sweeps& sweeps = *res->sweeps->current_value();
    // With no sweeps the line is left out, as the parser would reject a SWEEPS line without a
    // number.
    if (!sweeps.sweeps.empty()) {
        wxString line = "SWEEPS";
        for (const sweep_record& sweep : sweeps.sweeps)
            line << ' ' << sweep.last_frame;
        writer.line(line);
    }
    return stream_checked(writer, "Error writing out SWEEPS line to ascii data file.");
}

namespace {

// The fields of one LANDMARK line, gathered before the record is touched. The defaults describe
// the plain form: a line without keyword keeps the type landmark_3d, and surface and normal are
// filled only for SURF.
struct landmark_line {
    std::int32_t type = landmark_3d;
    long surface = 0;
    std::array<double, 3> position{};
    std::array<double, 3> normal{};
    wxString name;
};

bool read_landmark_line(line_tokens& tokens, landmark_line& line)
{
    if (tokens.at_end()) {
        wxLogError("Problem reading x/2D/SURF token in LANDMARK line");
        return false;
    }
    // The first token is either a keyword or already the x coordinate. "2D 10 20 5 tip" sets the
    // type and reads on at 10; "10 20 30 tip" has no keyword, so the reader goes back and takes 10
    // again as x.
    const std::size_t start = tokens.position();
    const wxString first = tokens.next();
    if (first == "2D") {
        line.type = landmark_in_frame;
    } else if (first == "SURF") {
        line.type = landmark_surface;
        if (!tokens.next_int(line.surface)) {
            wxLogError("Problem reading object in LANDMARK SURF line");
            return false;
        }
    } else {
        tokens.rewind_to(start);
    }
    if (!tokens.next_real(line.position[0])) {
        wxLogError(line.type == landmark_surface ? "Problem reading x coordinate in LANDMARK SURF line"
                                                                       : "Problem reading x coordinate in LANDMARK line");
        return false;
    }
    if (!tokens.next_real(line.position[1])) {
        wxLogError("Problem reading y coordinate in LANDMARK line");
        return false;
    }
    if (!tokens.next_real(line.position[2])) {
        wxLogError("Problem reading z coordinate in LANDMARK line");
        return false;
    }
    if (line.type == landmark_surface) {
        static const char* const normal_errors[3] = {"Problem reading normal x coordinate in LANDMARK SURF line",
                                                     "Problem reading normal y coordinate in LANDMARK SURF line",
                                                     "Problem reading normal z coordinate in LANDMARK SURF line"};
        // The index picks the message too, so the errors must stay in x, y, z order.
        for (int i = 0; i < 3; ++i)
            if (!tokens.next_real(line.normal[i])) {
                wxLogError(normal_errors[i]);
                return false;
            }
        // The normal is scaled to length 1: (0, 0, 2) becomes (0, 0, 1). A zero normal is left as
        // it is, which avoids a division by zero.
        const double length = std::hypot(line.normal[0], line.normal[1], line.normal[2]);
        if (length != 0.0)
            for (double& component : line.normal)
                component /= length;
    }
    line.name = tokens.rest_as_name();
    if (line.name.empty()) {
        wxLogError("Problem reading name in LANDMARK line");
        return false;
    }
    return true;
}

} // namespace

bool parse_landmark_dat(const wxString& value)
{
    line_tokens tokens(value);
    landmark_line line;
    if (!read_landmark_line(tokens, line))
        return false;
    // In the 2D form the third number is a frame number, not a z coordinate. A negative one costs
    // only this landmark: the warning is logged and the result is still true.
    if (line.type == landmark_in_frame && line.position[2] < 0) {
        wxLogWarning("Ignoring the negative frame number %g in LANDMARK 2D line", line.position[2]);
        return true;
    }
    landmarks& list = *res->landmarks->current_value();
    if (line.type == landmark_surface) {
        if (!object_number_usable(line.surface, "LANDMARK SURF"))
            return true;
        const auto surface = static_cast<std::int32_t>(line.surface);
        landmarks::position_t found;
        // Surface landmarks are looked up by name and surface together. A line that matches an
        // entry replaces its position and normal; otherwise a new entry is added.
        if (list.find_surface_landmark(line.name, surface, found)) {
            found->position = line.position;
            found->normal = line.normal;
        } else {
            list.add_surface(line.position, line.normal, surface, line.name);
        }
    } else if (landmarks::position_t found; list.find_by_label(line.name, found)) {
        found->position = line.position;
        found->type = line.type;
    } else {
        list.add(line.position, line.name, line.type);
    }
    res->landmark->write_no_changeprocs();
    return true;
}

bool write_out_landmark_dat(wxOutputStream& out)
{
    line_writer writer(out);
    for (const landmark& entry : res->landmarks->current_value()->entries) {
        // Fiducials sit in the same list but have lines of their own, written by
        // write_out_fiducial_dat.
        if (entry.type == landmark_fiducial)
            continue;
        wxString line = "LANDMARK";
        // A landmark_3d entry gets no keyword, which is how the reader recognises it.
        if (entry.type == landmark_in_frame)
            line << " 2D";
        else if (entry.type == landmark_surface)
            line << " SURF " << entry.surface;
        line << fixed_triple(entry.position.data(), 6);
        if (entry.type == landmark_surface)
            line << fixed_triple(entry.normal.data(), 6);
        writer.line(line + " " + sanitised_line_text(entry.name));
    }
    return stream_checked(writer, "Error writing out LANDMARK lines to ascii data file.");
}

bool parse_fiducial_dat(const wxString& value)
{
    line_tokens tokens(value);
    std::array<double, 3> position{};
    static const char* const errors[3] = {"Problem reading x coordinate in FIDUCIAL line",
                                          "Problem reading y coordinate in FIDUCIAL line",
                                          "Problem reading z coordinate in FIDUCIAL line"};
    for (int i = 0; i < 3; ++i)
        if (!tokens.next_real(position[i])) {
            wxLogError(errors[i]);
            return false;
        }
    // The rest of the line is the name, so it may contain spaces.
    const wxString name = tokens.rest_as_name();
    if (name.empty()) {
        wxLogError("Problem reading name in FIDUCIAL line");
        return false;
    }
    landmarks& list = *res->landmarks->current_value();
    // The list is shared with the landmarks, so a landmark that already has this label is moved
    // and turned into a fiducial.
    if (landmarks::position_t found; list.find_by_label(name, found)) {
        found->position = position;
        found->type = landmark_fiducial;
    } else {
        list.add(position, name, landmark_fiducial);
    }
    res->fiducial->write_no_changeprocs();
    return true;
}

bool write_out_fiducial_dat(wxOutputStream& out)
{
    line_writer writer(out);
    for (const landmark& entry : res->landmarks->current_value()->entries)
        if (entry.type == landmark_fiducial)
            writer.line("FIDUCIAL" + fixed_triple(entry.position.data(), 6) + " " + sanitised_line_text(entry.name));
    return stream_checked(writer, "Error writing out FIDUCIAL lines to ascii data file.");
}
