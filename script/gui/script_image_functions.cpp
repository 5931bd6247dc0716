/*
 * Saves a picture of a view for a script. A table maps the label to the view and to the reslice
 * entry that must be active for it. After the name and the entry are checked, a numbered PNG path
 * is formed in the results directory, the view draws itself into it, and the file's state before
 * and after decides the outcome. The result is false only for a label not in the table; a reported
 * failure returns true.
 */
#include "script/gui/script_image_functions.h"

#include "app/main_frame.h"
#include "outline/outline_canvas.h"
#include "resources/resource_record.h"
#include "script/gui/main_frame_script_functions.h"
#include "script/gui/script_function_support.h"
#include "views/reslice_canvas.h"
#include "views/review_canvas.h"

#include <wx/filename.h>

#include <array>

namespace {

enum class saved_view { outline, review, centre, corner };

struct image_function {
    const char* label;
    int reslice_entry;  // -1: no active test
    saved_view view;
};

// SAVE_RESLICE and SAVE_ORTHO_LEFT both save the centre window; the entry, 0 or 2, tells which
// page must have its engine running.
constexpr std::array<image_function, 5> image_functions{{
    {"SAVE_3D", -1, saved_view::outline},
    {"SAVE_REVIEW", -1, saved_view::review},
    {"SAVE_RESLICE", 0, saved_view::centre},
    {"SAVE_ORTHO_LEFT", 2, saved_view::centre},
    {"SAVE_ORTHO_RIGHT", 1, saved_view::corner},
}};

// Saves the view's picture; false when the view is not one that can save itself.
bool dump_view(const MainFrame& frame, saved_view view, const wxString& path)
{
    switch (view) {
    case saved_view::outline:
        // The cast gives null when the window is absent or of another class, and the caller then
        // reports that the view cannot save itself.
        if (auto* canvas = dynamic_cast<outline_canvas*>(frame.outline_window)) {
            canvas->dump_window(path, wxBITMAP_TYPE_PNG);
            return true;
        }
        return false;
    case saved_view::review:
        if (auto* canvas = dynamic_cast<review_canvas*>(frame.review_window)) {
            canvas->dump_window(path, wxBITMAP_TYPE_PNG);
            return true;
        }
        return false;
    case saved_view::centre:
    case saved_view::corner:
        if (auto* canvas = dynamic_cast<reslice_canvas*>(view == saved_view::centre ? frame.centre_window
                                                                                      : frame.corner_window)) {
            canvas->dump_window(path, wxBITMAP_TYPE_PNG);
            return true;
        }
        return false;
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return false;
}

}  // namespace

bool run_image_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments,
                        const std::function<int(const wxString&)>& next_image_number)
{
    const image_function* function = nullptr;
    for (const image_function& f : image_functions)
        if (label == f.label)
            function = &f;
    if (function == nullptr)
        return false;
    const wxString& base = arguments.at(0);
    if (!safe_file_name_part(base)) {
        report_script_failure(" " + label + " image name '" + base + "' cannot be part of a file name.");
        return true;
    }
    // Labels with entry -1 skip this test. It comes before the number is fetched, so a refused
    // call asks for none.
    if (function->reslice_entry >= 0 && !require_reslice_entry(function->reslice_entry, label))
        return true;
    // The number is padded to three digits: base "knee" and number 7 give "knee007.png", and 1000
    // simply takes four.
    const wxString path = wxFileName(res->script_results_dir->current_value(),
                                     base + wxString::Format("%03i", next_image_number(base)), "png")
                              .GetFullPath();
    // Must precede the drawing, so that a picture already under this name is not mistaken for the
    // new one.
    const written_file_check check(path);
    if (!dump_view(frame, function->view, path)) {
        report_script_failure(" " + label + " cannot run: this build's view cannot save its picture.");
        return true;
    }
    if (!check.written()) {
        report_script_failure(" " + label + " could not write the picture " + path);
        return true;
    }
    report_script_done(label);
    return true;
}
