/*
 * Brings up the Motive API in stages, where a failed stage ends the probe: companion libraries,
 * loading the API, one start, profile and calibration, then choosing and enabling rigid bodies.
 * probe_for_optitrack drives this and runs the stages after loading inside motive_guarded. The
 * session keeps the loaded API and the started flag, so a later probe skips those two steps but
 * loads the profile and chooses the bodies again. Selections become zero-based body indices in
 * choose_optitrack_bodies, which works on numbers alone and does not call the API; -1 marks a body
 * that is not used.
 */
#include "positions/optitrack_probe.h"

#include "platform/motive_api.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>

namespace {

// Libraries the tracking API needs beside it, in the order they are checked.
constexpr const char* companion_libraries[] = {
    "libiomp5md.dll", "avcodec-57.dll", "avformat-57.dll", "avresample-3.dll", "avutil-55.dll",
    "python36.dll",   "Qt5Core.dll",    "Qt5Gui.dll",      "Qt5Multimedia.dll", "Qt5Network.dll",
    "Qt5Widgets.dll", "shiboken2.cp36-win_amd64.dll", "swscale-4.dll", "tbb.dll", "plugins\\platforms\\qwindows.dll",
};
constexpr int oldest_build = 59339;

// Stops at the first library that is missing, so one probe logs one warning even when several are
// absent.
bool companions_found(motive_library& library)
{
    for (const char* name : companion_libraries) {
        if (library.found(name))
            continue;
        // Compared as a std::string because == on two char pointers would compare addresses. The
        // plugin is loaded from a subdirectory, hence the different advice.
        if (std::string(name) == "plugins\\platforms\\qwindows.dll")
            wxLogWarning("The Motive API NPTrackingToolsx64.dll was found, but qwindows.dll was not.\nPlease copy the "
                         "Motive plugins directory to the Quorvane app directory.");
        else
            wxLogWarning("The Motive API NPTrackingToolsx64.dll was found, but %s was not.\nPlease check that this dll "
                         "is also installed.",
                         name);
        return false;
    }
    return true;
}

// TT_Initialize once per run: false when the start was refused.
bool start_once(motive_session& session)
{
    if (session.started)
        return true;
    // A refused start leaves `started` false, so the next probe calls TT_Initialize again.
    const int code = session.api->TT_Initialize();
    switch (code) {
    case 0:
        break;
    case 3:
        wxLogWarning("The Motive API was found, but TT_Initialise() failed with error %i (FAILED).", code);
        return false;
    case 10:
        wxLogWarning("The Motive API was found, but TT_Initialise() failed with error %i (UNABLE TO INITIALIZE).", code);
        return false;
    case 11:
        wxLogWarning("The Motive API was found, but TT_Initialise() failed with error %i.", code);
        return false;
    case 15:
        wxLogWarning("The Motive API was found, but TT_Initialise() failed with error %i.\nLooks like the devices are "
                     "already in use by another program.",
                     code);
        return false;
    // Codes not listed above warn but count as started, so the probe goes on and later probes do
    // not initialise again.
    default:
        wxLogWarning("The Motive API was found, but TT_Initialise() failed with error %i.\nThe software may still run "
                     "correctly.",
                     code);
        break;
    }
    session.started = true;
    return true;
}

// The two files are treated differently: a missing profile ends the probe, while a missing
// calibration is just a message. A calibration that exists but does not load is a failure.
bool load_profile_and_calibration(motive_api& api, const wxString& folder)
{
    const wxString profile = wxFileName(folder, "quorvane.motive").GetFullPath();
    if (!wxFileName::FileExists(profile)) {
        wxLogWarning("The Motive API was found and initialised, but profile:\n %s\nwas not found.", profile);
        return false;
    }
    if (api.TT_LoadProfile(std::string(profile.mb_str())) != 0) {
        wxLogWarning("The Motive API was found and initialised, but profile 'quorvane.motive' could not be "
                     "loaded.\nPlease select a valid Motive profile.");
        return false;
    }
    const wxString calibration = wxFileName(folder, "quorvane.cal").GetFullPath();
    if (!wxFileName::FileExists(calibration)) {
        wxLogMessage("Motive API file 'quorvane.cal' was not found - no camera calibration will be loaded.\nThis is OK "
                     "if the camera has an internal calibration.");
    } else if (api.TT_LoadCalibration(std::string(calibration.mb_str())) != 0) {
        wxLogWarning("The Motive API was found and initialised, but camera calibration 'quorvane.cal' could not be "
                     "loaded.\nPlease select a valid Motive camera calibration.");
        return false;
    }
    return true;
}

// The chosen bodies, with the automatic fallback to the first named body; false (warned)
// when the selection cannot be served.
bool choose_bodies(motive_api& api, int body_count, int tool_selection, int pointer_selection, tracker_tools& bodies)
{
    const optitrack_choice choice = choose_optitrack_bodies(tool_selection, pointer_selection, body_count);
    // Written even when the choice is refused, so callers may use `bodies` only after a true
    // result.
    bodies = choice.bodies;
    // An index below the count is not enough, the body must also have a name. choice.ok is tested
    // first because it guarantees a probe index of 0 or more for the name query.
    bool ok = choice.ok && !api.TT_RigidBodyName(bodies.probe).empty();
    if (ok && bodies.pointer >= 0)
        ok = !api.TT_RigidBodyName(bodies.pointer).empty();
    if (ok)
        return true;
    wxString available;
    // One pass serves both outcomes: it finds the body for the fallback and builds the list for
    // the warning.
    int first_named = -1;
    for (int body = 0; body < body_count; ++body) {
        const std::string name = api.TT_RigidBodyName(body);
        if (name.empty())
            continue;
        if (first_named < 0)
            first_named = body;
        // Shown counting from 1, so body index 2 is listed as 3.
        available += wxString::Format(" %i: '", body + 1) + wxString(name) + "'\n";
    }
    // Selection 0 alone may fall back. If body 0 has no name and body 1 has one, the probe becomes
    // 1 without a reference. The pointer is left as chosen, or at -1 when its index was past the
    // count.
    if (tool_selection == 0 && first_named >= 0) {
        bodies.probe = first_named;
        bodies.reference = -1;
        return true;
    }
    // The text is passed as an argument, not as the format, because body names in it may contain
    // percent signs.
    wxLogWarning("%s", "The Motive API was found, initialised and profile 'quorvane.motive' loaded.\nHowever, this "
                       "profile does not contain the requested tool selection.\nAvailable tools are:\n"
                           + available);
    return false;
}

void enable_only(motive_api& api, int body_count, const tracker_tools& bodies)
{
    // Clearing all bodies first keeps those enabled by the profile or an earlier probe from
    // staying on beside the chosen ones.
    for (int body = 0; body < body_count; ++body)
        api.TT_SetRigidBodyEnabled(body, false);
    for (int body : {bodies.probe, bodies.pointer, bodies.reference})
        if (body >= 0)
            api.TT_SetRigidBodyEnabled(body, true);
}

bool start_and_choose(motive_session& session, const wxString& folder, int tool_selection, int pointer_selection,
                      tracker_tools& bodies)
{
    motive_api& api = *session.api;
    if (!start_once(session))
        return false;
    // An older build gives a warning and does not stop the probe.
    if (api.TT_BuildNumber() < oldest_build)
        wxLogWarning("This version of Quorvane was built against Motive 2.3.6.\nPlease install this version, or "
                     "possibly a later one.");
    if (!load_profile_and_calibration(api, folder))
        return false;
    const int body_count = api.TT_RigidBodyCount();
    if (body_count <= 0) {
        wxLogWarning("The Motive API was found, initialised and profile 'quorvane.motive' loaded.\nHowever, this "
                     "profile does not contain any trackable bodies.");
        return false;
    }
    if (!choose_bodies(api, body_count, tool_selection, pointer_selection, bodies))
        return false;
    // Enabling comes last, so a selection that is refused changes no body's enabled state.
    enable_only(api, body_count, bodies);
    return true;
}

}  // namespace

