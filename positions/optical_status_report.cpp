// Status report texts of the optical trackers: the Polaris's processor status, features,
// tools and infrared diagnostics, and the Optitrack system's cameras and bodies, each with
// its camera picture.
#include "platform/motive_api.h"
#include "positions/camera_pictures.h"
#include "positions/polaris_reply.h"
#include "positions/polaris_startup.h"
#include "positions/sensor_report.h"

namespace {

// Indexed by port number: 0 to 2 give '1' to '3', 3 to 5 give 'A' to 'C'. port_tools uses the
// place of a block in the reply as the same index.
constexpr char port_letters[] = "123ABC";
constexpr std::uint64_t port_status_time = 30'000'000;  // 3 s

// A port outside 0 to 5 falls back to '1', which keeps the index inside the array.
char letter_of(int port)
{
    return port >= 0 && port < 6 ? port_letters[port] : port_letters[0];
}

// Up to `width` characters at `at`, cut at the first blank when asked.
std::string text_field(const std::string& reply, std::size_t at, std::size_t width, bool to_blank)
{
    // substr throws when the start lies past the end, so a reply cut short gives an empty field
    // here instead. A field that is merely clipped keeps the characters it has.
    if (at >= reply.size())
        return {};
    std::string field = reply.substr(at, width);
    // Without a blank, find gives npos and the field stays whole; "AB CD" becomes "AB".
    if (to_blank)
        field = field.substr(0, field.find(' '));
    return field;
}

// A negative port means the role has none, and its part is left out. Probe 0 and pointer 3 with no
// reference give "Polaris detected (positions on port 1), (pointer on port A)."
wxString polaris_header(const polaris_report_roles& roles)
{
    wxString text = "Polaris detected";
    if (roles.ports.probe >= 0)
        text += wxString::Format(" (positions on port %c)", letter_of(roles.ports.probe));
    if (roles.ports.reference >= 0)
        text += wxString::Format(", (reference on port %c)", letter_of(roles.ports.reference));
    if (roles.ports.pointer >= 0)
        text += wxString::Format(", (pointer on port %c)", letter_of(roles.ports.pointer));
    return text + ".\n\n";
}

// A reply read whole as one hex number of `digits` digits; -1 when it is not one.
long hex_reply(const std::optional<std::string>& body, std::size_t digits)
{
    // The exact length is required, so a longer or clipped reply is not read as a number. The -1
    // lets polaris_status_report drop that section and carry on.
    return body && body->size() == digits ? polaris_hex_field(*body, 0, digits) : -1;
}

// The pointer is tested first, then the probe, then the reference, so a handle shared by two roles
// is shown at the earlier one's port. A role without a port is passed over; no match gives 0.
int port_of_handle(const polaris_report_roles& roles, long handle)
{
    if (handle == roles.pointer_handle && roles.ports.pointer >= 0)
        return roles.ports.pointer;
    if (handle == roles.probe_handle && roles.ports.probe >= 0)
        return roles.ports.probe;
    if (handle == roles.reference_handle && roles.ports.reference >= 0)
        return roles.ports.reference;
    return 0;
}

// Tool information with the newer command set: the handles PHSR lists, one PHINF each.
wxString handle_tools(const polaris_query_link& link, const polaris_report_roles& roles)
{
    const auto handles = polaris_query(link, "PHSR \r", "PHSR");
    if (!handles)
        return {};
    const long count = polaris_hex_field(*handles, 0, 2);
    // The reply does not start with a count, so it goes to polaris_error and the section is left
    // out.
    if (count < 0) {
        polaris_error(*handles, "PHSR");
        return {};
    }
    // Leaves before the heading is made, so no empty tool list appears.
    if (count == 0)
        return {};
    wxString text = "\nPolaris tool information:\n";
    for (long i = 0; i < count; ++i) {
        // After the two-digit count each entry takes five characters, the first two being the
        // handle: the third entry (i = 2) starts at 12. A handle that cannot be read ends the
        // list, and the tools found before it are kept.
        const long handle = polaris_hex_field(*handles, 2 + 5 * static_cast<std::size_t>(i), 2);
        if (handle < 0)
            break;
        char command[40];
        // The handle goes back as two upper-case hex digits: 10 gives "PHINF 0A002F" and the
        // carriage return.
        std::snprintf(command, sizeof command, "PHINF %02lX002F\r", handle);
        const std::string reply = link.command(command, polaris_query_time);
        const auto body = polaris_checked_body(reply);
        // A tool whose reply fails the check, is empty or starts with 'U' is passed over, and the
        // remaining handles are still asked.
        if (!body || body->empty() || body->front() == 'U')
            continue;
        // polaris_tool_block needs somewhere to put the end of the block, but a PHINF reply is
        // read as one block, so the value is not used.
        std::size_t next = 0;
        text += polaris_tool_block(std::string(*body), 0, true, letter_of(port_of_handle(roles, handle)), next);
    }
    return text;
}

// Tool information with the older command set: the port blocks of one PSTAT reply, named by
// their place in the reply.
wxString port_tools(const polaris_query_link& link)
{
    const auto body = polaris_query(link, "PSTAT 800F\r", "PSTAT", port_status_time);
    if (!body)
        return {};
    wxString text = "\nPolaris tool information:\n";
    std::size_t at = 0;
    // The blocks carry no port name that is read here, so the block count must advance in step
    // with `at`; otherwise later tools get the wrong letter.
    for (int block = 0; block < 6 && at < body->size(); ++block) {
        if ((*body)[at] == 'U') {
            text += wxString::Format(" No tool plugged into Port %c.\n", port_letters[block]);
            // An unoccupied port's block is 11 characters long here, against 63 for a tool in this
            // command set.
            at += 11;
        } else {
            std::size_t next = at;
            const wxString tool = polaris_tool_block(*body, at, false, port_letters[block], next);
            // An unreadable block leaves `next` unchanged, so the start of the following one is
            // unknown and the list ends here.
            if (tool.empty())
                break;
            text += tool;
            at = next;
        }
        // Ten characters or fewer are left, less than even the shortest block, so they are not
        // taken for another port.
        if (at + 10 >= body->size())
            break;
    }
    return text;
}

// IRINIT has to succeed before IRCHK is asked. The caller runs this between DSTART and DSTOP; a
// failed step gives an empty text, which leaves the section out.
wxString infrared_check(const polaris_query_link& link)
{
    if (!polaris_query(link, "IRINIT \r", "IRINIT"))
        return {};
    const auto reply = polaris_query(link, "IRCHK 0003\r", "IRCHK");
    if (!reply || reply->empty())
        return {};
    const long left = polaris_decimal_field(*reply, 2, 2);
    // The right side's count comes after the left side's entries, six characters each, so its
    // place depends on the left count: 0 puts it at 5, 2 puts it at 17. An unreadable left count
    // gives -1 at once, since casting a negative to size_t would make a huge offset; the one test
    // below then covers both.
    const long right = left < 0 ? -1 : polaris_decimal_field(*reply, 6 * static_cast<std::size_t>(left) + 5, 2);
    if (right < 0) {
        polaris_error(*reply, "IRCHK");
        return {};
    }
    wxString text = "\nPolaris infrared diagnostics:\n";
    text += (*reply)[0] == '1' ? " Large infrared source detected.\n" : " No external infrared sources detected.\n";
    text += wxString::Format(" %li infrared sources detected on left side.\n", left);
    text += wxString::Format(" %li infrared sources detected on right side.\n", right);
    return text;
}

}  // namespace

