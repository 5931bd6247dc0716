#pragma once
// The Templates task page: lists the template files (*.qvt) of one folder and loads a
// template when its entry is activated. The folder is that of RES_TEMPLATE_FILENAME, and
// the list follows every change of that resource. The page's control events travel up to the
// main frame's event table, whose handlers call choose_folder and load_template.
#include "app/side_pane_page.h"

#include "resources/base_functor.h"

class wxListCtrl;
class wxListEvent;
class wxNotebook;
class wxStaticText;

class templates_page : public side_pane_page {
public:
    // `main_window` parents the page's dialogs.
    templates_page(wxWindow* parent, wxWindow* main_window);
    ~templates_page() override;

    wxListCtrl* template_list() const { return template_list_; }
    wxStaticText* recent_template_text() const { return recent_template_text_; }

    // Lists the template files of the folder again; a folder that cannot be opened leaves the list.
    void list_folder();
    // Asks for a template folder; a folder that can be opened becomes the listed one.
    void choose_folder();
    // Loads the listed template `name` after confirmation, unless frames are held.
    void load_template(const wxString& name);

private:
    void build_controls();
    void fill_list_from_folder(bool replace_items);
    void TemplatesChanged();
    bool confirm_loading(const wxString& name);

    wxWindow* main_window_;
    wxListCtrl* template_list_ = nullptr;
    wxStaticText* recent_template_text_ = nullptr;
    pmf_functor<templates_page>* templates_changed_ = nullptr;
};

// Builds the page and appends it to the task notebook, titled "Templates", without selecting it.
templates_page* create_templates_task_page(wxNotebook* notebook, wxWindow* main_window);
