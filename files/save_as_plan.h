#pragma once
// File > Save as without its dialogs: which dialog to show for the data in memory, what the
// chosen filter writes, and the save itself (with the conversion to 8-bit images when asked).
#include <wx/string.h>

#include "files/file_naming.h"

enum class data_kind { plain, rf, dicom };

// RF when RES_BUF_RF, else DICOM when RES_BUF_DICOM, else plain.
data_kind current_data_kind();

struct save_as_dialog_text {
    wxString title;
    wxString wildcard;
};
save_as_dialog_text save_as_dialog_for(data_kind kind);

struct save_as_plan {
    data_kind kind = data_kind::plain;
    bool convert = false;      // RF or DICOM frames become 8-bit images first
    bool write_image = true;   // an image file is written beside the data file
    data_file_names names;
};

// What the dialog's chosen path and filter index (0 or 1) write.
save_as_plan plan_save_as(data_kind kind, int filter_index, const wxString& chosen_path);

// A conversion whose image file has the name (folders aside) of the data set's own image
// file overwrites the original data: the question to ask then, or an empty text.
wxString overwrite_original_question(const save_as_plan& plan);

// The question before 16-bit DICOM samples are converted with the current windowing, or an
// empty text when the first frame holds no 16-bit samples or no conversion was chosen.
wxString sixteen_bit_conversion_question(const save_as_plan& plan);

// Checks that the files can be written (without touching existing ones), converts when
// planned, names the image file and writes the data set at the planned path. False after a
// logged failure.
bool save_data_set_as(const save_as_plan& plan);
