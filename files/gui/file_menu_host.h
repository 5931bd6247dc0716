#pragma once
// What the File menu's commands need of the main window; the window implements it over
// itself, tests over a plain frame.
#include <wx/string.h>

class wxWindow;

class file_menu_host {
public:
    virtual ~file_menu_host() = default;
    // Parent of every dialog of the commands.
    virtual wxWindow* dialog_parent() = 0;
    // Switches recording and live imaging off as if their tools had been clicked.
    virtual void stop_record_and_live() = 0;
    // Shows the current data file's full path in status field 2.
    virtual void show_data_file(const wxString& path) = 0;
    // Shows an exported data set's file: its name in status field 1 and its folder in field 2
    // on the main window; elsewhere as any current data file.
    virtual void show_exported_file(const wxString& path) { show_data_file(path); }
    // Shows `count` frames in the toolbar's frame-count text, the rate unchanged.
    virtual void show_frame_count(long count) = 0;
    // The counter of default file pairs, shared with the Record page's naming.
    virtual int& default_file_number() = 0;
    // Lets the image-source front store its settings before a template is written.
    virtual void before_template_save() = 0;
    // Before the data set is closed or replaced: asks about its unsaved changes (Save, the
    // default, Discard or Cancel) and saves them when told; false when the user stays.
    virtual bool unsaved_changes_settled() = 0;
};
