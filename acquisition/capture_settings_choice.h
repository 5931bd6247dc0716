#pragma once
// The choices the frame grabber makes among what a capture device offers: pixel format and
// frame size, analogue TV format, crossbar route and input port. Pure functions of the
// offers, so they can be checked against tables of devices.
#include "acquisition/image_source_types.h"
#include "platform/capture_device.h"

#include <cstddef>
#include <vector>

// Rank of a pixel format in the preference order (higher is better; 0 for formats the
// converters cannot read). Without Doppler: I420, YUY2, YUYV, UYVY, RGB24. With Doppler,
// whose flow colours need packed chroma: YUY2, YUYV, UYVY, RGB24, I420.
int capture_format_rank(int format, bool doppler);

// The capability indices accepted one after the other while walking the list in order; the
// last one is the format in use. A capability is accepted when its frame is at least as large
// as the best so far and its format ranks at least as high.
std::vector<int> accepted_capabilities(const std::vector<capture_capability>& capabilities, bool doppler);

// Bytes per sample the device is asked for: rows rounded up to four pixels.
std::size_t capture_sample_size(const capture_capability& capability);

// The analogue TV format for a standard among those offered, or 0 when none fits:
// PAL prefers PAL_I, then PAL_B; NTSC needs NTSC_M.
long choose_tv_format(video_standard_t standard, long available);

// Output pin (the first of type video decoder) and input pin (the first of the connector type)
// of a crossbar route; -1 for a pin that is missing.
struct crossbar_route {
    int output = -1;
    int input = -1;
};
crossbar_route choose_crossbar_route(const std::vector<int>& output_types,
                                                    const std::vector<int>& input_types, int connector);

// Input port bits (RES_VID_PORT, RES_VID_PORTS_AVAILABLE).
inline constexpr int port_composite = 2;
inline constexpr int port_svideo = 4;
// The crossbar connector of a port: S-Video for port 4, composite otherwise.
int connector_for_port(int port);
// The port to fall back to when the chosen one is missing: composite when present, else
// S-Video, else 0 (no usable port).
int fallback_port(int ports);
