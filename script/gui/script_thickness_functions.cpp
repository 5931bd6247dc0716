/*
 * Turns thickness script lines into calls of MainFrame's handlers, after finding the controls a
 * user would click and testing that they are enabled. run_thickness_function searches the task
 * notebook anew for each THICKNESS_ line, picks the action by label and reports success, while the
 * helpers report their own failures and return false. Selections and most buttons also run
 * OnThicknessSurfChoice, so the page's choices are taken up before the work starts. Saving the
 * alternate surface makes that object current for a moment and then puts the old one back.
 */
#include "script/gui/script_thickness_functions.h"

#include "app/control_ids.h"
#include "app/main_frame.h"
#include "resources/resource_record.h"
#include "script/gui/script_function_support.h"
#include "script/gui/script_surface_functions.h"
#include "segmentation/contour_object.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>

#include <array>

namespace {

// The Thickness page's controls the functions use; null where the page has none.
struct thickness_controls {
    wxChoice* current = nullptr;    // "Current surface:"
    wxChoice* alternate = nullptr;  // "Alternate surface:", the second choice of the same id
    // These controls are only tested for presence and enabled state, so the plain window type is
    // enough.
    wxWindow* fit = nullptr;
    wxWindow* compare = nullptr;
    wxWindow* density = nullptr;
    wxWindow* save = nullptr;
    wxWindow* load = nullptr;
    wxWindow* create = nullptr;
};

// Searches depth first, so controls are found however deeply the page nests them in panels.
void collect_controls(wxWindow* parent, thickness_controls& controls)
{
    for (wxWindow* child : parent->GetChildren()) {
        switch (child->GetId()) {
        // Both choices share one id, so their order tells them apart: the first found fills
        // `current`, the next `alternate`. The conditional on the left yields the member itself,
        // which is then assigned. Creating the two in the other order on the page would swap their
        // roles.
        case ID_THICKNESS_SURF_CHOICE:
            (controls.current == nullptr ? controls.current : controls.alternate) = dynamic_cast<wxChoice*>(child);
            break;
        case ID_THICKNESS_SURF_FIT: controls.fit = child; break;
        case ID_THICKNESS_SURF_COMPARE: controls.compare = child; break;
        case ID_ESTIMATE_CORTICAL_DENSITY: controls.density = child; break;
        case ID_THICKNESS_SURF_SAVE: controls.save = child; break;
        case ID_THICKNESS_SURF_LOAD: controls.load = child; break;
        case ID_THICKNESS_SURF_CREATE: controls.create = child; break;
        default: break;
        }
        // The same struct goes down into each child, so a choice found in one panel is remembered
        // when the next is searched.
        collect_controls(child, controls);
    }
}

// Without a notebook or the page's controls the members stay null, which require_control later
// turns into a message naming the control.
thickness_controls find_thickness_controls(const MainFrame& frame)
{
    thickness_controls controls;
    if (frame.task_notebook != nullptr)
        collect_controls(frame.task_notebook, controls);
    return controls;
}

// Reports that the page lacks the control, or that it is disabled; true when it can be used.
bool require_control(const wxWindow* control, const wxString& label, const char* control_name)
{
    // Null is dealt with before the enabled test, so that the message can name the control the
    // page lacks.
    if (control == nullptr) {
        report_script_failure(" " + label + " cannot run: the Thickness task page has no \"" + control_name +
                              "\" control.");
        return false;
    }
    return require_enabled(control, label);
}

// Runs the handler; true, for chaining after the checks.
bool call(MainFrame& frame, void (MainFrame::*handler)(wxCommandEvent&))
{
    wxCommandEvent event(wxEVT_NULL, 0);
    (frame.*handler)(event);
    return true;
}

// `control_name` is the label quoted when the control is missing; `which` is the word used when
// the surface name is not found.
bool select_surface(MainFrame& frame, wxChoice* choice, const wxString& label, const char* control_name,
                    const char* which, const wxString& name)
{
    if (!require_control(choice, label, control_name))
        return false;
    const int index = find_choice_item(choice, name);
    if (index < 0) {
        report_script_failure(wxString(" Specified ") + which + " surface '" + name + "' does not exist.");
        return false;
    }
    // SetSelection sends no event, so the handler is called by hand. Both choices share that one
    // handler.
    choice->SetSelection(index);
    return call(frame, &MainFrame::OnThicknessSurfChoice);
}

// A button's function: the page brought up to date, then the button's handler.
bool press(MainFrame& frame, const wxString& label, const wxWindow* button, const char* button_name,
           void (MainFrame::*handler)(wxCommandEvent&),
           const std::function<void()>& before = {})
{
    if (!require_control(button, label, button_name))
        return false;
    // Runs after the check, so a refused button leaves the results name untouched, and ahead of
    // both handlers, so the name is in place when saving or loading begins.
    if (before)
        before();
    // call returns true whatever its handler did, so both handlers run, the choice's first.
    return call(frame, &MainFrame::OnThicknessSurfChoice) && call(frame, handler);
}

// The alternate object's surface saved under the current object's name + "_alternate".
bool save_alternate(MainFrame& frame, const thickness_controls& controls, const std::vector<wxString>& arguments)
{
    const wxString label = "THICKNESS_SAVE_ALTERNATE";
    if (!require_control(controls.alternate, label, "Alternate surface:"))
        return false;
    // The selected index serves as the object number; it is -1 when nothing is selected, which the
    // next test catches.
    const int alternate = controls.alternate->GetSelection();
    const long c = res->current_object->current_value();
    if (alternate < 0 || c < 0 || c >= 200) {
        report_script_failure(" " + label + " has no alternate or no current object.");
        return false;
    }
    // Built while c is still the current object, because the file carries its name: a current
    // object "femur" with no arguments gives femur_alternate.wrl if the name needs no changes.
    const wxString path = surface_save_path(label, res->object->current_value()[c].name, static_cast<int>(c),
                                            "_alternate", arguments);
    if (path.empty())
        return false;
    // save_current_surface_to saves whichever object is current, so the alternate takes that place
    // just for the save. A failed save also goes on to the write that restores c.
    res->current_object->write(alternate);
    const bool saved = save_current_surface_to(frame, label, path);
    if (saved)
        report_script_done(label);
    res->current_object->write(c);
    return false;  // reported before the current object was put back
}

bool dicom_calibrate(MainFrame& frame)
{
    // Both are required before the handler is called: at least one loaded frame, and the flag that
    // marks the data as DICOM.
    if (res->buf_frames->current_value() == 0 || !res->buf_dicom->current_value()) {
        report_script_failure(" DICOM_CALIBRATE needs a DICOM volume with landmarks on its calibration phantom.");
        return false;
    }
    // The result of call says nothing about success; that is read from the phantom's name
    // afterwards.
    call(frame, &MainFrame::OnDICOMCalibrate);
    // The calibration names the phantom it found; "No" is the name of none.
    const wxString phantom = res->dicom_bmd_phantom->current_value();
    if (phantom.empty() || phantom == "No") {
        report_script_failure(" DICOM_CALIBRATE found no calibration phantom from the landmarks; see the log.");
        return false;
    }
    return true;
}

}  // namespace

