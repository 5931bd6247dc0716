#pragma once
// What the Draw page reports of an object: the mean image value inside a frame's contours,
// the value scale those means are shown in, and the measurement table of every object (or
// one), with a row per object and a row per frame.
#include "files/csv_field.h"
#include "segmentation/contour_object.h"

#include <wx/string.h>

// How image values are shown: raw samples, Hounsfield units, or mg/ml through the
// bone-density calibration.
enum class value_mode { raw, hounsfield, bone_density };

// Raw 16-bit samples when the data set holds imported volume data, else the 8-bit display
// image. Rasterises the entry (refreshing its area and centre); false when no pixel is inside.
bool contour_mean_value(frame_contours& entry, double& mean);

value_mode current_value_mode();
// " (mg/ml)", " (HU)" or nothing.
wxString value_unit_suffix(value_mode mode);
// A raw mean in the mode's units.
double shown_value(double mean, value_mode mode);

// The table as CSV, replacing any file of that name; object -1 for all objects. False, with
// the failure logged and any earlier file left as it was, when it cannot be written.
bool write_object_measurements_csv(const wxString& path, int object);

