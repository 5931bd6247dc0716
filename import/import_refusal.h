#pragma once
// Why a reader turned a file away: logged once, naming the file, and remembered so that the
// loader's closing message does not hide it behind a general one.
#include <wx/string.h>

namespace import_refusal {

// Forgets earlier refusals (at the start of each load).
void clear();

// Logs "<file name>: <reason>" as a warning (not again when it repeats the last one) and
// remembers it.
void report(const wxString& file, const wxString& reason);

// True when a refusal was reported since the last clear().
bool any();

// How many refusals were reported since the last clear(), repeats included: a frame whose
// read raised it was refused for a reason already said.
long count();

}
