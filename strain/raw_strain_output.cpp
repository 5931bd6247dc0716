/*
 * Appends one strain image and its quality image to two binary files and a describing line to a
 * text file. The float grids are first turned into byte arrays of fixed order, and one helper does
 * all the appending and reports failures.
 */
#include "strain/raw_strain_output.h"

#include <wx/ffile.h>
#include <wx/log.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace elastography {

namespace {

// The files hold little-endian floats whatever the machine.
std::vector<char> little_endian_bytes(const float* values, std::size_t count)
{
    // Takes the bytes from the integer value, lowest first, so the machine's own order does not
    // matter: 1.0f is 0x3f800000 and is written as 00 00 80 3f.
    std::vector<char> bytes(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    return bytes;
}

bool append_to(const wxString& name, const void* data, std::size_t size)
{
    bool written = false;
    {
        wxLogNull quiet;  // our own message below names the file
        wxFFile file(name, "ab");
        // Close belongs to the test because buffered data may reach the disk only then, and a full
        // disk would otherwise go unnoticed.
        written = file.IsOpened() && file.Write(data, size) == size && file.Close();
    }
    if (!written)
        wxLogError("Couldn't write the raw strain output to '%s'.", name);
    return written;
}

}  // namespace

bool output_raw_data(long width, long height, const float* strain, const float* quality,
                     const raw_record_label& label)
{
    if (width <= 0 || height <= 0) {
        wxLogWarning("No raw strain output for an empty %ld x %ld grid.", width, height);
        return false;
    }
    wxLogMessage("Writing strain values to 'strain_values.bin' and quality to 'strain_quality.bin'.\n"
                 "Each frame is floating point, size %li x %li.\nInfo stored in 'strain_info.txt'.",
                 width, height);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::vector<char> values = little_endian_bytes(strain, count);
    const std::vector<char> qualities = little_endian_bytes(quality, count);
    // Each result is kept in its own variable, so a failure in one file does not stop the other
    // two from being tried.
    const bool values_written = append_to("strain_values.bin", values.data(), values.size());
    const bool quality_written = append_to("strain_quality.bin", qualities.data(), qualities.size());
    const wxString text =
        wxString::Format("File '%s', frame %li, size %li x %li\r\n", label.data_name, label.frame, width, height);
    const wxScopedCharBuffer line = text.utf8_str();
    const bool info_written = append_to("strain_info.txt", line.data(), line.length());
    return values_written && quality_written && info_written;
}

}  // namespace elastography