bool run_thickness_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments,
                            const std::function<void()>& compose_results_name)
{
    bool done = false;
    if (label == "DICOM_CALIBRATE") {
        done = dicom_calibrate(frame);
    } else if (!label.StartsWith("THICKNESS_")) {
        // The label belongs to another group, so nothing is searched or reported. A THICKNESS_
        // label that matches no branch below ends the same way.
        return false;
    } else {
        const thickness_controls c = find_thickness_controls(frame);
        // Saving and loading results pass compose_results_name, since those two need a file name.
        // The density estimate checks its button and calls its handler without running the choice
        // handler first.
        if (label == "THICKNESS_SURFACE")
            done = select_surface(frame, c.current, label, "Current surface:", "current", arguments.at(0));
        else if (label == "THICKNESS_ALTERNATE")
            done = select_surface(frame, c.alternate, label, "Alternate surface:", "alternate", arguments.at(0));
        else if (label == "THICKNESS_SURF_FIT")
            done = press(frame, label, c.fit, "Map over current", &MainFrame::OnThicknessSurfFit);
        else if (label == "THICKNESS_COMPARE")
            done = press(frame, label, c.compare, "Compare current to alternate", &MainFrame::OnThicknessSurfCompare);
        else if (label == "THICKNESS_CREATE")
            done = press(frame, label, c.create, "Create surface in alternate", &MainFrame::OnThicknessSurfCreate);
        else if (label == "THICKNESS_SURF_SAVE")
            done = press(frame, label, c.save, "Save results for current", &MainFrame::OnThicknessSurfSave, compose_results_name);
        else if (label == "THICKNESS_SURF_LOAD")
            done = press(frame, label, c.load, "Load results to current", &MainFrame::OnThicknessSurfLoad, compose_results_name);
        else if (label == "THICKNESS_EST_DENSITY")
            done = require_control(c.density, label, "Estimate cortical density") &&
                   call(frame, &MainFrame::OnEstimateCorticalDensity);
        else if (label == "THICKNESS_SAVE_ALTERNATE")
            done = save_alternate(frame, c, arguments);
        else
            return false;
    }
    // THICKNESS_SAVE_ALTERNATE leaves `done` false even on success, having reported for itself, so
    // it is not reported twice.
    if (done)
        report_script_done(label);
    return true;
}
