#pragma once
// Parsed script text: commands and the blocks that group them.
#include <wx/string.h>

#include <vector>

// The command word first ("param", "func", "write", "loop", "repeat"), then its arguments.
using script_command = std::vector<wxString>;

// One command, or a loop or repeat command followed by the commands inside it.
using script_block = std::vector<script_command>;