wxString polaris_processor_status(long value)
{
    // The lines are printed in table order, not in order of their bits.
    static const struct {
        long bit;
        const char* line;
    } lines[] = {
        {0x10000, " EEPROM code checksum failure.\n"},
        {0x20000, " EEPROM system parameters checksum failure.\n"},
        {0x40000, " Control Processor - TIU synchronization failure.\n"},
        {0x80000, " Control Processor - Sensor synchronization failure.\n"},
        {0x100, " Left sensor ROM code checksum failure.\n"},
        {0x200, " Left sensor synchronization type 1 failure.\n"},
        {0x400, " Left sensor synchronization type 2 failure.\n"},
        {0x1000, " Right sensor ROM code checksum failure.\n"},
        {0x2000, " Right sensor synchronization type 1 failure.\n"},
        {0x4000, " Right sensor synchronization type 2 failure.\n"},
        {0x1, " ROM code checksum failure.\n"},
        {0x2, " Operating voltage failure.\n"},
        {0x4, " Marker sequencing failure.\n"},
        {0x8, " Synchronization failure.\n"},
        {0x10, " Cooling fan failure.\n"},
        {0x20, " Internal error.\n"},
        {0x80, " TIU not present.\n"},
    };
    // The mask is exactly the union of the bits in the table. A new row needs its bit added here
    // too, or that failure alone would read as OK. Bits without a row are ignored: 0x40 by itself
    // gives OK.
    if ((value & 0xF77BF) == 0)
        return "Polaris processor status OK.\n";
    wxString text = "Polaris processor status:\n";
    for (const auto& entry : lines)
        if (value & entry.bit)
            text += entry.line;
    return text;
}

