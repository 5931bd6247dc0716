#pragma once
// Names of the Terason scanner's preset files (*.uas in the scanner's AdvSet folder) and
// of its versions.
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

// The probe part of preset file names: the probe name with 5C2 read as 4C2 and 12L5 as
// 10L5, without its last character.
wxString terason_probe_stem(wxString probe_name);

// The folder listing's pattern of the presets for a probe stem.
wxString terason_preset_pattern(const wxString& stem);

// The name under which the scanner loads a preset file: the file name (with extension)
// cut before " Medium".
wxString terason_preset_name(const wxString& file_name);

// The preset files for a probe stem in the AdvSet folder of the settings path, in the
// order of the folder listing; empty when the folder is missing.
std::vector<wxFileName> terason_preset_files(const wxString& settings_path, const wxString& stem);

// True for a server version above 4.0, read from the text after the version text's colon.
bool terason_new_api(const wxString& version);
