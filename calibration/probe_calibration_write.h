#pragma once
// The probe calibration's eight values as pending writes, so that a solver's result reaches
// pairing, views and reslicing in the caller's one commit.

// Scales in cm per pixel; pose: x, y, z translation in cm, azimuth, elevation, roll in degrees.
void queue_probe_calibration(double x_scale, double y_scale, const double pose[6]);
