#pragma once
// What the import took on trust when a file left something out (an orientation, a pixel
// size): logged once per load, naming the first file it holds for, however many frames share it.
#include <wx/string.h>

namespace import_notice {

// Forgets what was said (at the start of each load or reopen).
void clear();

// Logs "<file name>: <what>" as a warning unless `what` was said since the last clear().
void say(const wxString& file, const wxString& what);

// As say(), and shown on the status line too: for what changes the values a user measures.
void say_on_status_line(const wxString& file, const wxString& what);

}
