#pragma once
// A recording for probe calibration against a plane phantom: the flat floor of a water bath
// seen by a probe with a known calibration from tilted, rolled and turned poses. Each frame
// shows the floor as a bright band whose upper edge is the floor's surface, where line
// detection looks. The file carries no calibration, as one made before calibrating; the
// calibration used to make it is handed back so that it can be printed and checked.
#include <cstdint>
#include <string>

#include <wx/string.h>

struct plane_calibration_truth {
    double x = 2.1, y = -1.4, z = 0.65;                  // cm, image origin in the sensor's frame
    double azimuth = 14.0, elevation = -6.0, roll = 93.0;  // degrees
    double x_scale = 0.02, y_scale = 0.025;              // cm per pixel, referred to 1540 m/s
};

struct plane_calibration_options {
    std::int32_t poses = 24;  // one frame per pose
    std::int32_t width = 320;
    std::int32_t height = 240;
    double bath_celsius = 20.0;  // the speed of sound in the bath stretches the rows
    std::uint32_t seed = 20261212u;  // draws the poses and the speckle
    double noise = 1.0;              // times the speckle's default strength; 0 draws clean images
    plane_calibration_truth truth;
};

// Replaces the current data set by the recording, with the calibration resources empty.
void make_plane_calibration_recording(const plane_calibration_options& options);

// Makes the recording and writes it, with its image file, through the program's writer.
bool write_plane_calibration_recording(const wxString& data_file_path, const plane_calibration_options& options);

// The two lines that tell the user the bath temperature and the calibration to find.
std::string describe_plane_calibration_truth(const plane_calibration_options& options);
