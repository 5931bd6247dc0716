/*
 * Brings a Polaris from reset to tracking with text commands sent through the functions of a
 * polaris_link, and hands back a tracker once the steps have succeeded. A startup_run makes one
 * attempt: run() calls the steps in order, and a step that returns false ends it. The steps share
 * two stores: slots, which records the port and handle found for each wanted tool, and setup,
 * which is passed to the tracker. The command set must be known before tools are handled, since
 * later steps choose their commands by setup.tx_mode and setup.alerts. Slots are first filled,
 * then given their roles, then enabled.
 */
#include "positions/polaris_startup.h"

#include "positions/polaris_reply.h"
#include "positions/program_clock_now.h"
#include "positions/serial_probe.h"
#include "resources/resource_value_types.h"

#include <wx/log.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Times are in ticks of a tenth of a microsecond, so 100'000'000 of them make ten seconds.
constexpr std::uint64_t ten_seconds = 100'000'000;
constexpr std::uint64_t three_seconds = 30'000'000;
constexpr std::uint64_t stray_reply_rest = 1'000'000;  // 0.1 s
// The unit needs this long at its new speed before the first request.
constexpr std::uint64_t after_speed_change = 1'000'000;
// A port index 0 to 5 picks its letter here. The order matters: index % 3 gives the slot, so 1 and
// A share slot 0, 2 and B slot 1, 3 and C slot 2.
constexpr char letters[] = "123ABC";
// The position of a speed is the digit sent with COMM and what speed_accepted tests, so entries
// must not be reordered. 115200, for instance, is index 5 and goes out as "COMM 50000".
constexpr int speeds[] = {9600, 14400, 19200, 38400, 57600, 115200, 921600, 1228739};

