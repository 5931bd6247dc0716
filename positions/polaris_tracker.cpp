/*
 * Asks the unit for poses and turns each reply into samples with poses in centimetres and degrees.
 * A reply passes through the checks in a fixed order: line end, CRC, error report, parsing, port
 * and system status, and last the tools' visibility and volume. The result tells the caller how to
 * go on: 0 for decoded, 1 for an exchange without usable samples, -1 to stop asking. The status
 * code outlives a reply and influences how the next one is judged, while the code shown on the
 * status line is kept apart from it because the line may lag behind.
 */
#include "positions/polaris_tracker.h"

#include "positions/polaris_reply.h"
#include "positions/polaris_serial_link.h"
#include "positions/polaris_startup.h"
#include "positions/program_clock_now.h"
#include "positions/relative_pose.h"
#include "positions/serial.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Indexed by port number, so port 3 is reported as "A".
constexpr char port_letters[] = "123ABC";
constexpr int record_any_length = 99999;
// 10 s, at the same 10,000,000 ticks a second as the hold below.
constexpr std::uint64_t alert_reply_time = 100'000'000;
constexpr double degrees_per_radian = 57.29578;
// How long a garbled reply's text stays before the tool's state replaces it, as the layer
// holds its garbled notice.
constexpr std::uint64_t garbled_text_hold = 20'000'000;  // 2 s

// Starts with a blank line because it is appended straight to the end of a warning.
const char* const restart_advice =
    "\n\nRe-start Quorvane, or re-probe for the position sensor,\nthen re-start acquisition once the problem has been fixed.";

void resynchronise(serial_t& port)
{
    port.set_record_length(record_any_length, '\r');
}

void send_text(serial_t& port, const char* text)
{
    port.pwrite(text, static_cast<int>(std::strlen(text)));
}

// Text and colour are both written before the pending writes are made to happen, so that the two
// go out together.
void write_status_line(const wxString& text, int colour)
{
    res->alert_string->write_no_changeprocs(text);
    res->alert_colour->write_no_changeprocs(static_cast<alert_t>(colour));
    base_res_t::make_pending_writes_happen();
}

// The pose of a seen port: translation in centimetres, angles in degrees.
pose_t port_pose(const polaris_port_report& port)
{
    // The angles come from elements of the quaternion's rotation matrix: u is half the element
    // whose atan2 with x gives the azimuth a. Turning back by a makes the elevation's second
    // argument non-negative, which keeps elevation within -90 to 90 degrees. Both arguments of
    // each atan2 are quadratic in q, so its length cancels out. For q = (0.7071, 0, 0, 0.7071), u
    // is 0.5 and x is 0, giving a = 90 degrees with elevation and roll 0.
    const double q0 = port.q[0], qx = port.q[1], qy = port.q[2], qz = port.q[3];
    const double u = qx * qy + q0 * qz;
    const double x = q0 * q0 + qx * qx - qy * qy - qz * qz;
    const double a = std::atan2(2 * u, x);
    const double elevation = std::atan2(2 * (q0 * qy - qx * qz), 2 * u * std::sin(a) + x * std::cos(a));
    const double roll = std::atan2(2 * (q0 * qx - qy * qz) * std::cos(a) + 2 * (qx * qz + q0 * qy) * std::sin(a),
                                   (q0 * q0 - qx * qx + qy * qy - qz * qz) * std::cos(a)
                                       + 2 * (q0 * qz - qx * qy) * std::sin(a));
    return {static_cast<float>(port.t[0] / 10), static_cast<float>(port.t[1] / 10), static_cast<float>(port.t[2] / 10),
            static_cast<float>(a * degrees_per_radian), static_cast<float>(elevation * degrees_per_radian),
            static_cast<float>(roll * degrees_per_radian)};
}

