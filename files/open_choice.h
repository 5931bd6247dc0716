#pragma once
// Which reader File > Open hands a chosen file to.
#include <wx/string.h>

// True for a Quorvane data file, false for the medical-image import: decided by the file's
// extension, then by its first bytes (NRRD, MetaImage, DICOM), and only for a file of neither
// kind by the dialog's filter, whose first entry ("Quorvane file") means a data file. A typed
// name keeps the default filter, so the filter alone cannot tell.
bool opens_as_data_file(const wxString& path, int filter_index);