wxString polaris_features(long value)
{
    static const char* const features[] = {"Active tool ports", "Passive tool ports", "Multiple camera parameters",
                                           "Tool-in-port detection from current sensing", "Active wireless tool ports"};
    wxString text = "\nPolaris supported features list:\n";
    // Bit i belongs to entry i, so the order of the names matters: a value of 3 marks the first
    // two available and the other three not.
    for (int i = 0; i < 5; ++i)
        text += wxString(" ") + features[i] + ((value >> i) & 1 ? " available.\n" : " not available.\n");
    return text;
}

// Reads one tool's block at fixed offsets from `at`. The newer command set has a main type one
// digit wider, which shifts everything after it. `next` is written on success only.
wxString polaris_tool_block(const std::string& reply, std::size_t at, bool newer, char letter, std::size_t& next)
{
    const std::size_t main_width = newer ? 2 : 1;
    const long main_type = polaris_hex_field(reply, at, main_width);
    const long switches = polaris_hex_field(reply, at + main_width, 1);
    const long leds = polaris_hex_field(reply, at + main_width + 1, 1);
    const long subtype = polaris_hex_field(reply, at + main_width + 4, 2);
    // `t` is where the manufacturer field starts, and later offsets count from it: with `at` at 0
    // it is 8 for the newer set and 7 for the older.
    const std::size_t t = at + main_width + 6;
    const long port_status = polaris_hex_field(reply, t + 23, 2);
    const long markers = polaris_hex_field(reply, t + 25, 8);
    const long accessories = polaris_hex_field(reply, t + 53, 2);
    // The numbers are checked before any text is made, so a damaged block gives an empty result,
    // never half a tool. port_tools relies on that to stop.
    if (main_type < 0 || switches < 0 || leds < 0 || subtype < 0 || port_status < 0 || markers < 0 || accessories < 0)
        return {};
    next = t + 56;
    wxString text = wxString::Format(" Status for Port %c:\n", letter);
    text += wxString::Format("  Tool type %li.%li, with %li switch(es) and %li LED(s).\n", main_type, subtype, switches,
                             leds);
    text += "  Tool manufacturer ID " + wxString(text_field(reply, t, 12, true)) + "\n";
    text += "  Tool revision " + wxString(text_field(reply, t + 12, 3, false)) + "\n";
    text += "  Tool serial number " + wxString(text_field(reply, t + 15, 8, false)) + "\n";
    // All three bits of 0x31 must be set: 0x31 passes, while 0x30 or 0x11 gives the second line.
    text += (port_status & 0x31) == 0x31 ? "  Tool plugged in, initialized and enabled.\n"
                                         : "  Tool not plugged in, not initialized or disabled.\n";
    // The low 20 bits stand for one marker each: 0x5 reports markers 0 and 2.
    if (markers & 0xFFFFF) {
        for (int b = 0; b < 20; ++b)
            if (markers & (1L << b))
                text += wxString::Format("  Marker %i failed electrical current testing.\n", b);
    } else {
        text += "  All markers passed electrical current testing.\n";
    }
    if ((markers & 0xC0000000L) == 0)
        text += "  Marker/cable testing OK.\n";
    if (markers & 0x80000000L)
        text += "  Short circuit in marker/cable.\n";
    if (markers & 0x40000000L)
        text += "  Break in cable/burnt out marker.\n";
    // Its 20 characters from t + 33 end just where the accessories field begins, at t + 53.
    text += "  Tool part number " + wxString(text_field(reply, t + 33, 20, false)) + "\n";
    text += wxString::Format("  Tool-in-port switch %s.\n", (accessories & 0x01) ? "present" : "not present");
    text += wxString::Format("  Tool tracking LED %s.\n", (accessories & 0x10) ? "present" : "not present");
    return text;
}