// The warning of the first alert bit that has one, in the unit's order of importance; null
// when none does.
wxString alert_bit_warning(long bits)
{
    // The first matching row wins, so the order of the rows matters: bits 0x200004 give the
    // voltage warning and say nothing of the bump. A mask may gather several bits under one text.
    // The bump has no restart advice because its text carries its own instructions.
    static const struct {
        long mask;
        const char* text;
        bool restart;
    } alerts[] = {
        {0x4, "Polaris input voltage is outside operating range.\nThere may be a problem with the power supply.", true},
        {0x2000038, "There has been a Polaris hardware failure.", true},
        {0x1C0, "Polaris temperature is outside functional range.", true},
        {0x100000, "Polaris battery is low or not connected.", true},
        {0x200000,
         "Polaris seems to have been bumped.\nThis may invalidate the isocentre calibration.\n\nCheck the position of "
         "the Polaris and re-calibrate\nthe room isocentre before re-starting acquisition.",
         false},
        {0x400000, "There has been a Polaris cable fault.", true},
    };
    for (const auto& alert : alerts)
        if (bits & alert.mask)
            return wxString(alert.text) + (alert.restart ? restart_advice : "");
    return {};
}

}  // namespace

wxString polaris_status_text(int code, const wxString& gx_option, int& colour)
{
    // Row n is the text of code n in polaris_status, so a code added or moved there needs the same
    // change here.
    static const struct {
        const char* text;
        int colour;
    } texts[] = {
        {"Polaris system communication sync error", alert_error},
        {"Too much external infra red", alert_error},
        {"Polaris communication crc error", alert_error},
        {"Polaris system processing exception", alert_error},
        {"Quorvane can't interpret GX format ", alert_error},
        {"Polaris outside optimal temperature range", alert_warning},
        {"Polaris issued an alert", alert_error},
        {"Polaris port is not enabled", alert_error},
        {"Polaris tool cannot be seen by sensor", alert_error},
        {"Polaris tool out of volume", alert_warning},
        {"Polaris tool partially out of volume", alert_warning},
        {"Polaris tool OK", alert_none},
        {"There has been a Polaris communication timeout", alert_warning},
    };
    // Set before the range check, so the caller gets a defined colour even for a code without a
    // text.
    colour = alert_none;
    if (code < 0 || code >= static_cast<int>(std::size(texts)))
        return {};
    colour = texts[code].colour;
    wxString text = texts[code].text;
    // The row's text ends in a space for this, giving for example "Quorvane can't interpret GX
    // format 0001".
    if (code == polaris_unreadable_reply)
        text += gx_option;
    return text;
}

polaris_tracker::polaris_tracker(const polaris_setup& setup, status_line show)
    : setup_(setup), show_(show ? std::move(show) : status_line(write_status_line))
{
    // Ports 3 to 5 are the lettered ones; one role on any of them selects the wider GX option. The
    // same string later picks the option number given to the GX parser, so request and parsing
    // stay in step.
    const bool passive = setup_.probe_port > 2 || setup_.reference_port > 2 || setup_.pointer_port > 2;
    gx_option_ = passive ? "8001" : "0001";
}

tracker_tools polaris_tracker::tools() const
{
    return {setup_.probe_port, setup_.reference_port, setup_.pointer_port, setup_.dedicated_pointer};
}

// Records the code and the time even when the code has no text. Calling it again for the same code
// shows the text again and restarts the hold time.
void polaris_tracker::show_status()
{
    shown_ = status_;
    shown_at_ = program_clock_now();
    int colour = alert_none;
    const wxString text = polaris_status_text(status_, gx_option_, colour);
    if (!text.empty())
        show_(text, colour);
}

void polaris_tracker::report_status_to(status_line show)
{
    show_ = show ? std::move(show) : status_line(write_status_line);
}

// The code changes at once even when its text is held back, so later checks of the status see the
// new state and not what the user is reading.
void polaris_tracker::set_status(int code)
{
    if (code == status_)
        return;
    status_ = code;
    show_status_when_due();
}

// A garbled reply's text is held against the tool's state, as the garbled notice is held:
// one bad reply in a few would otherwise flip the line many times a second.
void polaris_tracker::show_status_when_due()
{
    // The shown code starts at -1, which matches no status. The initial "tool OK" is therefore
    // shown after the first reply, although setting it again changes nothing.
    if (status_ == shown_)
        return;
    const bool garbled_shown =
        shown_ == polaris_crc_error || shown_ == polaris_unreadable_reply || shown_ == polaris_reply_timeout;
    // Code 5 and codes 8 to 12 have to wait; others, such as a sync error or a disabled port,
    // replace a garbled text immediately. If a CRC error was shown at tick 0 and the tool is fine
    // at 5,000,000, the line keeps the CRC text until a reply is decoded at 20,000,000 or later.
    const bool tool_state = status_ == polaris_temperature || status_ >= polaris_tool_unseen;
    if (garbled_shown && tool_state && program_clock_now() - shown_at_ < garbled_text_hold)
        return;
    show_status();
}

