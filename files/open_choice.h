#pragma once
// Which reader File > Open, a script's FILE_OPEN and the command line hand a named file to.
#include <wx/string.h>

// True for a file the medical-image import reads, known by its extension (DICOM, MetaImage,
// NRRD, NIfTI, Analyze, TIFF and the plain images) or by its first bytes (NRRD, MetaImage,
// NIfTI, DICOM), and for a DICOMDIR.
bool is_medical_image_file(const wxString& path);

// True for a Quorvane data file, false for the medical-image import: decided by the file's
// extension, then by its first bytes, and only for a file of neither kind by the dialog's
// filter, whose first entry ("Quorvane file") means a data file. A typed name keeps the
// default filter, so the filter alone cannot tell.
bool opens_as_data_file(const wxString& path, int filter_index);
