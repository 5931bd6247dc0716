/*
 * Turns a loaded probe definition back into the text of a probe file, and writes such text beside
 * a data file. The text is built in one stream: general keys first, then the first rate block with
 * its filter taps, each tap taken back through the reader's 0.9 scaling. Building and writing are
 * separate, so the text can be had without touching the disk.
 */
#include "tools/probe_file_text.h"

#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cmath>
#include <numbers>
#include <sstream>

namespace {

// The reader keeps int(float(tap) * 0.9f) of a file's tap: the file value that gives `loaded`.
int file_tap(int loaded)
{
    const long nearest = std::lround(loaded / 0.9);
    // Truncation can make the rounded quotient miss, so its neighbours are tried too. For 100 the
    // quotient 111.1 gives 111, which loads as 99; the next candidate, 112, gives 100.8 and loads
    // as 100.
    for (long offset : {0L, 1L, -1L, 2L, -2L}) {
        const long candidate = nearest + offset;
        if (static_cast<int>(static_cast<float>(candidate) * 0.9f) == loaded)
            return static_cast<int>(candidate);
    }
    return static_cast<int>(nearest);
}

void write_taps(std::ostringstream& text, const probe_rate_block& block)
{
    text << "PROBE_EXT_FILTER_LENGTH " << block.filter_length << "\nPROBE_EXT_FILTER_HALF " << block.filter_half
         << "\n";
    for (std::size_t f = 0; f < block.filter_pairs.size(); ++f)
        for (const auto& [key, taps] : {std::pair{"REAL", &block.filter_pairs[f].real},
                                        std::pair{"IMAG", &block.filter_pairs[f].imaginary}}) {
            text << "PROBE_EXT_" << key << "_FILTER " << f;
            for (int tap : *taps)
                text << " " << file_tap(tap);
            text << "\n";
        }
}

}  // namespace

std::string probe_file_text(const probe_definition& probe, const std::string& heading)
{
    std::ostringstream text;
    // The stream's default of 6 digits would round finer values; 10 still hides the rounding error
    // left by turning radians back into degrees.
    text.precision(10);
    text << "# " << heading << "\n";
    text << "PROBE_NAME " << probe.name.ToStdString() << "\n";
    text << "PROBE_RADIUS " << probe.radius << "\nPROBE_VECTORS " << probe.vectors << "\n";
    text << "PROBE_SEGMENTS " << probe.segments << "\n";
    if (probe.has_steering_angles()) {
        text << "PROBE_ANGLES";
        for (double angle : probe.steering_angles)
            text << " " << angle * 180 / std::numbers::pi;
        text << "\n";
    }
    text << "PROBE_VECTOR_SCALE " << probe.vector_scale << "\n";
    text << "PROBE_CENTRE_FREQ " << probe.centre_freq << "\nPROBE_BANDWIDTH " << probe.bandwidth << "\n";
    if (probe.filters > 0) {
        text << "PROBE_FILTERS " << probe.filters;
        for (const wxString& name : probe.filter_names)
            text << " " << name.ToStdString();
        text << "\nPROBE_COMPOUNDING_FILTER " << probe.compounding_filter << "\n";
    }
    if (probe.rate_blocks.empty())
        return text.str();
    const probe_rate_block& block = probe.rate_blocks.front();
    text << "PROBE_EXT_FREQ " << block.sample_rate << "\nPROBE_EXT_START_OFFSET " << block.start_offset
         << "\nPROBE_EXT_SEGMENT_OFFSETS";
    // One offset more than there are segments, with zeros where the block holds fewer: 3 segments
    // give 4 numbers.
    for (int i = 0; i <= probe.segments; ++i)
        text << " " << (static_cast<std::size_t>(i) < block.segment_offsets.size() ? block.segment_offsets[i] : 0);
    text << "\n";
    write_taps(text, block);
    return text.str();
}

bool write_probe_file_beside(const wxString& data_file_path, const std::string& text)
{
    const wxString path = wxFileName(wxFileName(data_file_path).GetPath(), "probeP.cfg").GetFullPath();
    // Replaces a probeP.cfg already there, so data files in one folder share the last one written.
    wxFFile file(path, "wb");
    // Close is part of the test because buffered data may fail only when it is flushed.
    if (file.IsOpened() && file.Write(text.data(), text.size()) == text.size() && file.Close())
        return true;
    wxLogError("Could not write the probe file %s.", path);
    return false;
}
