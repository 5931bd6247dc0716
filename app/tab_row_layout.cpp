#include "app/tab_row_layout.h"

#include <wx/log.h>
#include <wx/notebook.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

void lay_out_tab_row_now(wxNotebook* notebook)
{
#ifdef __WXGTK__
    // The toolkit's library is loaded with the program's; its header is not needed for one call.
    using check_resize_fn = void (*)(void*);
    static const auto check_resize =
        reinterpret_cast<check_resize_fn>(dlsym(RTLD_DEFAULT, "gtk_container_check_resize"));
    if (check_resize == nullptr) {
        wxLogDebug("The toolkit offers no gtk_container_check_resize: the tab row is laid out later.");
        return;
    }
    if (notebook->IsShownOnScreen())
        check_resize(notebook->GetHandle());
#else
    (void)notebook;
#endif
}