// Tracking is stopped for the queries and started again at the end, so an early return added in
// between would leave it stopped. A query that fails costs its own section and the rest go on.
// `picture` is assigned only when roles.alerts is set and DSTART succeeded.
wxString polaris_status_report(const polaris_query_link& link, const polaris_report_roles& roles,
                               sensor_report_ui& ui, tracker_picture& picture)
{
    wxString text = polaris_header(roles);
    polaris_query(link, "TSTOP \r", "TSTOP");
    if (const long status = hex_reply(polaris_query(link, "SSTAT 0007\r", "SSTAT"), 6); status >= 0)
        text += polaris_processor_status(status);
    if (const long features = hex_reply(polaris_query(link, "SFLIST 00\r", "SFLIST"), 8); features >= 0)
        text += polaris_features(features);
    // The two command sets list tools differently: by handle with tx_mode, by port without it.
    text += roles.tx_mode ? handle_tools(link, roles) : port_tools(link);
    // The diagnostics need the mode DSTART enters. DSTOP sits inside this block so that it is sent
    // only after a DSTART that was accepted, whichever kind of diagnostics ran.
    if (polaris_query(link, "DSTART \r", "DSTART")) {
        if (roles.alerts) {
            picture = polaris_camera_images(link, ui);
            text += "\nPolaris infrared diagnostics (see images):\n"
                    "  Left - left camera, right - right camera\n"
                    "  Top - tracking, middle - illuminated, bottom - background\n"
                    "  Green - above background level, red - above detection level\n";
        } else {
            text += infrared_check(link);
        }
        polaris_query(link, "DSTOP \r", "DSTOP");
    }
    polaris_query(link, "TSTART \r", "TSTART");
    return text;
}

// Body numbers count from 0 and negative means the role has none. They are printed one higher,
// matching the tool list further down: body 0 is tool 1 in both places. Cameras keep their numbers
// from 0.
wxString optitrack_status_report(motive_api& api, const tracker_tools& bodies, sensor_report_ui& ui,
                                 tracker_picture& picture)
{
    wxString text = "Optitrack detected";
    if (bodies.probe >= 0)
        text += wxString::Format(" (positions from tool %i)", bodies.probe + 1);
    if (bodies.reference >= 0)
        text += wxString::Format(", (reference from tool %i)", bodies.reference + 1);
    if (bodies.pointer >= 0)
        text += wxString::Format(", (pointer from tool %i)", bodies.pointer + 1);
    text += ".\n\n";
    const int cameras = api.TT_CameraCount();
    const int body_count = api.TT_RigidBodyCount();
    text += wxString::Format("System contains %i cameras and %i trackable rigid bodies.\n", cameras, body_count);
    text += wxString::Format("%i (potential) markers currently visible.\n\n", api.TT_FrameMarkerCount());
    for (int i = 0; i < cameras; ++i)
        text += wxString::Format("Camera %i '", i) + wxString(api.TT_CameraName(i))
                + wxString::Format("' can see %i (potential) markers.\n", api.TT_CameraMarkerCount(i));
    text += "\n";
    for (int i = 0; i < body_count; ++i) {
        const std::string name = api.TT_RigidBodyName(i);
        // Unnamed bodies are left out without renumbering the others: if the second of three has
        // no name, tools 1 and 3 are listed. The count printed above still includes it.
        if (name.empty())
            continue;
        text += wxString::Format("Tool %i '", i + 1) + wxString(name)
                + wxString::Format("' with %i markers is ", api.TT_RigidBodyMarkerCount(i))
                + (api.TT_RigidBodyEnabled(i) ? "enabled" : "disabled")
                + (api.TT_IsRigidBodyTracked(i) ? " and visible.\n" : " and not seen.\n");
    }
    picture = optitrack_camera_images(api, ui);
    text += "\nOptitrack infrared camera diagnostics - see images.\n";
    return text;
}