void polaris_tracker::ask_for_position(serial_t& port)
{
    resynchronise(port);
    char request[16];
    if (setup_.tx_mode)
        std::snprintf(request, sizeof request, "TX 0801\r");
    else
        std::snprintf(request, sizeof request, "GX %s\r", gx_option_.utf8_str().data());
    send_text(port, request);
}

int polaris_tracker::decode(serial_t& port, unsigned length, tracker_samples& out)
{
    // The view points into the port's own buffer and must not be used once the port has been read
    // again. The alert query below does read the port, but it runs after parsing, and its path
    // returns -1 without touching this reply again.
    const std::string_view reply(reinterpret_cast<const char*>(port.buffer), length);
    const int result = decode_reply(reply, out, [&port] {
        resynchronise(port);
        send_text(port, "GET Info.Status.New Alerts\r");
        return read_polaris_reply(port, alert_reply_time);
    });
    // Applies to every result but 0, so also to a well-formed reply in which neither tool was
    // seen.
    if (result != 0)
        resynchronise(port);
    return result;
}

int polaris_tracker::decode_reply(std::string_view reply, tracker_samples& out, const alert_query& query_alerts)
{
    const int result = read_reply(reply, out, query_alerts);
    // A text held back while a garbled one was shown comes once its time is up.
    show_status_when_due();
    return result;
}

int polaris_tracker::read_reply(std::string_view reply, tracker_samples& out, const alert_query& query_alerts)
{
    // The listened flags are input from the caller. Both samples start as seen, and the checks
    // that follow only downgrade them.
    out.probe_wanted = setup_.probe_port >= 0 && out.probe_listened;
    out.pointer_wanted = setup_.pointer_port >= 0 && out.pointer_listened;
    out.probe.status = pos_seen;
    out.pointer.status = pos_seen;
    if (reply.empty() || reply.back() != '\r') {
        // Cut short, or its end came too late: the exchange is missing, the next one is asked
        // for, and the status line says so. A box would stop the user's work for a reply that
        // a busy machine handed over late.
        set_status(polaris_reply_timeout);
        out.probe.status = out.pointer.status = pos_not_seen;
        bad_replies_.garbled("cut short, or its end came too late");
        return 1;
    }
    // Maps each port to its handle for the TX parser, with -1 for ports that have no role. A probe
    // on port 0 with handle 1 and a reference on port 3 with handle 2 give {1, -1, -1, 2, -1, -1}.
    const int handles[6] = {-1, -1, -1, -1, -1, -1};
    int port_handles[6];
    std::copy(std::begin(handles), std::end(handles), port_handles);
    for (auto [port, handle] : {std::pair{setup_.probe_port, setup_.probe_handle},
                                {setup_.reference_port, setup_.reference_handle},
                                {setup_.pointer_port, setup_.pointer_handle}})
        if (port >= 0)
            port_handles[port] = handle;
    const auto body = polaris_checked_body(reply);
    if (!body) {
        // The bytes were spoilt on the line (an error report too): the unit's own words for it.
        set_status(polaris_crc_error);
        refuse(out, "its CRC does not match");
        return 1;
    }
    if (body->starts_with("ERROR"))
        return error_reply(reply, out);
    const std::optional<polaris_tracking_reply> parsed =
        setup_.tx_mode ? parse_polaris_tx(*body, port_handles)
                       : parse_polaris_gx(*body, static_cast<unsigned>(gx_option_ == "8001" ? 0x8001 : 0x0001));
    // A port in use that the reply leaves out altogether makes the reply unreadable. Ports
    // reported as missing, unoccupied or disabled pass here and are dealt with further on.
    const bool roles_present = parsed && [&] {
        for (int port : {setup_.probe_port, setup_.reference_port, setup_.pointer_port})
            if (port >= 0 && parsed->ports[port].kind == polaris_port_report::absent)
                return false;
        return true;
    }();
    if (!roles_present) {
        // The CRC matched, yet the reply is not one the unit sends: as garbled as a bad CRC.
        set_status(polaris_unreadable_reply);
        refuse(out, "not a reply the unit sends, or a pose outside its range");
        return 1;
    }
    // Ends a run of bad replies and of errors as soon as the reply parses, before its status bits
    // are looked at. The next error report is then logged in full again.
    bad_replies_.good_reply();
    error_said_ = false;
    for (int port : {setup_.probe_port, setup_.reference_port, setup_.pointer_port})
        if (port >= 0 && parsed->ports[port].kind == polaris_port_report::disabled) {
            set_status(polaris_port_disabled);
            wxLogWarning("One of the polaris ports is disabled.%s", restart_advice);
            return -1;
        }
    // For GX the high part is passed as 0, so alerts and the temperature warning are acted on only
    // in TX mode.
    if (const int result = check_system(parsed->system_low, setup_.tx_mode ? parsed->system_high : 0, out, query_alerts);
        result != 0)
        return result;

    return take_poses(*parsed, out);
}

