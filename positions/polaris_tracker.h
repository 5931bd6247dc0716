#pragma once
// The Polaris optical tracker while tracking: its request, the decoding of its "TX" and "GX"
// replies with the system and port status checks and alerts, and its status on the status
// line.
#include "positions/bad_reply_log.h"
#include "positions/serial_tracker.h"

#include <functional>
#include <memory>
#include <string>
#include <wx/string.h>

// What start-up leaves for tracking: the command set, whether the unit takes "GET"
// queries, the ports (0 to 5 into "123ABC", -1 none) and their handles, and the volume.
struct polaris_setup {
    bool tx_mode = true;
    bool alerts = false;
    int probe_port = -1, reference_port = -1, pointer_port = -1;
    int probe_handle = -1, reference_handle = -1, pointer_handle = -1;
    bool dedicated_pointer = false;
    sensor_volume_t volume;
};

// Polaris status codes shown on the status line.
enum polaris_status : int {
    polaris_sync_error = 0,
    polaris_infrared = 1,
    polaris_crc_error = 2,
    polaris_processing_exception = 3,
    polaris_unreadable_reply = 4,
    polaris_temperature = 5,
    polaris_alert = 6,
    polaris_port_disabled = 7,
    polaris_tool_unseen = 8,
    polaris_tool_out = 9,
    polaris_tool_partly_out = 10,
    polaris_tool_ok = 11,
    // A reply cut short, or handed over in pieces too far apart: the request is sent again.
    polaris_reply_timeout = 12,
};

// The status line's text and colour (alert_t) of a status code; an empty text for codes
// that show nothing. `gx_option` completes the text of an unreadable reply.
wxString polaris_status_text(int code, const wxString& gx_option, int& colour);

class polaris_tracker final : public serial_tracker {
public:
    // Shows a text on the status line with its colour.
    using status_line = std::function<void(const wxString& text, int colour)>;
    // Sends the alert query and returns its reply (empty when none came).
    using alert_query = std::function<std::string()>;

    explicit polaris_tracker(const polaris_setup& setup, status_line show = {});

    sensor_t kind() const override { return sensor_polaris; }
    sensor_volume_t volume() const override { return setup_.volume; }
    tracker_tools tools() const override;
    // A Polaris counts 60 frames a second, a Vicra 20.
    std::vector<double> frame_rates() const override { return {60.0, 20.0}; }

    void ask_for_position(serial_t& port) override;
    int decode(serial_t& port, unsigned length, tracker_samples& out) override;

    // Decodes one whole reply (with its CRC and CR): 0 decoded, 1 unusable, -1 stop asking.
    int decode_reply(std::string_view reply, tracker_samples& out, const alert_query& query_alerts);

    int status() const { return status_; }
    const polaris_setup& setup() const { return setup_; }
    const wxString& gx_option() const { return gx_option_; }
    // Shows the current status code (polling starts).
    void show_status();
    // Status texts go to `show` from now on; an empty one puts them on the status line directly.
    void report_status_to(status_line show);


private:
    int read_reply(std::string_view reply, tracker_samples& out, const alert_query& query_alerts);
    void set_status(int code);
    void show_status_when_due();
    // A reply that is not what the unit sends: its samples go out as not seen.
    void refuse(tracker_samples& out, const char* why);
    int read_alerts(const alert_query& query_alerts);
    int check_system(int low, int high, tracker_samples& out, const alert_query& query_alerts);
    int take_poses(const struct polaris_tracking_reply& reply, tracker_samples& out);
    // An error the unit reported: said once a run, and the request is sent again.
    int error_reply(std::string_view reply, tracker_samples& out);

    polaris_setup setup_;
    status_line show_;
    int status_ = polaris_tool_ok;
    // The code on the status line and when it was put there (program clock).
    int shown_ = -1;
    std::uint64_t shown_at_ = 0;
    wxString gx_option_ = "0001";
    bad_reply_log bad_replies_;
    bool error_said_ = false;
};
