#pragma once
// The selection of an open line: which of the listed files to keep, as items such as
// "3", "2-5" or "2-2-10" (start, step, end) separated by "," or ";".
#include <wx/string.h>

#include <vector>

struct file_selection {
    std::vector<bool> marks;           // one per listed file: kept
    std::vector<wxString> bad_items;   // items that are not numbers, in selection order
    bool valid = false;                // false when the last item is not a number
};

file_selection select_files(const wxString& selection, int file_count);
