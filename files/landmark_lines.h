#pragma once
// Line codecs of the CURVE, SWEEPS, LANDMARK and FIDUCIAL lines: curves on object
// surfaces, the sweep partition, landmarks in their three forms and fiducials.
#include <wx/stream.h>
#include <wx/string.h>

bool parse_curve_dat(const wxString& value);
bool write_out_curve_dat(wxOutputStream& out);

bool parse_sweep_dat(const wxString& value);
bool write_out_sweep_dat(wxOutputStream& out);

bool parse_landmark_dat(const wxString& value);
bool write_out_landmark_dat(wxOutputStream& out);

bool parse_fiducial_dat(const wxString& value);
bool write_out_fiducial_dat(wxOutputStream& out);
