#pragma once
// The File menu's commands: the dialogs and questions around the data-set and template
// operations, and the frame export. Each runs modally on the GUI thread; a cancelled dialog
// or a negative answer ends it with nothing changed. While a script runs (RES_IN_SCRIPT)
// New asks nothing (the script asks before it closes a data set) and Open takes its file from
// the script.
#include "files/gui/file_menu_host.h"

class wxStaticText;

void file_new(file_menu_host& host);
void file_open(file_menu_host& host);
void file_open_dir(file_menu_host& host);
void file_save(file_menu_host& host);
void file_save_as(file_menu_host& host);
void file_open_template(file_menu_host& host);
void file_save_template(file_menu_host& host);
void file_export_frames(file_menu_host& host);
// Export volumes: `label` points at the dialog's label while the dialog is open, for the
// slider handler, and is null otherwise.
void file_export_volumes(file_menu_host& host, wxStaticText*& label);
