/*
 * Carries out the script lines that turn, move and zoom the views, mostly by building key and
 * mouse wheel events and handing them to the window a user would have used. Two constant tables
 * tie each label to a target window, an optional reslice check and, for keys, a modifier.
 * run_view_function looks the label up, and checked_target tests the line before any event is
 * sent. ORIENT_3D and LOCATE_3D instead read numbers and act on the 3-D canvas directly. Windows
 * are looked up afresh for each line, so a view page's widgets must exist when the line runs.
 */
#include "script/gui/script_view_functions.h"

#include "app/main_frame.h"
#include "outline/outline_canvas.h"
#include "resources/point3.h"
#include "script/gui/script_function_support.h"
#include "script/script.h"

#include <wx/notebook.h>

#include <array>
#include <cmath>
#include <optional>

namespace {

// Where a key or wheel event goes: one of the main window's views, or a plane widget of a
// view page (the occurrence-th widget of that name on the page, in creation order).
enum class target_kind { outline, review, centre, corner, widget };

// `page`, `widget` and `occurrence` matter for the widget kind alone. `description` completes the
// failure message "the main window has no ...".
struct event_target {
    target_kind kind;
    int page = -1;
    const char* widget = nullptr;  // the widget's window name
    int occurrence = 0;
    const char* description = nullptr;
};

// These are indexes into view_notebook, and also the number that the failure message suggests for
// CURRENT_VISUAL_PAGE.
constexpr int ortho_view_page = 1;
constexpr int reslice_view_page = 2;

constexpr event_target view(target_kind kind, const char* description)
{
    return {kind, -1, nullptr, 0, description};
}

constexpr event_target widget(int page, const char* name, int occurrence, const char* description)
{
    return {target_kind::widget, page, name, occurrence, description};
}

// The targets are named constants at namespace scope because the constexpr tables below store
// their addresses, which needs objects of static storage.
constexpr event_target outline_view = view(target_kind::outline, "3-D view");
constexpr event_target review_view = view(target_kind::review, "review view");
constexpr event_target centre_view = view(target_kind::centre, "lower centre view");
constexpr event_target corner_view = view(target_kind::corner, "lower right view");
constexpr event_target reslice_trackball = widget(reslice_view_page, "trackball", 0, "Reslice page's trackball");
constexpr event_target reslice_grid = widget(reslice_view_page, "trackgrid", 0, "Reslice page's in-plane grid");
constexpr event_target reslice_normal_grid =
    widget(reslice_view_page, "trackzgrid", 0, "Reslice page's normal grid");
// The Ortho page holds its left plane's widgets before its right plane's.
constexpr event_target ortho_left_grid =
    widget(ortho_view_page, "trackgrid", 0, "Ortho page's in-plane grid of the left plane");
// Occurrence 1 is the second widget of that name on the page, hence the right plane's.
constexpr event_target ortho_right_grid =
    widget(ortho_view_page, "trackgrid", 1, "Ortho page's in-plane grid of the right plane");
constexpr event_target ortho_left_normal_grid =
    widget(ortho_view_page, "trackzgrid", 0, "Ortho page's normal grid of the left plane");
constexpr event_target ortho_right_normal_grid =
    widget(ortho_view_page, "trackzgrid", 1, "Ortho page's normal grid of the right plane");

// The key held down with the direction key. On the 3-D view, none rotates, shift twists and
// control moves, as the table's first three rows show.
enum class modifier { none, shift, control };

struct key_function {
    const char* label;
    int reslice_entry;  // -1: no active test
    const event_target* target;
    modifier keys;
};

// The entry numbers are 0 for the reslice rows, 1 for the right ortho plane and 2 for the left
// one, so they do not run from left to right. The array's size must change with the rows: a size
// too large would leave an entry with null label and target.
constexpr std::array<key_function, 14> key_functions{{
    {"ROTATE_3D", -1, &outline_view, modifier::none},
    {"TWIST_3D", -1, &outline_view, modifier::shift},
    {"MOVE_3D", -1, &outline_view, modifier::control},
    {"ROTATE_RESLICE", 0, &centre_view, modifier::none},
    {"TWIST_RESLICE", 0, &centre_view, modifier::shift},
    {"ROTATE_RESLICE_3D", 0, &reslice_trackball, modifier::none},
    {"TWIST_RESLICE_3D", 0, &reslice_trackball, modifier::shift},
    {"MOVE_RESLICE", 0, &reslice_grid, modifier::none},
    {"MOVE_ORTHO_LEFT", 2, &ortho_left_grid, modifier::none},
    {"MOVE_ORTHO_RIGHT", 1, &ortho_right_grid, modifier::none},
    {"OFFSET_RESLICE", 0, &reslice_normal_grid, modifier::none},
    {"OFFSET_ORTHO_LEFT", 2, &ortho_left_normal_grid, modifier::none},
    {"OFFSET_ORTHO_RIGHT", 1, &ortho_right_normal_grid, modifier::none},
    {"OFFSET_REVIEW", -1, &review_view, modifier::none},
}};

struct zoom_function {
    const char* label;
    int reslice_entry;
    const event_target* target;
};

// Zooming goes to the lower views, not to the page widgets that move the planes. ZOOM_RESLICE and
// ZOOM_ORTHO_LEFT share the centre view and differ in the entry that must be active, 0 or 2.
constexpr std::array<zoom_function, 5> zoom_functions{{
    {"ZOOM_3D", -1, &outline_view},
    {"ZOOM_REVIEW", -1, &review_view},
    {"ZOOM_RESLICE", 0, &centre_view},
    {"ZOOM_ORTHO_LEFT", 2, &centre_view},
    {"ZOOM_ORTHO_RIGHT", 1, &corner_view},
}};

// Used for both the rotation and the delta, so one script line is one whole notch, 100/100 or
// -100/100.
constexpr int wheel_notch = 100;

// The occurrence-th descendant of `parent` with the window name, depth first in creation order.
wxWindow* find_named_descendant(wxWindow* parent, const wxString& name, int& occurrence)
{
    for (wxWindow* child : parent->GetChildren()) {
        // `occurrence` is shared by the whole search. Each window with the right name counts it
        // down, and the one that finds it at 0 is returned: starting from 1, the first match
        // lowers it to 0 and the second wins. Other names do not count, because the comparison
        // comes first.
        if (child->GetName() == name && occurrence-- == 0)
            return child;
        if (wxWindow* found = find_named_descendant(child, name, occurrence))
            return found;
    }
    return nullptr;
}

wxWindow* target_window(const MainFrame& frame, const event_target& target)
{
    // The four main views are members of the frame and may be null, which require_target reports;
    // only widgets need a search.
    switch (target.kind) {
    case target_kind::outline: return frame.outline_window;
    case target_kind::review: return frame.review_window;
    case target_kind::centre: return frame.centre_window;
    case target_kind::corner: return frame.corner_window;
    case target_kind::widget: break;
    }
    // A page index is valid below the count, so page 2 needs at least three pages. This must be
    // settled before GetPage is called.
    if (frame.view_notebook == nullptr || target.page >= static_cast<int>(frame.view_notebook->GetPageCount()))
        return nullptr;
    // A copy, because the search counts its argument down and the target is a shared constant.
    int occurrence = target.occurrence;
    return find_named_descendant(frame.view_notebook->GetPage(static_cast<std::size_t>(target.page)), target.widget,
                                 occurrence);
}

// The window for the label's event; reports what is missing when there is none.
wxWindow* require_target(const MainFrame& frame, const event_target& target, const wxString& label)
{
    wxWindow* window = target_window(frame, target);
    if (window != nullptr)
        return window;
    if (target.kind == target_kind::widget)
        report_script_failure(wxString::Format(" %s cannot run: the main window has no %s; 'param CURRENT_VISUAL_PAGE "
                                               "%d' shows that view page.",
                                               label, target.description, target.page));
    else
        report_script_failure(" " + label + " cannot run: the main window has no " + target.description + ".");
    return nullptr;
}

// The key code of the direction word; reports the key-type failure when it is not one.
int require_key_code(const wxString& word, const wxString& label)
{
    const int code = Script::key_code(word);
    // Code 0 stands for an unknown word, here and in checked_target.
    if (code == 0)
        report_script_failure(" " + label + " key type '" + word + "' not recognised.");
    return code;
}

// The checks of a key or wheel function in their order: the word, the reslice view's engine,
// the window. The window, and the word's key code, when all pass.
std::pair<wxWindow*, int> checked_target(const MainFrame& frame, const wxString& word, int reslice_entry,
                                         const event_target& target, const wxString& label)
{
    const int code = require_key_code(word, label);
    // The first failed test ends the chain, so a line gives one message and not several. A
    // negative entry skips the reslice test.
    if (code == 0 || (reslice_entry >= 0 && !require_reslice_entry(reslice_entry, label)))
        return {nullptr, 0};
    // The code is filled in even when the window is null, so callers must test the window and not
    // the code.
    return {require_target(frame, target, label), code};
}

bool run_key_function(const MainFrame& frame, const key_function& function, const wxString& word)
{
    const auto [window, code] = checked_target(frame, word, function.reslice_entry, *function.target, function.label);
    if (window == nullptr)
        return false;
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    // Both modifiers are set from the one table value, so shift and control are never down
    // together.
    key.SetShiftDown(function.keys == modifier::shift);
    key.SetControlDown(function.keys == modifier::control);
    // An event built by hand has no source, so the window and its id are filled in as a real key
    // press would carry them.
    key.SetEventObject(window);
    key.SetId(window->GetId());
    // ProcessEvent runs the handlers before it returns, so the view has had the key by the time
    // the function is reported as done. Its result is not used: true from here means that the
    // event was delivered.
    window->GetEventHandler()->ProcessEvent(key);
    return true;
}

// The wheel's position: x and y when exactly they follow the word as whole numbers, else
// the middle of the window.
wxPoint wheel_position(const wxWindow& window, const std::vector<wxString>& arguments)
{
    long x = 0, y = 0;
    // The size includes the direction word: "up 120 80" gives (120, 80), while "up 120" or "up 120
    // 8.5" falls back to the middle, which is (200, 150) in a client area of 400 by 300.
    if (arguments.size() == 3 && arguments[1].ToLong(&x, 10) && arguments[2].ToLong(&y, 10))
        return {static_cast<int>(x), static_cast<int>(y)};
    const wxSize size = window.GetClientSize();
    return {size.x / 2, size.y / 2};
}

bool run_zoom_function(const MainFrame& frame, const zoom_function& function, const std::vector<wxString>& arguments)
{
    const auto [window, code] =
        checked_target(frame, arguments.at(0), function.reslice_entry, *function.target, function.label);
    if (window == nullptr)
        return false;
    // Up and right turn the wheel forwards; any other word that key_code knows turns it backwards.
    // Comparing codes and not words accepts whatever spellings key_code maps to the same key.
    const bool towards = code == Script::key_code("up") || code == Script::key_code("right");
    const wxPoint at = wheel_position(*window, arguments);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = towards ? wheel_notch : -wheel_notch;
    wheel.m_wheelDelta = wheel_notch;
    wheel.m_linesPerAction = 3;
    wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    wheel.m_x = at.x;
    wheel.m_y = at.y;
    wheel.SetEventObject(window);
    wheel.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(wheel);
    return true;
}

// The first `count` arguments as finite numbers; nothing, reported for the label, when any one
// is not.
std::optional<std::vector<double>> float_arguments(const std::vector<wxString>& arguments, std::size_t count,
                                                   const wxString& label)
{
    std::vector<double> values(count);
    // The size is tested before the word is read, so a short line is reported: with a count of 6,
    // five numbers fail at i = 5. Words after the first `count` are ignored.
    for (std::size_t i = 0; i < count; ++i)
        if (i >= arguments.size() || !arguments[i].ToCDouble(&values[i]) || !std::isfinite(values[i])) {
            report_script_failure(wxString::Format(" %s should be followed by %zu floats, separated by spaces.", label,
                                                   count));
            return std::nullopt;
        }
    return values;
}

double length(const point3& p)
{
    return std::sqrt(point3_dot(p, p));
}

// A right and a front vector give an orientation only when both have a length and they are
// not parallel: the view takes their cross product as its third axis.
bool usable_view_vectors(const point3& right, const point3& front)
{
    // With unit vectors the cross product's length is the sine of the angle between them, so the
    // limit does not depend on how long the script's vectors are. Right (2, 0, 0) and front (0, 5,
    // 0) give (0, 0, 1), which is usable; front (-3, 0, 0) gives length 0.
    const point3 r = point3_unit(right), f = point3_unit(front);
    const point3 cross{r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
    // The given vectors' own lengths are tested first, so a zero vector is refused whatever
    // point3_unit makes of it.
    return length(right) > 0 && length(front) > 0 && length(cross) > 1e-9;
}

outline_canvas* outline_of(const MainFrame& frame, const wxString& label)
{
    // The cast gives null both for a missing window and for one of another type, so one message
    // covers the two.
    auto* canvas = dynamic_cast<outline_canvas*>(frame.outline_window);
    if (canvas == nullptr)
        report_script_failure(" " + label + " cannot run: the main window has no 3-D view.");
    return canvas;
}

bool orient_3d(const MainFrame& frame, const std::vector<wxString>& arguments)
{
    const std::optional<std::vector<double>> v = float_arguments(arguments, 6, "ORIENT_3D");
    if (!v)
        return false;
    // The line gives the right vector first and the front vector second.
    const point3 right{(*v)[0], (*v)[1], (*v)[2]}, front{(*v)[3], (*v)[4], (*v)[5]};
    if (!usable_view_vectors(right, front)) {
        report_script_failure(" ORIENT_3D needs a right and a front vector that are neither zero nor parallel.");
        return false;
    }
    outline_canvas* canvas = outline_of(frame, "ORIENT_3D");
    if (canvas == nullptr)
        return false;
    // The arguments swap places here: set_viewpoint takes the front vector first.
    canvas->set_viewpoint(front, right);
    return true;
}

bool locate_3d(const MainFrame& frame, const std::vector<wxString>& arguments)
{
    const std::optional<std::vector<double>> v = float_arguments(arguments, 3, "LOCATE_3D");
    // The canvas is looked up only once the numbers are good, so null stands for either failure,
    // and each has been reported by then.
    outline_canvas* canvas = v ? outline_of(frame, "LOCATE_3D") : nullptr;
    if (canvas == nullptr)
        return false;
    canvas->cog = point3{(*v)[0], (*v)[1], (*v)[2]};
    // Assigning the member draws nothing by itself, so a repaint is requested; false asks for it
    // without erasing the background.
    canvas->Refresh(false);
    return true;
}

}  // namespace

bool run_view_function(MainFrame& frame, const wxString& label, const std::vector<wxString>& arguments)
{
    bool done = false;
    if (label == "ORIENT_3D") {
        done = orient_3d(frame, arguments);
    } else if (label == "LOCATE_3D") {
        done = locate_3d(frame, arguments);
    } else {
        // Kept apart from `done`: a known label whose action failed still returns true, so that
        // the caller does not take it for an unknown function.
        bool known = false;
        // Neither loop stops at a match, but no label occurs twice in the two tables, so at most
        // one event is sent. A duplicate row would send a second.
        for (const key_function& function : key_functions)
            if (label == function.label) {
                known = true;
                done = run_key_function(frame, function, arguments.at(0));
            }
        for (const zoom_function& function : zoom_functions)
            if (label == function.label) {
                known = true;
                done = run_zoom_function(frame, function, arguments);
            }
        if (!known)
            return false;
    }
    if (done)
        report_script_done(label);
    return true;
}