// A request spoilt on the line is refused by the unit: tracking goes on with the next one. The
// first error of a run is logged as the unit said it; the rest of the run at debug level.
int polaris_tracker::error_reply(std::string_view reply, tracker_samples& out)
{
    const char* command = setup_.tx_mode ? "TX" : "GX";
    // The exchange returns the old flag while setting it, so only the first error of a run takes
    // this branch.
    if (!std::exchange(error_said_, true))
        polaris_error(std::string(reply), command);
    else
        wxLogDebug("The Polaris refused the %s request again: %s", command, std::string(reply.substr(0, 7)));
    show_status();
    out.probe.status = out.pointer.status = pos_not_seen;
    return 1;
}

void polaris_tracker::refuse(tracker_samples& out, const char* why)
{
    out.garbled = true;
    out.probe.status = out.pointer.status = pos_not_seen;
    bad_replies_.garbled(why);
}

int polaris_tracker::check_system(int low, int high, tracker_samples& out, const alert_query& query_alerts)
{
    if (low & 0x01) {
        set_status(polaris_sync_error);
        wxLogWarning("There has been a Polaris communication sync error.%s", restart_advice);
        return -1;
    }
    // Bit 0x01 has already returned, leaving 0x02, 0x04 and 0x08. Infrared outranks the processing
    // exception, and 0x04 alone is the CRC error: 0x0A shows as infrared. The exchange is lost but
    // polling goes on.
    if (low & 0x0F) {
        set_status((low & 0x02) ? polaris_infrared : (low & 0x08) ? polaris_processing_exception : polaris_crc_error);
        out.probe.status = out.pointer.status = pos_not_seen;
        return 1;
    }
    if (setup_.alerts && (high & 0x01))
        return read_alerts(query_alerts);
    // Returns 0 all the same, so the poses are still taken, marked as out of volume.
    if (setup_.alerts && (high & 0x02)) {
        set_status(polaris_temperature);
        out.probe.status = out.pointer.status = pos_out_of_volume;
    }
    return 0;
}

// Ends in -1 whatever the query brings, even no readable reply or bits that have no warning of
// their own.
int polaris_tracker::read_alerts(const alert_query& query_alerts)
{
    const std::string reply = query_alerts ? query_alerts() : std::string();
    static const std::string key = "Info.Status.New Alerts=";
    const std::size_t at = reply.find(key);
    // The number runs up to the CRC and CR.
    long bits = -1;
    // The 5 is four CRC characters and the CR. The size check keeps the unsigned subtraction below
    // from wrapping round. With the 23-character key at the start, a one-digit answer makes 29
    // characters, and 29 - 23 - 5 leaves 1 digit.
    if (at != std::string::npos && reply.size() >= at + key.size() + 5) {
        const std::string_view digits(reply.data() + at + key.size(), reply.size() - at - key.size() - 5);
        bits = polaris_decimal_field(digits, 0, digits.size());
    }
    if (bits < 0)
        wxLogWarning("The Polaris alert query got no readable reply.");
    else if (const wxString warning = alert_bit_warning(bits); !warning.empty())
        wxLogWarning("%s", warning);
    set_status(polaris_alert);
    return -1;
}

