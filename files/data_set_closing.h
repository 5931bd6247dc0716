#pragma once
// File > New and Close without their question: the data set is emptied and made clean, a
// fresh default file pair is named, and the settings in force before the last data file was
// opened return.
#include <wx/string.h>

// Counting from 1, names the first pair RES_FILENAME_STUB_N.qv / .qvi in the folder of
// RES_ASCII_FILENAME of which neither file exists; `default_file_number` is left one past N.
// Returns the new data file's full path.
wxString close_data_set(int& default_file_number);

