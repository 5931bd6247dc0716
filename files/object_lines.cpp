/*
 * Reads and writes the segmentation objects and their contours as text lines, working directly on
 * the object array held by the resource record. The parsers take a line's fields in a fixed order,
 * check the object number before using it as an index, and return false only for a line they
 * cannot accept. The writers walk the same array up to a shared count of objects in use and print
 * the fields in the order the parsers expect.
 */
#include "files/object_lines.h"

#include <algorithm>

#include <wx/log.h>

#include "files/line_tokens.h"
#include "files/line_writer.h"
#include "files/segmentation_filing.h"
#include "resources/resource_record.h"

// Accepts 0 to user_object_count - 1. The parsers here answer a refusal by returning true: the
// line is skipped with a warning and does not count as an error.
bool object_number_usable(long object, const char* line_kind)
{
    if (object >= user_object_count) {
        wxLogWarning("Ignoring objects greater than %i in %s line", user_object_count - 1, line_kind);
        return false;
    }
    if (object < 0) {
        wxLogWarning("Ignoring the negative object number %ld in %s line", object, line_kind);
        return false;
    }
    return true;
}

namespace {

contour_object& user_object(long object)
{
    // Gives a reference into the live array without a range check, so the number must have passed
    // object_number_usable first.
    return res->object->current_value()[object];
}

} // namespace

bool parse_object_dat(const wxString& value)
{
    line_tokens tokens(value);
    long object = 0;
    if (!tokens.next_int(object)) {
        wxLogError("Problem reading object number in OBJECT line");
        return false;
    }
    if (!object_number_usable(object, "OBJECT"))
        return true;
    long visible = 0;
    if (!tokens.next_int(visible)) {
        wxLogError("Problem reading object type in OBJECT line");
        return false;
    }
    // All fields are read into locals before the object is touched, so a line that fails halfway
    // leaves the object as it was.
    long red = 0;
    long green = 0;
    long blue = 0;
    double opacity = 0.0;
    if (!tokens.next_int(red) || !tokens.next_int(green) || !tokens.next_int(blue) || !tokens.next_real(opacity)) {
        wxLogError("Problem reading colour in OBJECT line");
        return false;
    }
    // The name comes last because it may hold blanks. Runs of blanks inside it come back as single
    // ones, since the tokens are joined again.
    wxString name = tokens.rest_as_name();
    if (name.empty())
        name = default_object_name(static_cast<int>(object));

    contour_object& record = user_object(object);
    record.name = name;
    // Only the low eight bits of each component are kept: 255 stays 255, 256 becomes 0 and 300
    // becomes 44.
    record.colour = object_colour{static_cast<std::uint8_t>(red & 0xFF), static_cast<std::uint8_t>(green & 0xFF),
                                  static_cast<std::uint8_t>(blue & 0xFF), 255};
    record.opacity = opacity;
    record.cap = visible != 0;
    res->object_flag->write_no_changeprocs();
    return true;
}

namespace {

// The Draw page's rows, and beyond them any object that holds contours or a name of its own,
// so that an object a file named survives the next save whatever rows are shown.
std::int32_t objects_in_use()
{
    const contour_object* objects = res->object->current_value();
    // The clamp keeps the count within the array. The search then runs down from the last object,
    // so the first hit is the highest one in use: with 3 rows shown and contours on object 7, the
    // result is 8 and objects 0 to 7 are written, the unused ones between them included.
    std::int32_t count = std::clamp<std::int32_t>(res->current_max_objects->current_value(), 0, user_object_count);
    for (std::int32_t k = user_object_count - 1; k >= count; --k)
        if (!objects[k].frames.empty() || objects[k].name != default_object_name(k))
            return k + 1;
    return count;
}

} // namespace

bool write_out_object_dat(wxOutputStream& out)
{
    line_writer writer(out);
    const contour_object* objects = res->object->current_value();
    const std::int32_t in_use = objects_in_use();
    for (std::int32_t k = 0; k < in_use; ++k) {
        const contour_object& object = objects[k];
        // An object without a colour is written with the default one, and reading that line back
        // gives it this colour explicitly.
        const object_colour colour = object.colour.value_or(object_colour{});
        writer.line(wxString::Format("OBJECT %d %d %d %d %d ", k, object.cap ? 1 : 0, colour.red, colour.green,
                                     colour.blue)
                    + format_fixed(object.opacity, 3) + " " + sanitised_line_text(object.name));
    }
    // Checked once after the loop: a line that failed to convert is remembered by the writer, so
    // an earlier failure still shows here.
    if (writer.ok())
        return true;
    wxLogError("Error writing out OBJECT lines to ascii data file.");
    return false;
}

bool parse_contour_dat(const wxString& value)
{
    // Contours are accepted only once the number of frames has been given, so the header line has
    // to be read before the first CONT line.
    if (!res->buf_frames->was_written()) {
        wxLogError("Header of data file does not contain RES_BUF_FRAMES line but body contains CONT lines");
        return false;
    }
    line_tokens tokens(value);
    long object = 0;
    if (!tokens.next_int(object)) {
        wxLogError("Problem reading object number in CONT line");
        return false;
    }
    if (!object_number_usable(object, "CONT"))
        return true;
    long frame = 0;
    if (!tokens.next_int(frame)) {
        wxLogError("Problem reading frame number in CONT line");
        return false;
    }
    long closed = 0;
    if (!tokens.next_int(closed)) {
        wxLogError("Problem reading contour closed status in CONT line");
        return false;
    }
    // Frame -1 marks a free entry: a negative frame never names a contour's frame.
    if (frame < 0) {
        wxLogWarning("Ignoring the negative frame number %ld in CONT line", frame);
        return true;
    }
    contour_object& record = user_object(object);
    // The contour is filed empty and then filled in place through this reference, so nothing else
    // may be added to the same frame while the loop runs. Each CONT line adds a contour of its
    // own, even for a frame that already has some.
    contour& filed = record.add_contour(frame, contour{}).contours.back();
    filed.closed = closed != 0;
    for (;;) {
        double x = 0.0;
        // Running out of tokens ends the loop here, between two vertices, which is the normal end
        // of a line.
        if (!tokens.next_real(x))
            break;
        double y = 0.0;
        if (!tokens.next_real(y)) {
            wxLogError("Problem reading vertex in CONT line");
            // An x without its y, as in "10 20 30", fails the line. The contour is already filed
            // by then, so it is taken out again rather than left with only some of its vertices.
            record.remove_last_contour(frame);
            return false;
        }
        filed.points.push_back({x, y});
    }
    res->cont->write_no_changeprocs();
    return true;
}

bool write_out_contour_dat(wxOutputStream& out)
{
    line_writer writer(out);
    const contour_object* objects = res->object->current_value();
    // The count covers every object that holds frames, so no contour is missed when fewer rows are
    // shown.
    const std::int32_t in_use = objects_in_use();
    for (std::int32_t k = 0; k < in_use; ++k)
        for (const frame_contours& entry : objects[k].frames)
            for (const contour& outline : entry.contours) {
                // A closed contour of object 2 on frame 5 starts "CONT 2 5 1", followed by x and y
                // of each vertex with two decimals: 12.346 is stored as 12.35.
                wxString line = wxString::Format("CONT %d %d %d", k, entry.frame, outline.closed ? 1 : 0);
                for (const point2& vertex : outline.points)
                    line << ' ' << format_fixed(vertex.x, 2) << ' ' << format_fixed(vertex.y, 2);
                writer.line(line);
            }
    if (writer.ok())
        return true;
    wxLogError("Error writing out CONT lines to ascii data file.");
    return false;
}
