#pragma once
// The text of a probe definition file (probe*.cfg) that the probe reader turns back into a
// given definition, for the phantoms whose recordings need their probe beside them.
#include "strain/probe_definition.h"

#include <wx/string.h>

#include <string>

// The file text of `probe` as loaded (taps already scaled by the reader); one external-clock
// rate block, the first of the definition.
std::string probe_file_text(const probe_definition& probe, const std::string& heading);
// Writes the text as probeP.cfg in the folder of `data_file_path`.
bool write_probe_file_beside(const wxString& data_file_path, const std::string& text);
