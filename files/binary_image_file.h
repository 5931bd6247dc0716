#pragma once
// The binary image file (*.qvi) beside a data file: the frames, back to back, with no
// header. Its line in the data file, RES_BIN_IM_FILENAME, loads and saves it.
#include <wx/stream.h>
#include <wx/string.h>

// Loads every frame of the named file (beside the pending data file) into the frame buffer.
bool parse_bin_im_filename(const wxString& value);
// Writes the line and, when the name is unsaved and the data are not DICOM-backed, the
// image file itself (through a temporary file, replaced only when the whole save succeeds).
bool write_out_bin_im_filename(wxOutputStream& out);

// The image file of a data file: the data file's folder joined with the name's file-name part.
wxString image_file_path(const wxString& data_file_path, const wxString& image_file_name);
// The DICOM source a data set refers to: its name is relative to the data file's folder (it
// may lead into other folders), or absolute.
wxString dicom_source_path(const wxString& data_file_path, const wxString& source_name);
// The name that refers to `source_path` from a data file saved at `data_file_path`.
wxString dicom_source_name(const wxString& data_file_path, const wxString& source_path);
// The name by which a data file saved at `new_data_file_path` refers to the DICOM source of
// the current data set, which stays where it is.
wxString dicom_source_name_from(const wxString& new_data_file_path);
