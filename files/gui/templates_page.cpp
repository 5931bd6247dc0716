/*
 * Lists the *.qvt names of the template folder and reads the activated one into the program. The
 * page keeps no copy of the folder: listing, choosing and loading each take it from the resource,
 * and a functor hooked on that resource lists the folder again when it changes. Loading first
 * needs an empty frame buffer, then the user's consent, and only a successful read changes the
 * label.
 */
#include "files/gui/templates_page.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "files/template_file.h"
#include "resources/resource_record.h"

namespace {

constexpr int id_templates_folder = 6078;
constexpr int id_template_list = 6079;

wxString template_folder()
{
    return res->template_filename->current_value().GetPath();
}

} // namespace

templates_page::templates_page(wxWindow* parent, wxWindow* main_window)
    : side_pane_page(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER),
      main_window_(main_window)
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    SetScrollRate(10, 10);
    build_controls();
    templates_changed_ = new pmf_functor<templates_page>(this, &templates_page::TemplatesChanged);
    res->template_filename->add_proc(templates_changed_);
    // This has to follow build_controls, which creates the list that is filled here. The list is
    // still empty, so there is nothing to delete first.
    fill_list_from_folder(false);
}

templates_page::~templates_page()
{
    // The functor is unhooked before it is deleted, or the resource would keep a pointer to freed
    // memory. When `res` is already null there is no resource left to unhook from.
    if (res)
        res->template_filename->remove_proc(templates_changed_);
    delete templates_changed_;
}

void templates_page::build_controls()
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxButton(this, id_templates_folder, " Choose templates folder "), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Template files available in folder:"), 0, wxALL, 5);
    template_list_ = new wxListCtrl(this, id_template_list, wxDefaultPosition, ConvertDialogToPixels(wxSize(92, 120)),
                                    wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxSUNKEN_BORDER);
    template_list_->InsertColumn(0, "Template files available in folder:", wxLIST_FORMAT_LEFT,
                                 ConvertDialogToPixels(wxSize(90, 0)).GetWidth());
    column->Add(template_list_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Template most recently loaded:"), 0, wxALL, 5);
    // The 31 spaces give the text some width in the first layout, before there is a name to show.
    recent_template_text_ = new wxStaticText(this, wxID_ANY, wxString(' ', 31));
    column->Add(recent_template_text_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(column);
    FitInside();
}

void templates_page::list_folder()
{
    fill_list_from_folder(true);
}

void templates_page::fill_list_from_folder(bool replace_items)
{
    wxDir folder;
    const wxString path = template_folder();
    // Asking Exists first avoids the error wxDir logs when told to open a missing folder. The old
    // items are deleted only after this test, so a failure keeps them.
    if (!wxDir::Exists(path) || !folder.Open(path))
        return;
    if (replace_items)
        template_list_->DeleteAllItems();
    wxString name;
    // Inserting at the current count appends, so the names stand in the order wxDir delivers them,
    // which is not sorted.
    for (bool more = folder.GetFirst(&name, "*.qvt", wxDIR_FILES); more; more = folder.GetNext(&name))
        template_list_->InsertItem(template_list_->GetItemCount(), name);
}

void templates_page::choose_folder()
{
    wxDirDialog dialog(main_window_, "Choose template folder", template_folder(), wxDD_DEFAULT_STYLE,
                       wxDefaultPosition, wxDefaultSize, "wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString chosen = dialog.GetPath();
    // The temporary wxDir only tries whether the folder opens; a folder that does not is dropped
    // without a message and the resource keeps its value.
    if (!wxDir::Exists(chosen) || !wxDir(chosen).IsOpened())
        return;
    res->template_filename->write(wxFileName(chosen, wxEmptyString));
    list_folder();
}

bool templates_page::confirm_loading(const wxString& name)
{
    wxMessageDialog question(main_window_, "Load template " + name + "?", "Confirm", wxOK | wxCANCEL);
    return question.ShowModal() == wxID_OK;
}

void templates_page::load_template(const wxString& name)
{
    // Tested before the question, so the user is not asked to confirm a load that is then refused.
    if (res->buf_frames->current_value() != 0) {
        wxMessageDialog refusal(main_window_, "You cannot load a template unless the recording buffer is empty",
                                "Error", wxOK);
        refusal.ShowModal();
        return;
    }
    if (!confirm_loading(name))
        return;
    // Works on a copy of the resource's value: only the name part is replaced, so folder /t with
    // the entry a.qvt gives /t/a.qvt, and the resource is not touched.
    wxFileName path = res->template_filename->current_value();
    path.SetFullName(name);
    if (try_read_template_file(path.GetFullPath()))
        recent_template_text_->SetLabel(name);
}

void templates_page::TemplatesChanged()
{
    list_folder();
}

templates_page* create_templates_task_page(wxNotebook* notebook, wxWindow* main_window)
{
    auto* page = new templates_page(notebook, main_window);
    notebook->AddPage(page, "Templates", false);
    return page;
}
