/*
 * Takes a snapshot on a Polaris, or reads the current frames of Optitrack cameras, and lays the
 * samples out as tiles in one picture. On the Polaris the snapshot comes first, since its reply
 * holds the shutter times under which the thresholds are read; the sensor size then sets the
 * thinning steps, and rows are requested one by one and coloured by those thresholds. Optitrack
 * frames pass whole through one reused buffer and are halved in size. A failed preparation gives
 * an empty picture, while cancelling keeps what has arrived on the grey background.
 */
#include "positions/camera_pictures.h"

#include "platform/motive_api.h"
#include "positions/polaris_reply.h"
#include "positions/polaris_startup.h"
#include "positions/sensor_report_ui.h"

#include <cstdio>
#include <new>

namespace {

constexpr std::uint8_t polaris_separator = 224;
constexpr std::uint8_t optitrack_background = 200;
constexpr int polaris_frames = 3;
constexpr int max_columns = 500;  // a row must fit the port's 512-byte buffer
constexpr int max_rows = 250;
// Sizes no camera has: a reply claiming one is not believed.
constexpr int max_sensor_side = 16384;
constexpr int max_cameras = 64;

std::string formatted(const char* format, long value)
{
    char text[80];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A "SET <name>=<value>" command; false (reported) on an error reply.
bool set_parameter(const polaris_query_link& link, const char* name, long value)
{
    // The name becomes part of the printf format, so it must hold no percent sign, and the
    // finished command must fit the 80-byte text or it is cut short.
    return polaris_query(link, formatted((std::string(name) + "=%li\r").c_str(), value), name).has_value();
}

// A "GET <key>" command's value; nothing (reported) when the reply is an error or unreadable.
std::optional<long> get_parameter(const polaris_query_link& link, const std::string& key)
{
    const std::string name = "GET " + key;
    const auto body = polaris_query(link, name + "\r", name.c_str());
    if (!body)
        return std::nullopt;
    const auto value = polaris_parameter(*body, key);
    if (!value)
        polaris_error(*body, name.c_str());
    return value;
}

// The arrays are indexed by frame number; width and height are the full sensor size, before
// thinning. After a failed take_snapshot it may be half filled.
struct snapshot {
    long shutter[polaris_frames] = {};
    long trigger[polaris_frames] = {};
    long background[polaris_frames] = {};
    int width = 0, height = 0;
};

// The snapshot and its thresholds and sensor size; false when the picture cannot be made.
bool take_snapshot(const polaris_query_link& link, snapshot& shot)
{
    for (const char* command : {"SET Cmd.VSnap.Illuminated Frame", "SET Cmd.VSnap.Background Frame"})
        if (!polaris_query(link, std::string(command) + "=1\r", command))
            return false;
    if (!polaris_query(link, "DSTOP \r", "DSTOP") || !polaris_query(link, "DSTART \r", "DSTART"))
        return false;
    const auto reply = polaris_query(link, "VSNAP \r", "VSNAP");
    if (!reply)
        return false;
    // A missing field must not pass as a count: a negative value fails both tests here. More than
    // three frames are accepted, but only the first three are used.
    const long frames = polaris_hex_field(*reply, 8, 2);
    const long sensors = polaris_hex_field(*reply, 10, 2);
    if (frames < polaris_frames || sensors != 2)
        return false;
    // The shutter fields lie ten characters apart, so frames 0, 1 and 2 are read at 18, 28 and 38.
    for (int f = 0; f < polaris_frames; ++f)
        if ((shot.shutter[f] = polaris_hex_field(*reply, 18 + 10 * static_cast<std::size_t>(f), 4)) < 0)
            return false;
    for (int f = 0; f < polaris_frames; ++f) {
        // The thresholds are read back after this frame's shutter time is set, so the order within
        // the loop ties each pair of thresholds to its frame.
        if (!set_parameter(link, "SET Cmd.VGet.Threshold.Shutter Time", shot.shutter[f]))
            return false;
        const auto trigger = get_parameter(link, "Cmd.VGet.Threshold.Trigger");
        // Once the trigger query has failed, the background is not asked for, and the one test
        // below covers both.
        const auto background = trigger ? get_parameter(link, "Cmd.VGet.Threshold.Background") : std::nullopt;
        if (!background)
            return false;
        shot.trigger[f] = *trigger;
        shot.background[f] = *background;
    }
    const auto width = get_parameter(link, "Cmd.VGet.Sensor.Width");
    const auto height = width ? get_parameter(link, "Cmd.VGet.Sensor.Height") : std::nullopt;
    if (!height || *width < 1 || *width > max_sensor_side || *height < 1 || *height > max_sensor_side)
        return false;
    shot.width = static_cast<int>(*width);
    shot.height = static_cast<int>(*height);
    return true;
}

// Red marks samples above the trigger, green those above the background only, grey the rest. With
// trigger 100 and background 50, a sample of 120 turns red, 80 green and 50 stays grey, as both
// comparisons are strict.
void colour_sample(tracker_picture& picture, int x, int y, std::uint8_t v, long trigger, long background)
{
    if (v > trigger)
        picture.set(x, y, v, 0, 0);
    else if (v > background)
        picture.set(x, y, 0, v, 0);
    else
        picture.set(x, y, v, v, v);
}

// Fetches every row of the three frames and both sensors; false on an error reply.
bool fetch_polaris_rows(const polaris_query_link& link, sensor_report_ui& ui, const snapshot& shot, int sy,
                        tracker_picture& picture)
{
    // Undoes the size formulas of polaris_camera_images, 2 * c + 1 and 3 * r + 2, so the two
    // places must change together.
    const int c = (picture.width - 1) / 2;
    const int r = (picture.height - 2) / 3;
    const wxString message = "Currently retrieving images from Polaris";
    bool cancelled = false;
    for (int f = 0; f < polaris_frames; ++f)
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < r; ++k) {
                // The update stands left of the || so that it still runs after a cancel; the
                // remaining passes then only advance the progress and send nothing.
                cancelled = !ui.progress_update((s + 2 * f) * r + k, message) || cancelled;
                if (cancelled)
                    continue;
                char command[32];
                // The row is given in full-sensor lines. It stays below the sensor height, at most
                // 16384, and so fits four hex digits.
                std::snprintf(command, sizeof command, "VGET %04x%02x%02x\r", k * sy, s, f);
                const std::string row = link.record(command, static_cast<unsigned>(c + 8), polaris_query_time);
                if (!row.empty() && row.front() == 'E') {
                    polaris_error(row, "VGET");
                    return false;
                }
                // Six bytes precede the samples. A row that is too short, or whose own count
                // differs from the one expected, is skipped and leaves its line grey instead of
                // failing the picture.
                if (row.size() < static_cast<std::size_t>(c) + 6)
                    continue;
                const unsigned count = static_cast<std::uint8_t>(row[2]) | static_cast<std::uint8_t>(row[3]) << 8;
                if (count != static_cast<unsigned>(c))
                    continue;
                for (int x = 0; x < c; ++x)
                    colour_sample(picture, s * (c + 1) + x, f * (r + 1) + k, static_cast<std::uint8_t>(row[6 + x]),
                                  shot.trigger[f], shot.background[f]);
            }
    return true;
}

}  // namespace

