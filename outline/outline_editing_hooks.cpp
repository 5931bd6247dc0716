// The outline view gives its editing tools their picking, redraws and modal dialogs.
#include "outline/outline_canvas.h"

#include "app/main_frame.h"

#include <wx/choicdlg.h>
#include <wx/textdlg.h>

// The lambdas capture this canvas, so the hooks must not be called after it is gone.
void outline_canvas::install_editing_hooks()
{
    outline_edit_hooks& hooks = editor.hooks;
    // Depth -1 is the near end of the line under the mouse and 1, in far_point, the far end. A
    // failed conversion becomes an empty result.
    hooks.near_point = [this](int x, int y) -> std::optional<point3> {
        point3 at;
        return click_to_world(at, x, y, -1.0) ? std::optional<point3>(at) : std::nullopt;
    };
    hooks.far_point = [this](int x, int y) -> std::optional<point3> {
        point3 at;
        return click_to_world(at, x, y, 1.0) ? std::optional<point3>(at) : std::nullopt;
    };
    hooks.zoom = [this] { return zoom_factor; };
    hooks.refresh = [this] { Refresh(true); };
    // Nothing is compiled here: draw_surfaces rebuilds the lists the next time it shows the
    // object. An index out of range is ignored.
    hooks.rebuild_surface_lists = [this](int object) {
        if (object >= 0 && object < static_cast<int>(surface_dirty.size()))
            surface_dirty[static_cast<std::size_t>(object)] = true;
    };
    hooks.select_contours = [this](int x, int y, int x2, int y2) { return select_object(x, y, x2, y2); };
    hooks.choose = [](const wxString& caption, const wxString& message, const wxArrayString& entries) {
        wxSingleChoiceDialog dialog(main_frame_ptr, message, caption, entries, nullptr,
                                    wxCHOICEDLG_STYLE | wxRESIZE_BORDER | wxCENTRE);
        dialog.SetSelection(0);
        // Cancelling gives -1, which callers treat as no choice. The modal dialog runs its own
        // event loop, so data may change before it returns.
        return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
    };
    hooks.ask_text = [this](const wxString& caption, const wxString& message,
                            const wxString& value) -> std::optional<wxString> {
        wxTextEntryDialog dialog(this, message, caption, value, wxOK | wxCANCEL | wxCENTRE);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        return dialog.GetValue();
    };
}