optitrack_choice choose_optitrack_bodies(int tool_selection, int pointer_selection, int body_count)
{
    static const struct {
        int probe, reference;
    } rows[] = {{0, -1}, {0, -1}, {1, -1}, {2, -1}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    optitrack_choice choice;
    // Only the table's selections choose a probe: a value from a file outside it never asks
    // for a body that does not exist.
    bool tool_ok = false;
    // Selection 7, for example, reads row {1, 2}: probe 1 with reference 2.
    if (tool_selection >= 0 && tool_selection <= 9) {
        choice.bodies.probe = rows[tool_selection].probe;
        choice.bodies.reference = rows[tool_selection].reference;
    } else if (tool_selection >= 10 && tool_selection <= 16) {
        // Selections 10 to 16 give bodies 3 to 9, following on from the table's 0 to 2, with no
        // reference set.
        choice.bodies.probe = tool_selection - 7;
    }
    // The larger index decides for both bodies: selection 7 needs max(1, 2) < body_count, so at
    // least three bodies. A reference of -1 never matters here.
    if (choice.bodies.probe >= 0)
        tool_ok = std::max(choice.bodies.probe, choice.bodies.reference) < body_count;
    // Starts true because asking for no pointer is not an error; 1 to 3 give bodies 0 to 2, and 10
    // to 16 give 3 to 9.
    bool pointer_ok = true;
    if (pointer_selection >= 1 && pointer_selection <= 3)
        choice.bodies.pointer = pointer_selection - 1;
    else if (pointer_selection >= 10 && pointer_selection <= 16)
        choice.bodies.pointer = pointer_selection - 7;
    if (choice.bodies.pointer >= body_count) {
        pointer_ok = false;
        // Reset as well as refused, because the fallback in choose_bodies goes on with this value
        // despite the failure.
        choice.bodies.pointer = -1;
    }
    choice.ok = tool_ok && pointer_ok;
    return choice;
}

bool probe_for_optitrack(motive_session& session, const wxString& folder, int tool_selection, int pointer_selection,
                         tracker_tools& bodies)
{
    if (session.library == nullptr)
        return false;
    if (!companions_found(*session.library))
        return false;
    // Loaded once and kept in the session; after a failed load the pointer is still null, so the
    // next probe tries again.
    if (session.api == nullptr)
        session.api = session.library->load();
    if (session.api == nullptr) {
        wxLogWarning("Still couldn't load the Motive API, despite checking for libraries.\nEither libraries missing or "
                     "they are not v2.3.6.\nYou may need to (re-)install this Motive version.");
        return false;
    }
    // Set by the lambda and false until it finishes, so success needs both this flag and
    // motive_guarded's own result.
    bool ready = false;
    if (!motive_guarded([&] { ready = start_and_choose(session, folder, tool_selection, pointer_selection, bodies); }))
        return false;
    return ready;
}