int polaris_tracker::take_poses(const polaris_tracking_reply& reply, tracker_samples& out)
{
    // The probe's frame number is preferred, and the pointer's is used only when the probe gives
    // none.
    for (int port : {setup_.probe_port, setup_.pointer_port})
        if (port >= 0 && reply.ports[port].frame >= 0) {
            out.frame = reply.ports[port].frame;
            break;
        }
    // A role without a port does not count as missing, so a probe used without a reference is not
    // lost on its account.
    auto missing = [&reply](int port) {
        if (port < 0)
            return false;
        const auto kind = reply.ports[port].kind;
        return kind == polaris_port_report::missing || kind == polaris_port_report::unoccupied;
    };
    // The probe's pose is given relative to the reference, so losing the reference loses the probe
    // as well.
    if (setup_.probe_port < 0 || missing(setup_.probe_port) || missing(setup_.reference_port))
        out.probe.status = pos_not_seen;
    if (setup_.pointer_port < 0 || missing(setup_.pointer_port))
        out.pointer.status = pos_not_seen;
    if (out.probe.status == pos_not_seen
        && (status_ == polaris_temperature || status_ >= polaris_tool_out))
        set_status(polaris_tool_unseen);
    if (out.probe.status == pos_not_seen && out.pointer.status == pos_not_seen)
        return 1;
    for (int port : {setup_.probe_port, setup_.reference_port, setup_.pointer_port}) {
        if (port < 0 || reply.ports[port].kind == polaris_port_report::unoccupied)
            continue;
        const int bits = reply.ports[port].status;
        // Bits 0x01, 0x10 and 0x20 must all be set: 0x71 passes, while 0x21 stops tracking.
        if ((bits & 0x31) != 0x31) {
            wxLogError("Polaris port %c not enabled correctly - port status is %x.\n", port_letters[port], bits);
            return -1;
        }
    }
    auto bits_of = [&reply](int port) { return port < 0 ? 0 : reply.ports[port].status; };
    // 0x40 takes precedence over 0x80. A sample already out of volume because of the temperature
    // is not raised to partly out.
    auto volume_status = [](pos_stat_t& record, int bits) {
        if (record.status == pos_not_seen)
            return;
        if (bits & 0x40)
            record.status = pos_out_of_volume;
        else if (record.status != pos_out_of_volume && (bits & 0x80))
            record.status = pos_partly_out;
    };
    // The bits are combined, so a reference out of volume marks the probe too: 0x31 | 0x71
    // contains 0x40.
    volume_status(out.probe, bits_of(setup_.probe_port) | bits_of(setup_.reference_port));
    volume_status(out.pointer, bits_of(setup_.pointer_port));
    // The status line follows the probe alone here. A temperature warning survives a probe that is
    // out of volume, since that state may come from the warning itself.
    if (out.probe.status == pos_partly_out)
        set_status(polaris_tool_partly_out);
    else if (out.probe.status == pos_seen)
        set_status(polaris_tool_ok);
    else if (out.probe.status == pos_out_of_volume && status_ != polaris_temperature && status_ != polaris_tool_out)
        set_status(polaris_tool_out);
    // Samples out of volume or partly out get a pose too; only unseen ones go without.
    if (out.probe.status != pos_not_seen) {
        const pose_t probe = port_pose(reply.ports[setup_.probe_port]);
        const pose_t pose = setup_.reference_port < 0
                                ? probe
                                : relative_pose(probe, port_pose(reply.ports[setup_.reference_port]));
        out.probe.pose = make_pose_handle(std::make_unique<pose_t>(pose));
    }
    // Unlike the probe's, the pointer's pose is never made relative to the reference.
    if (out.pointer.status != pos_not_seen)
        out.pointer.pose = make_pose_handle(std::make_unique<pose_t>(port_pose(reply.ports[setup_.pointer_port])));
    return 0;
}