const char* error_code_text(int code)
{
    static const std::map<int, const char*> texts = {
        {0x01, "Invalid command"}, {0x02, "Command too long"}, {0x03, "Command too short"},
        {0x04, "Invalid CRC calculated for command"}, {0x05, "Time-out on command execution"},
        {0x06, "Failure to set up new communication parameters"}, {0x07, "Incorrect number of command parameters"},
        {0x08, "Invalid port selected"}, {0x09, "Invalid mode selected"}, {0x0A, "Invalid LED selected"},
        {0x0B, "Invalid LED state selected"}, {0x0C, "Command is invalid while in the current mode"},
        {0x0D, "No tool plugged into selected port"}, {0x0E, "Selected port not initialized"},
        {0x0F, "Selected port not enabled"}, {0x10, "System not initialized"}, {0x11, "Failure to stop tracking"},
        {0x12, "Failure to start tracking"}, {0x13, "Failure to initialize Tool-in-Port"},
        {0x14, "Invalid camera parameters"}, {0x15, "Failure to initialize the POLARIS"},
        {0x16, "Failure to start diagnostic mode"}, {0x17, "Failure to stop diagnostic mode"},
        {0x18, "Failure to determine environmental infrared"},
        {0x19, "Failure to read device's firmware version information"}, {0x1A, "Internal POLARIS error"},
        {0x1B, "Failure to initialize for environmental infrared diagnostics"},
        {0x1C, "Failure to set marker firing signature"}, {0x1D, "Failure to search for SROM IDs"},
        {0x1E, "Failure to read SROM data"}, {0x1F, "Failure to write SROM data"}, {0x20, "Failure to select SROM"},
        {0x21, "Failure to perform electrical current test on tool"},
        {0x22, "Failure to find camera parameters from the selected volume"}, {0x23, "Command parameter out of range"},
        {0x24, "Failure to select camera parameters by volume"},
        {0x25, "Failure to determine POLARIS supported features list"}, {0x28, "Too many tools are enabled"},
        {0x29, "Main processor firmware corrupt"}, {0x2A, "No memory available for dynamic allocation"},
        {0x2B, "Requested handle has not been allocated"}, {0x2C, "Requested handle has become unoccupied"},
        {0x2D, "All handles have been allocated"}, {0x2E, "Incompatible firmware versions"},
        {0x2F, "Invalid port description"}, {0x30, "Requested port already assigned to a port handle"},
        {0x31, "Invalid input or output state"}, {0x32, "Invalid operation for device associated with port handle"},
        {0x33, "Feature not available"}, {0x34, "Parameter does not exist"},
        {0x35, "Invalid value type (e.g. string instead of integer)"},
        {0x36, "Parameter value set is out of valid range"}, {0x37, "Parameter array index is out of valid range"},
        {0x38, "Parameter size is incorrect"}, {0x39, "Permission denied; file or parameter is read-only"},
        {0x3B, "File not found"}, {0x3C, "Error writing to file"}, {0x40, "Tool definition file error"},
        {0x41, "Tool characteristics not supported"},
        {0xA2, "General purpose input/output access on SYNC port failed"}, {0xF1, "Too much environmental infrared"},
        {0xF4, "Failure to erase Flash EEPROM"}, {0xF5, "Failure to write Flash EEPROM"},
        {0xF6, "Failure to read Flash EEPROM"},
    };
    // A code without an entry gives an empty text rather than null, so the caller can join it to a
    // string unchecked.
    const auto found = texts.find(code);
    return found == texts.end() ? "" : found->second;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool begins(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A reply whose CRC does not match counts as no reply of the unit's at all.
bool is_okay(const std::string& reply)
{
    const auto body = polaris_checked_body(reply);
    return body && begins(std::string(*body), "OKAY");
}

// Empty both when no reply came and when its CRC was wrong. Callers that must tell the two apart
// look at the raw reply as well.
std::string body_of(const std::string& reply)
{
    const auto body = polaris_checked_body(reply);
    return body ? std::string(*body) : std::string();
}

// INIT's answer from a unit that is there but found a fault in its parameters or firmware.
bool is_fault_report(const std::string& body)
{
    return body == "ERROR2E" || body == "ERROR15";
}

// One of the three places a tool can take. `port` is an index into letters, either the slot's own
// number or that plus 3; `handle` is set only when the unit works with port handles. Both are -1
// until the slot is filled, and port >= 0 is the test for a filled slot.
struct slot_state {
    bool wanted = false;
    int port = -1;
    int handle = -1;
};

// The state of a single attempt. It starts with empty slots and is meant for one call of run(), as
// a second would find the slots of the first still filled.
class startup_run {
public:
    startup_run(const polaris_link& link, int speed, int probe_tool, int pointer_tool)
        : link(link), speed(speed), probe_tool(probe_tool), pointer_tool(pointer_tool)
    {
    }

    polaris_startup run(int kind);

private:
    // Sends a command ended by CR; the reply, checked, or empty.
    std::string command(const std::string& text, std::uint64_t timeout = ten_seconds)
    {
        // The text goes out with a CR and no CRC. What comes back is still the raw reply, CRC
        // digits and CR included; is_okay and body_of do the checking.
        return link.exchange(text + "\r", timeout);
    }
    bool command_okay(const std::string& text, const char* name)
    {
        const std::string reply = command(text);
        if (is_okay(reply))
            return true;
        polaris_error(reply, name);
        return false;
    }
    bool initialise(bool& fault);
    // INIT's own reply, past those that answer what came before it.
    std::string initialisation_reply(std::string reply);
    bool detect_command_set();
    bool speed_accepted(int index);
    bool recover_from_fault();
    long alert_bits();
    void choose_wanted_slots();
    bool upload_definitions();
    bool upload(int letter_index, const std::vector<unsigned char>& file);
    bool find_remaining_ports();
    bool ports_complete() const;
    void assign_roles();
    bool enable_tools();
    bool enable(int slot, bool reference);
    bool accept_warning(const std::string& reply, const std::string& message);
    bool select_volume();

    // How a command names the slot's tool: the handle as two hex digits, or the port letter.
    // Handle 10 becomes "0A", and port index 3 becomes "A". The slot's handle or port, whichever
    // the mode uses, must be set before the call.
    std::string target(int slot) const
    {
        char text[8];
        if (setup.tx_mode)
            std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(slots[slot].handle));
        else
            std::snprintf(text, sizeof text, "%c", letters[slots[slot].port]);
        return text;
    }

    // Only a reference is held, so the link must outlive the run.
    const polaris_link& link;
    int speed, probe_tool, pointer_tool;
    polaris_setup setup;
    slot_state slots[3];
};

// Only the first warning box of a program run is shown.
bool warning_box_shown = false;

polaris_startup startup_run::run(int kind)
{
    polaris_startup result;
    // In automatic detection the other families' probes have just spoken on the line, and each
    // waited a second after its request: a reply of the unit's to them has come by now, but for
    // the rest of one on its way. The reset passes over any later one.
    if (kind == 0)
        link.read_reply(stray_reply_rest);
    link.reset();
    bool fault = false;
    if (!initialise(fault))
        return result;
    // Set as soon as INIT has been answered, so a failure further on still tells the caller that a
    // unit is there, with no tracker to go with it.
    result.answered = true;
    link.status_line("Initialising Polaris - please wait", alert_warning);
    if (!detect_command_set())
        return result;
    // A speed that is not in the table gives index 8, one past the last entry, which
    // speed_accepted refuses with either command set.
    const int index = static_cast<int>(std::find(std::begin(speeds), std::end(speeds), speed) - std::begin(speeds));
    // A fault found by INIT is dealt with only here, because recovery needs setup.alerts, which
    // detect_command_set has just filled in.
    if (!speed_accepted(index) || (fault && !recover_from_fault()))
        return result;
    choose_wanted_slots();
    if (!upload_definitions() || !find_remaining_ports() || !ports_complete())
        return result;
    assign_roles();
    if (!enable_tools() || !select_volume())
        return result;
    if (!command_okay("TSTART ", "TSTART"))
        return result;
    char comm[24];
    std::snprintf(comm, sizeof comm, "COMM %i0000", index);
    if (!command_okay(comm, "COMM"))
        return result;
    // The port changes speed only after COMM's OKAY has been read, as that reply is still awaited
    // at the old speed.
    link.set_speed(speed);
    link.pause(after_speed_change);
    result.tracker = std::make_unique<polaris_tracker>(setup, link.status_line);
    return result;
}

// True when the unit is there and can be worked with. A fault report also gives true, with `fault`
// set, and leaves it to recover_from_fault to decide whether the start-up goes on.
bool startup_run::initialise(bool& fault)
{
    // Asked once more before the unit counts as absent when the host held the wait back: a
    // unit that has answered none of the reset's requests nor this one in a wait kept is absent.
    const std::uint64_t asked = program_clock_now();
    std::string reply = command("INIT ", three_seconds);
    if (reply.empty() && worth_asking_again(reply, asked, three_seconds))
        reply = command("INIT ", three_seconds);
    reply = initialisation_reply(reply);
    const std::string body = body_of(reply);
    // Silence is returned without a logged error: it only means that no Polaris was found on this
    // port.
    if (reply.empty())
        return false;
    if (is_fault_report(body)) {
        fault = true;
        return true;
    }
    // An empty body at this point means that something came but failed its CRC check, so it is
    // reported like an error.
    if (begins(body, "ERROR") || body.empty()) {
        polaris_error(reply, "INIT");
        return false;
    }
    return begins(body, "OKAY");
}

std::string startup_run::initialisation_reply(std::string reply)
{
    // A unit whose reset ended late puts its RESET, and its answer to the carriage return that
    // ended the reset, on the line before INIT's own reply; a unit still resetting when INIT
    // came never heard it, or heard only its tail and answered that with an error. Each such
    // reply is passed over for the next; when none follows once a RESET came, INIT is asked
    // once more, and when none follows an error otherwise, that error was INIT's.
    bool reset_seen = false;
    bool asked_again = false;
    // At most four replies are passed over, so a line that keeps talking cannot hold the start-up
    // for ever. With "RESET", an error and "OKAY" on the line, two passes lead to the OKAY.
    for (int passed = 0; passed < 4; ++passed) {
        const std::string body = body_of(reply);
        const bool reset = begins(body, "RESET");
        // The two fault reports begin with ERROR as well, but they are INIT's own result and must
        // not be passed over.
        if (!reset && !(begins(body, "ERROR") && !is_fault_report(body)))
            break;
        reset_seen = reset_seen || reset;
        // Uses next_reply and not an exchange, since an exchange drops the input already received
        // and INIT's real reply may be waiting there.
        std::string next = link.next_reply(three_seconds);
        if (next.empty() && reset_seen && !asked_again) {
            next = command("INIT ", three_seconds);
            asked_again = true;
        }
        if (next.empty())
            break;
        wxLogDebug("Polaris: INIT's reply comes after %s", wxString::FromUTF8(body));
        reply = next;
    }
    return reply;
}

// Finds out which commands the unit knows by sending them and looking at the error. Tracking has
// not started, so a unit that knows TX refuses it as invalid in the current mode (0C), while one
// that does not calls it an invalid command (01). Any other answer ends the start-up.
bool startup_run::detect_command_set()
{
    const std::string tx = command("TX ", three_seconds);
    const std::string body = body_of(tx);
    if (body == "ERROR01")
        setup.tx_mode = false;
    else if (body == "ERROR0C")
        setup.tx_mode = true;
    else {
        polaris_error(tx, "TX");
        return false;
    }
    // Only ERROR01 says that GET is unknown; another error to this request without a parameter
    // name still shows a unit that has the command.
    setup.alerts = body_of(command("GET ", three_seconds)) != "ERROR01";
    return true;
}

// Which speeds are allowed depends on setup.alerts. With it, index 2 (19200) and index 8 (not in
// the table) are refused; without it, everything from index 6 up is. So 921600, index 6, passes
// only on a unit with alerts.
bool startup_run::speed_accepted(int index)
{
    if (setup.alerts && (index == 8 || index == 2)) {
        wxLogWarning("The selected serial speed (%i bps) is not compatable with this Polaris system.\nPlease try "
                     "again with a speed in the range %i bps to %i bps,\nbut NOT a speed of 19200 bps.",
                     speed, 9600, 1228739);
        return false;
    }
    if (!setup.alerts && index >= 6) {
        wxLogWarning("The selected serial speed (%i bps) is not compatable with this Polaris system.\nPlease try "
                     "again with a speed in the range %i bps to %i bps.",
                     speed, 9600, 115200);
        return false;
    }
    return true;
}

// The alert bits as a number, or -1 when the reply lacks the key or its value is not decimal
// digits. Since -1 has every bit set, callers must check the sign before they test a bit.
long startup_run::alert_bits()
{
    const std::string body = body_of(command("GET Info.Status.New Alerts"));
    static const std::string key = "Info.Status.New Alerts=";
    const std::size_t at = body.find(key);
    if (at == std::string::npos)
        return -1;
    const std::string digits = body.substr(at + key.size());
    return polaris_decimal_field(digits, 0, digits.size());
}

// Goes on only after a non-fatal parameter fault. The fatal bits are tested first and win when
// several are set: 16777216 (0x1000000) alone leads to the restoring of defaults, while 16777217
// also has bit 0x1 and stops at the first test.
bool startup_run::recover_from_fault()
{
    if (!setup.alerts) {
        wxLogWarning("Polaris initialisation was not successful.\nPlease contact NDI for advice.");
        return false;
    }
    const long bits = alert_bits();
    if (bits >= 0 && (bits & 0x1)) {
        wxLogWarning("There has been a Polaris fatal parameter fault.\nPlease contact NDI for advice.");
        return false;
    }
    if (bits >= 0 && (bits & 0x2)) {
        wxLogWarning("There has been a Polaris sensor parameter fault.\nPlease contact NDI for advice.");
        return false;
    }
    if (bits >= 0 && (bits & 0x800000)) {
        wxLogWarning("The Polaris firmware is incompatible.\nPlease update the firmware.");
        return false;
    }
    if (bits < 0 || !(bits & 0x1000000)) {
        wxLogWarning("Polaris initialisation was not successful, but the Alert parameter was not understood.\nPlease "
                     "contact NDI for advice.");
        return false;
    }
    wxLogWarning("There has been a non-fatal Polaris parameter fault.\nRestoring all user parameters to default "
                 "settings and saving.\nWill then attempt to re-initialise the Polaris.");
    // Each command is sent only if the one before it was answered OKAY, so defaults that were not
    // restored are never saved. This INIT has to give a plain OKAY; a second fault report ends the
    // start-up.
    return command_okay("DFLT *", "DFLT") && command_okay("SAVE ", "SAVE") && command_okay("INIT ", "INIT");
}

// Marks the slots that the two tool choices need. Choice 0 is automatic and wants all three, 1 to
// 3 want one slot, and 4 to 9 want the two slots of a probe and reference pair. These pairs must
// stay in step with the table in assign_roles: 5 and 8 both want slots 0 and 2 and differ only in
// which is the probe.
void startup_run::choose_wanted_slots()
{
    auto want = [this](int tool, bool probe) {
        if (tool == 0)
            slots[0].wanted = slots[1].wanted = slots[2].wanted = true;
        else if (tool >= 1 && tool <= 3)
            slots[tool - 1].wanted = true;
        else if (probe && (tool == 4 || tool == 6))
            slots[0].wanted = slots[1].wanted = true;
        else if (probe && (tool == 5 || tool == 8))
            slots[0].wanted = slots[2].wanted = true;
        else if (probe && (tool == 7 || tool == 9))
            slots[1].wanted = slots[2].wanted = true;
    };
    want(probe_tool, true);
    // The pointer has no reference of its own, so choices above 3 mark nothing for it.
    want(pointer_tool, false);
}

// Tries the files in the order 1, 2, 3, A, B, C. A slot without a usable file is no failure: it
// stays empty for find_remaining_ports. Only an upload refused by the unit ends the start-up.
bool startup_run::upload_definitions()
{
    for (int i = 0; i < 6; ++i) {
        slot_state& slot = slots[i % 3];
        // upload() sets the slot's port, so once polaris1.rom has filled slot 0, polarisA.rom is
        // not looked at.
        if (!slot.wanted || slot.port >= 0)
            continue;
        const auto file = link.tool_file(letters[i]);
        if (!file)
            continue;
        if (file->size() > polaris_tool_memory) {
            wxLogWarning("The tool definition file polaris%c.rom is longer than the %u bytes the Polaris can hold.",
                         letters[i], static_cast<unsigned>(polaris_tool_memory));
            continue;
        }
        if (!upload(i, *file))
            return false;
    }
    return true;
}

bool startup_run::upload(int i, const std::vector<unsigned char>& file)
{
    slot_state& slot = slots[i % 3];
    // With port handles a handle must be requested before anything can be written to it. Ports 1
    // to 3 are named by their letter; for A to C the letter is sent only to units without alerts.
    if (setup.tx_mode) {
        char request[32];
        if (i < 3)
            std::snprintf(request, sizeof request, "PHRQ *********00%c**", letters[i]);
        else if (setup.alerts)
            std::snprintf(request, sizeof request, "PHRQ *********1****");
        else
            std::snprintf(request, sizeof request, "PHRQ *********10%c**", letters[i]);
        const std::string reply = command(request);
        const std::string body = body_of(reply);
        const long handle = polaris_hex_field(body, 0, 2);
        // A unit can know TX and still not PHRQ. The run then falls back to port letters for this
        // and all later commands, and goes on with the upload.
        if (body == "ERROR01")
            setup.tx_mode = false;
        else if (begins(body, "ERROR") || handle < 0) {
            polaris_error(reply, "PHRQ");
            return false;
        } else
            slot.handle = static_cast<int>(handle);
    }
    // Must come before the call of target(), which reads this port when the unit works with
    // letters.
    slot.port = i;
    for (const std::string& block : polaris_upload_commands(target(i % 3), file))
        if (!command_okay(block, "PVWR"))
            return false;
    return true;
}

// Fills the slots that got no uploaded definition with what the unit itself has. False only when a
// reply cannot be used; a slot left empty is judged by ports_complete.
bool startup_run::find_remaining_ports()
{
    // Without handles there is no list to ask for, so each wanted empty slot is tried by its own
    // letter 1 to 3, and an OKAY to PVCLR claims the port.
    if (!setup.tx_mode) {
        for (int s = 0; s < 3; ++s)
            if (slots[s].wanted && slots[s].port < 0 && is_okay(command(std::string("PVCLR ") + letters[s])))
                slots[s].port = s;
        return true;
    }
    const std::string reply = command("PHSR ");
    const std::string body = body_of(reply);
    // The count is two hex digits, and each entry after it is five characters beginning with the
    // handle. In "020100102001" the count is 2 and the handles 01 and 02 stand at offsets 2 and 7.
    // An error reply gives -1 here, as "ER" is not hex.
    const long count = polaris_hex_field(body, 0, 2);
    if (count < 0) {
        polaris_error(reply, "PHSR");
        return false;
    }
    for (long j = 0; j < count; ++j) {
        const long handle = polaris_hex_field(body, 2 + 5 * static_cast<std::size_t>(j), 2);
        // A list shorter than its count runs out of text here and gives -1, which ends the search
        // as an error.
        if (handle < 0) {
            polaris_error(reply, "PHSR");
            return false;
        }
        char request[32];
        std::snprintf(request, sizeof request, "PHINF %02lX0020", handle);
        const std::string info = command(request);
        const std::string info_body = body_of(info);
        const long port = polaris_hex_field(info_body, 10, 2);
        if (begins(info_body, "ERROR") || port < 0) {
            polaris_error(info, "PHINF");
            return false;
        }
        // A handle obtained for an upload is listed as well; without this test the same tool would
        // take a second slot.
        const bool held = std::any_of(std::begin(slots), std::end(slots),
                                      [handle](const slot_state& s) { return s.handle == handle; });
        if (port == 0 && !held) {
            for (int s = 0; s < 3; ++s)
                if (slots[s].port < 0) {
                    slots[s].port = s;
                    slots[s].handle = static_cast<int>(handle);
                    break;
                }
        } else if (port >= 1 && port <= 3 && slots[port - 1].wanted && slots[port - 1].port < 0) {
            slots[port - 1].port = static_cast<int>(port) - 1;
            slots[port - 1].handle = static_cast<int>(handle);
        }
    }
    return true;
}

// When either choice is automatic, one filled slot is enough, since the roles are then made from
// what is there. When both are fixed, every wanted slot must be filled.
bool startup_run::ports_complete() const
{
    if (probe_tool == 0 || pointer_tool == 0)
        return std::any_of(std::begin(slots), std::end(slots), [](const slot_state& s) { return s.port >= 0; });
    return std::all_of(std::begin(slots), std::end(slots), [](const slot_state& s) { return !s.wanted || s.port >= 0; });
}

// Turns slots into roles. Automatic takes the first filled slot for the probe and the next free
// filled one for the pointer: with slots 0 and 2 filled, the probe is 0 and the pointer 2, which
// counts as dedicated. A reference comes only from a pair: choice 6 is row 2, {1, 0}, so the probe
// is slot 1 and the reference slot 0.
void startup_run::assign_roles()
{
    int probe = -1, reference = -1, pointer = -1;
    static const int pairs[][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    if (probe_tool == 0) {
        for (int s = 0; s < 3 && probe < 0; ++s)
            if (slots[s].port >= 0)
                probe = s;
    } else if (probe_tool >= 1 && probe_tool <= 3)
        probe = probe_tool - 1;
    else if (probe_tool >= 4 && probe_tool <= 9) {
        probe = pairs[probe_tool - 4][0];
        reference = pairs[probe_tool - 4][1];
    }
    if (pointer_tool == 0) {
        for (int s = 0; s < 3 && pointer < 0; ++s)
            if (slots[s].port >= 0 && s != probe && s != reference)
                pointer = s;
        setup.dedicated_pointer = pointer == 2;
    } else if (pointer_tool >= 1 && pointer_tool <= 3) {
        pointer = pointer_tool - 1;
        setup.dedicated_pointer = pointer_tool == 3;
    }
    // A role without a slot gets -1 for port and handle, the mark by which enable_tools leaves it
    // out.
    auto take = [this](int slot, int& port, int& handle) {
        port = slot >= 0 ? slots[slot].port : -1;
        handle = slot >= 0 ? slots[slot].handle : -1;
    };
    take(probe, setup.probe_port, setup.probe_handle);
    take(reference, setup.reference_port, setup.reference_handle);
    take(pointer, setup.pointer_port, setup.pointer_handle);
}

// Goes through slots and not roles, so a tool that serves as both probe and pointer is enabled
// once. Port % 3 leads back to the slot: port index 4 (B) is slot 1.
bool startup_run::enable_tools()
{
    for (int s = 0; s < 3; ++s) {
        const bool reference = setup.reference_port >= 0 && setup.reference_port % 3 == s;
        const bool used = reference || (setup.probe_port >= 0 && setup.probe_port % 3 == s)
                          || (setup.pointer_port >= 0 && setup.pointer_port % 3 == s);
        if (used && !enable(s, reference))
            return false;
    }
    return true;
}

// Initialises and then enables one tool; PENA is not sent unless PINIT was accepted. The reference
// is enabled with "S", the others with "D". A warning counts as success in both steps, anything
// else but OKAY as failure.
bool startup_run::enable(int slot, bool reference)
{
    const char letter = letters[slots[slot].port];
    const std::string init = command("PINIT " + target(slot));
    if (!is_okay(init)
        && !accept_warning(init, wxString::Format("Polaris system issued a warning on initialising port %c.\nThis tool "
                                                  "can be used, but may have a burnt out marker.",
                                                  letter)
                                     .ToStdString())) {
        polaris_error(init, "PINIT");
        return false;
    }
    const std::string enable = command("PENA " + target(slot) + (reference ? "S" : "D"));
    const std::string body = body_of(enable);
    // Worked out for every reply but used only for a warning. Codes other than 02 and 03 get the
    // text that names both problems.
    const char* consequence = begins(body, "WARNING02")   ? "does not meet unique geometry requirements."
                              : begins(body, "WARNING03") ? "conflicts with another unique geometry tool."
                                                          : "does not meet unique geometry requirements\nand conflicts "
                                                            "with another unique geometry tool.";
    if (!is_okay(enable)
        && !accept_warning(enable, wxString::Format("Polaris system issued a warning on enabling port %c.\nThis tool "
                                                    "can be used, but %s",
                                                    letter, consequence)
                                       .ToStdString())) {
        polaris_error(enable, "PENA");
        return false;
    }
    return true;
}

// True for any warning whose CRC is right, whether or not the box was shown. The flag outlasts
// this run, so later warnings, also those of another attempt, are accepted without a box.
bool startup_run::accept_warning(const std::string& reply, const std::string& message)
{
    if (!begins(body_of(reply), "WARNING"))
        return false;
    if (!warning_box_shown) {
        warning_box_shown = true;
        link.warning_box(wxString::FromUTF8(message));
    }
    return true;
}

// Reads a seven-digit field as four whole digits and three decimals: "0123456" is 123.456. If
// either part is not digits the result is 0.0, which cannot be told from a real zero.
double field_number(const std::string& text, std::size_t at)
{
    const long whole = polaris_decimal_field(text, at, 4);
    const long fraction = polaris_decimal_field(text, at + 4, 3);
    return whole < 0 || fraction < 0 ? 0.0 : whole + fraction / 1000.0;
}

// Reads the unit's list of volumes and selects one of shape 0 or 4, the last such one before the
// scan ends. Without one, or without a usable list, no volume is requested and the start-up goes
// on.
bool startup_run::select_volume()
{
    const std::string body = body_of(command("SFLIST 03"));
    int selected = 0;
    std::size_t shape_at = 1;
    // A record needs its shape character, ten fields of seven and one more character, 72 in all.
    // The comparison with the body's size comes before the subtraction, which would otherwise wrap
    // round for an offset past the end.
    for (int number = 1; body.size() > 72 && shape_at < body.size() && body.size() - shape_at > 71; ++number) {
        const char shape = body[shape_at];
        // Fields count from 1: field 1 starts right after the shape character and field 10 ends at
        // offset 70.
        auto field = [&](int k) { return field_number(body, shape_at + 1 + 7 * static_cast<std::size_t>(k - 1)); };
        const bool take = shape == '0' || shape == '4' || shape == '5' || shape == '7';
        if (take) {
            setup.volume.shape = field(1);
            for (int p = 0; p < 9; ++p)
                setup.volume.parameters[p] =
                    shape == '4' || (shape == '0' && p >= 3) ? 0.0 : field(p + 2);
        }
        if (shape == '0' || shape == '4')
            selected = number;
        if (shape == '7')
            setup.volume.kind = 3;
        if (shape == '4' || shape == '5')
            break;
        // The character after the fields decides the record's length: 74 when it is '1', otherwise
        // 75. A wrong step here would misread every later record.
        shape_at += body[shape_at + 71] == '1' ? 74 : 75;
    }
    if (selected == 0)
        return true;
    char request[64];
    const char* name = setup.alerts ? "SET Param.Tracking.Selected Volume" : "VSEL";
    // Both formats take the name and the number, so one call serves either: "SET
    // Param.Tracking.Selected Volume=2" or "VSEL 2".
    std::snprintf(request, sizeof request, setup.alerts ? "%s=%i" : "%s %i", name, selected);
    if (!command_okay(request, name))
        return false;
    setup.volume.kind = 3;
    return true;
}

}  // namespace

// Logs a reply that was not accepted. It works on the raw text, so silence or a garbled reply is
// reported too, as a communication error.
void polaris_error(const std::string& reply, const char* command)
{
    wxString text = wxString::FromUTF8(reply.data(), reply.size());
    text.Replace("\n", " ");
    text = text.BeforeFirst('\r');
    if (!text.StartsWith("ERROR")) {
        wxLogError("Comm error: %s returned %s", command, text);
        return;
    }
    // Cuts the CRC off: "ERROR01" with four CRC digits is 11 characters and leaves 7. A text under
    // nine characters is kept whole, so the code itself is not cut.
    if (text.length() >= 9)
        text.RemoveLast(4);
    const long code = polaris_hex_field(text.ToStdString(), 5, 2);
    // 246 is 0xF6, the highest code in the table. An unreadable code is -1 and so falls out of
    // range.
    const wxString meaning =
        code >= 1 && code <= 246 ? wxString("(") + error_code_text(static_cast<int>(code)) + ")" : "(Error out of range)";
    wxLogError("Polaris error: %s returned %s%s", command, text, meaning);
}

// Splits a tool definition into PVWR commands of 64 bytes, each with its start address in hex. At
// least 12 blocks are made, and bytes past the file's end are sent as zero. A file of 1000 bytes
// gives 16 blocks; the last starts at 03C0 and ends with 24 zeros. The address has four digits
// only below 65536, so the caller must limit the file's size.
std::vector<std::string> polaris_upload_commands(const std::string& target, const std::vector<unsigned char>& file)
{
    const std::size_t blocks = std::max<std::size_t>(12, (file.size() + 63) / 64);
    std::vector<std::string> commands;
    for (std::size_t b = 0; b < blocks; ++b) {
        char head[24];
        std::snprintf(head, sizeof head, "PVWR %s%04X", target.c_str(), static_cast<unsigned>(b * 64));
        std::string text = head;
        for (std::size_t k = b * 64; k < b * 64 + 64; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", k < file.size() ? file[k] : 0u);
            text += hex;
        }
        commands.push_back(text);
    }
    return commands;
}

polaris_startup probe_for_polaris(const polaris_link& link, int kind, int speed, int probe_tool, int pointer_tool)
{
    return startup_run(link, speed, probe_tool, pointer_tool).run(kind);
}
