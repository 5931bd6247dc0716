#pragma once
// The results log of a script: its file, its comma-separated fields and the results name
// that rows and saved results carry.
#include "files/csv_field.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

// The results name of the data file at path: the parts named by folder_parts (0 the file's
// name, k > 0 folder k from the top, k < 0 folder k from the file; parts outside the path
// add nothing), then the tag and the script's results name, joined by "_", blanks as "_".
wxString compose_results_name(const wxString& data_file, const std::vector<std::int32_t>& folder_parts,
                              const wxString& tag, const wxString& results_name);

// "log.txt", or "log_<results name>.txt", in the results folder.
wxString results_log_path(const wxString& results_folder, const wxString& results_name);

// Appends the lines as UTF-8 to the file, creating it when missing; false when the file
// could not be opened or not every byte reached it.
bool append_results_lines(const wxString& path, const std::vector<wxString>& lines);
