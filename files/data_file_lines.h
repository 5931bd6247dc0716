#pragma once
// Line codecs of the data file's own lines: comments, the end of the header, the frame
// lines and the DICOM frame list. Installed on their resources by install_line_codecs().
#include <wx/stream.h>
#include <wx/string.h>

bool parse_comment(const wxString& value);
bool write_out_comment(wxOutputStream& out);

// Closes the header: derives and checks the frame size, fills in absent flags, raises
// RES_END_HEADER. False when a size the data kind needs is missing or out of range.
bool parse_end_header(const wxString& value);

// Checks every image size and the frame count that header lines have set so far, whether
// or not the header has ended: a file cut short must not pass sizes nobody checked. Logs
// the bad size.
bool written_header_sizes_acceptable();

bool parse_image_dat(const wxString& value);
bool write_out_image_dat(wxOutputStream& out);

bool parse_dicom_frame_list(const wxString& value);
bool write_out_dicom_frame_list(wxOutputStream& out);
