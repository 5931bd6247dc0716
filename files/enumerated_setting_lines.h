#pragma once
// Line codecs of the settings written as keywords or checked numbers: the image source,
// the video standard, the two optical-tracker tool ports, the kind of position source and
// the RF display mode.
#include <wx/stream.h>
#include <wx/string.h>

bool parse_vid_card(const wxString& value);
bool write_out_vid_card(wxOutputStream& out);

bool parse_video_standard(const wxString& value);
bool write_out_video_standard(wxOutputStream& out);

bool parse_polaris_port(const wxString& value);
bool write_out_polaris_port(wxOutputStream& out);
bool parse_polaris_pointer(const wxString& value);
bool write_out_polaris_pointer(wxOutputStream& out);

bool parse_pos_detect(const wxString& value);
bool write_out_pos_detect(wxOutputStream& out);

bool parse_rf_display(const wxString& value);
// The RF display mode (1 B-scan, 2 phase, 3 strain) that the keyword names; 0 for any other word.
int rf_display_of_keyword(const wxString& word);
bool write_out_rf_display(wxOutputStream& out);
