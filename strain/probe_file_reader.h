// Reading the RF probe definition files (probe*.cfg): the listing of the files in the
// program's and the data file's folders, the choice of the current probe, and the parse of
// one file into the probe definition. A line the definition cannot take is refused with a
// warning naming the file and line; the rest of the file still loads.
#pragma once

#include "strain/probe_definition.h"

#include <wx/string.h>

#include <vector>

namespace rf_utility {

// Parses the lines of a definition file. `file_name` only names the file in warnings.
probe_definition parse_probe_definition(const std::vector<wxString>& lines, const wxString& file_name);

// The lines of a text file (byte-order mark honoured, else UTF-8); false when unreadable.
bool read_probe_file_lines(const wxString& path, std::vector<wxString>& lines);

// The probe's letter number from its file name: 0 for probeA.cfg … 25 for probeZ.cfg, else -1.
long probe_letter_number(const wxString& file_name);

// The name the fixed letter numbers stand for when no file of that letter is listed.
wxString built_in_probe_name(long number);

// Rebuilds rf_probe_list from the folders given (in order of precedence), sorted by name.
void list_probe_files_in(const std::vector<wxString>& folders);
// The program's folder and the current data file's folder.
void list_probe_files();
// The index into rf_probe_list of the probe RES_RF_PROBE_NAME or RES_RF_PROBE chooses; -1 none.
int select_probe();
// The current probe index chosen by the last read; -1 when none.
int current_probe_index();

// Clears the table, lists the files, selects the probe and loads its file; true when a file
// was read. Sets the probe motor type from the definition.
bool read_probe_data();
// Frees the loaded definition (and the conversion's persistence history).
void clear_probe_data();

}  // namespace rf_utility
