/*
 * Picks settings from what a capture device reports, by rank tables, bit tests and first-match
 * scans that keep no state between calls. accepted_capabilities ranks each offer with
 * capture_format_rank, and capture_sample_size turns an offer into a byte count. The analogue,
 * crossbar and port choices report a missing match as 0 or -1, which the caller has to check.
 */
#include "acquisition/capture_settings_choice.h"

#include <array>

int capture_format_rank(int format, bool doppler)
{
    // Indexed by format code: YUY2, YUYV, UYVY, I420, RGB24.
    static constexpr std::array<int, 5> grey_rank{4, 3, 2, 5, 1};
    static constexpr std::array<int, 5> doppler_rank{5, 4, 3, 1, 2};
    // Also keeps the index inside both tables, which have the same length. The 0 makes
    // accepted_capabilities skip the format.
    if (format < 0 || format >= static_cast<int>(grey_rank.size()))
        return 0;
    return doppler ? doppler_rank[format] : grey_rank[format];
}

std::vector<int> accepted_capabilities(const std::vector<capture_capability>& capabilities, bool doppler)
{
    std::vector<int> accepted;
    long best_area = 0;
    int best_rank = 0;
    for (int i = 0; i < static_cast<int>(capabilities.size()); ++i) {
        const capture_capability& c = capabilities[i];
        const int rank = capture_format_rank(c.format, doppler);
        if (!c.video_info || rank == 0)
            continue;
        const long area = static_cast<long>(c.width) * c.height;
        // Neither area nor rank may drop: after 640 x 480 YUY2 (rank 4), a 720 x 576 RGB24 offer
        // (rank 1) is skipped. Equal values pass, so the later of two equal offers wins.
        if (area < best_area || rank < best_rank)
            continue;
        best_area = area;
        best_rank = rank;
        accepted.push_back(i);
    }
    return accepted;
}

std::size_t capture_sample_size(const capture_capability& capability)
{
    // Width 638 gives 641 & ~3 = 640; a multiple of four stays as it is.
    const std::size_t rounded = static_cast<std::size_t>((capability.width + 3) & ~3) * capability.height;
    switch (capability.format) {
    case capture_format_rgb24:
        return rounded * 3;
    case capture_format_i420:
        // Full-size luma plus two chroma planes of a quarter each.
        return rounded + rounded / 2;
    default:
        return rounded * 2;
    }
}

long choose_tv_format(video_standard_t standard, long available)
{
    switch (standard) {
    case video_standard_pal:
    case video_standard_pal_4_3:
        if (available & tv_format_pal_i)
            return tv_format_pal_i;
        if (available & tv_format_pal_b)
            return tv_format_pal_b;
        return 0;
    case video_standard_ntsc:
    case video_standard_ntsc_4_3:
        return (available & tv_format_ntsc_m) != 0 ? long{tv_format_ntsc_m} : 0L;
    default:
        return 0;
    }
}

crossbar_route choose_crossbar_route(const std::vector<int>& output_types,
                                                    const std::vector<int>& input_types, int connector)
{
    crossbar_route route;
    // The -1 default doubles as the loop condition, so the scan ends at the first match.
    for (int i = 0; i < static_cast<int>(output_types.size()) && route.output < 0; ++i)
        if (output_types[i] == connector_video_decoder)
            route.output = i;
    for (int i = 0; i < static_cast<int>(input_types.size()) && route.input < 0; ++i)
        if (input_types[i] == connector)
            route.input = i;
    return route;
}

int connector_for_port(int port) { return port == port_svideo ? connector_svideo : connector_composite; }

int fallback_port(int ports)
{
    if (ports & port_composite)
        return port_composite;
    if (ports & port_svideo)
        return port_svideo;
    return 0;
}
