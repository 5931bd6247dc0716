#include "app/side_pane_page.h"

side_pane_page::side_pane_page(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                               long style, const wxString& name)
    : wxScrolledWindow(parent, id, position, size, style, name)
{
}

bool side_pane_page::ShouldScrollToChildOnFocus(wxWindow*)
{
    return false;
}