// Works on the rounded-down quotient, which is also how callers get their sample count. For 1280
// samples and a limit of 500 the quotients are 1280, 640 and 426, so the step is 3. The limit must
// not be negative, or the loop would never end.
int decimation_step(int size, int limit)
{
    int step = 1;
    while (size / step > limit)
        ++step;
    return step;
}

tracker_picture polaris_camera_images(const polaris_query_link& link, sensor_report_ui& ui)
{
    snapshot shot;
    if (!take_snapshot(link, shot))
        return {};
    const int sx = decimation_step(shot.width, max_columns);
    const int sy = decimation_step(shot.height, max_rows);
    const int c = shot.width / sx;
    const int r = shot.height / sy;
    // These settings shape the rows that VGET returns, so they must precede the first fetch. End X
    // is the position of the last sample, not the sensor edge: 426 samples at step 3 end at 1275.
    for (const auto& [name, value] : {std::pair{"SET Cmd.VGet.Start X", 0}, {"SET Cmd.VGet.End X", sx * (c - 1)},
                                      {"SET Cmd.VGet.Stride", sx}, {"SET Cmd.VGet.Color Depth", 8},
                                      {"SET Cmd.VGet.Sample Option", 2}})
        if (!set_parameter(link, name, value))
            return {};
    // Separator grey everywhere first: rows that are not fetched show grey, never old memory.
    tracker_picture picture = tracker_picture::filled(2 * c + 1, 3 * r + 2, polaris_separator);
    if (picture.empty())
        return {};
    ui.progress_start("Polaris sensor report", "Currently retrieving images from Polaris", 6 * r);
    const bool fetched = fetch_polaris_rows(link, ui, shot, sy, picture);
    ui.progress_end();
    // An error reply discards even the rows already drawn; a cancelled fetch counts as fetched and
    // returns the partial picture.
    return fetched ? picture : tracker_picture{};
}

tracker_picture optitrack_camera_images(motive_api& api, sensor_report_ui& ui)
{
    api.TT_Update();
    const int n = api.TT_CameraCount();
    if (n <= 0 || n > max_cameras)
        return {};
    int w = 0, h = 0;
    // Camera 0 gives the size used for the buffer and the tiles of all cameras.
    api.TT_CameraPixelResolution(0, w, h);
    if (w < 2 || h < 2 || w > max_sensor_side || h > max_sensor_side)
        return {};
    const int tw = w / 2, th = h / 2;
    const int columns = n <= 3 ? n : 3;
    // Up to three tiles go side by side: five cameras make three columns and two rows. The picture
    // size below counts one gap after each tile and takes off the last.
    const int rows = (n - 1) / 3 + 1;
    tracker_picture picture =
        tracker_picture::filled(columns * (tw + 1) - 1, rows * (th + 1) - 1, optitrack_background);
    std::vector<std::uint8_t> frame;
    try {
        // Allocated before the progress window opens, so that running out of memory can return
        // without having to close it.
        frame.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (picture.empty())
        return {};
    ui.progress_start("Optitrack camera frames", "Currently retrieving images from Optitrack cameras", n);
    bool cancelled = false;
    for (int e = 0; e < n; ++e) {
        cancelled = !ui.progress_update(e, wxString::Format("Currently retrieving image %i from Optitrack Camera", e + 1))
                    || cancelled;
        // A camera that gives no frame leaves its tile in the background grey, and the others keep
        // their places.
        if (cancelled || !api.TT_CameraFrameBuffer(e, w, h, w, 8, frame.data()))
            continue;
        const int left = (e % 3) * (tw + 1), top = (e / 3) * (th + 1);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) {
                // Top left of a two by two block. Since tw and th are rounded down, the block
                // stays inside the frame even when a side is odd; the last column or row is then
                // left out.
                const std::size_t at = static_cast<std::size_t>(2 * y) * w + 2 * x;
                // The bytes are summed as int, so four of them cannot overflow: 10, 11, 12 and 14
                // add up to 47 and give 11.
                const auto g = static_cast<std::uint8_t>((frame[at] + frame[at + 1] + frame[at + w] + frame[at + w + 1]) / 4);
                picture.set(left + x, top + y, g, g, g);
            }
    }
    ui.progress_end();
    return picture;
}
