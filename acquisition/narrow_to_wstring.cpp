/*
 * Converts through wxConvCurrent; a null pointer gives an empty string.
 */
#include "acquisition/narrow_to_wstring.h"

wxString narrow_to_wstring(const char* text)
{
    return text ? wxString(text, *wxConvCurrent) : wxString();
}
