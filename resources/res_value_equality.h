#pragma once
// Equality of the values held by gen_res_t: it decides whether a write queues the resource
// and whether a commit reports a change. Enumerations, pointers and records with their own
// == compare with it; file names compare as the same file-system object.
#include <wx/filename.h>

template <typename T>
struct res_value_equality {
    static bool equal(const T& a, const T& b) { return a == b; }
};

template <>
struct res_value_equality<wxFileName> {
    // Both names normalised in every way the toolkit offers, then their full paths compared.
    static bool equal(const wxFileName& a, const wxFileName& b) { return a.SameAs(b, wxPATH_NATIVE); }
};
