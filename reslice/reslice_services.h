#pragma once
// What reslicing uses of the subsystems that sit above it in the library graph (surfaces,
// strain imaging, the Pressure page, the main window's dialogs): hooks that the program fills
// at start-up. Unfilled, as in tests of reslicing alone, they give nothing, or the plain rule
// the hook describes.
#include "files/frame_pictures.h"

#include <wx/string.h>

#include <cstdint>

#include <functional>
#include <memory>

class surface_interp;
struct crossing_list;

// A progress window of a build; false from update when the user cancelled.
class build_progress {
public:
    virtual ~build_progress() = default;
    virtual bool update(int value, const wxString& message) = 0;
};

struct reslice_services {
    // The surface's crossing list with the entry's plane moved by `offset` along its normal,
    // at pixel subsampling `sub`; false (and the list left empty) when the surface gives none.
    std::function<bool(surface_interp* surface, int entry, int sub, double offset, crossing_list& out)>
        surface_intersection;
    // Strain of motor-swept RF volumes and of freehand RF frames, brought up to date.
    std::function<void()> generate_3d_elastogram;
    std::function<void()> generate_freehand_3d_elastogram;
    // A modal progress window over the main window, or none.
    std::function<std::unique_ptr<build_progress>(const wxString& title, const wxString& message, int range)>
        open_progress;
    // Saves packed RGB of width x height as a picture; false after the failure was reported.
    std::function<bool(std::uint8_t* rgb, int width, int height, const wxString& path, picture_type type)>
        save_picture;
    // The 1-based sweep chosen on the Pressure page.
    std::function<int()> pressure_sweep;
    // A Yes/No question over the main window; true for Yes.
    std::function<bool(const wxString& caption, const wxString& question)> ask_yes_no;
};

reslice_services& installed_reslice_services();
// Puts the defaults back (tests).
void install_default_reslice_services();
