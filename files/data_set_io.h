#pragma once
// Moving a whole data set between memory and disk: the data file with its binary image
// file, DICOM sources, and the clearing of frames and segmentation. The main window's File
// menu, the scripts and the start-up call these; all run on the GUI thread.
#include <wx/string.h>

// Reads the data file at path. Every value is held back until the whole file has been
// read and checked, then committed at once with saving suppressed. A save of the folder that
// was cut short is settled first, and a pair that stays part old, part new is refused; no save
// replaces the files while they are read. False after a logged failure; the data set and every
// resource are then as they were before the call.
bool try_read_quorvane_file(const wxString& path);

// Writes the data file at path and, when due, its binary image file. Both are written in
// full to temporary files first and replace the old ones only when all succeeded, so a
// failed or interrupted save leaves the previous data set on disk readable.
bool try_write_quorvane_file(const wxString& path);

// Loads a DICOM file or folder as a new data set.
bool open_dicom(const wxString& path);

// Writes the file-related resources to their state for a fresh read (pending only).
void reset_file_resources();

// Empties the frames and the segmentation of the data set; fiducials and the fitted
// model's object stay. Commits nothing.
void clear_data();
