#pragma once
// The program-wide objects that start-up creates and closing and exit delete, reached through
// hooks so that the application shell does not depend on the subsystems above it. The program's
// entry installs the subsystems' own objects (install_built_program_parts) before it starts.
#include <wx/string.h>

#include <functional>

class MainFrame;
class wxLocale;
class wxNotebook;
class wxStaticText;
class wxWindow;
struct contour_object;
class calib_internals;
class image_correlation;
class reslice_internals;

struct program_parts {
    // Image-source front: creating it probes the devices and fills RES_VID_CARD_LIST.
    std::function<void()> create_image_sources;
    std::function<void()> delete_image_sources;
    // Position-sensor layer (probes for a tracker at once) and the frame-pose pairer.
    std::function<void()> create_position_sensors;
    std::function<void()> create_pairer;
    std::function<void()> delete_pairer;
    std::function<void()> delete_position_sensors;
    // The position-sensor status report of the layer, shown over the main window.
    std::function<void()> report_sensor_status;
    // Probe-motor driver; deleting it drives a running motor to its centre.
    std::function<void()> create_probe_motor;
    std::function<void()> delete_probe_motor;
    // The global colour map.
    std::function<void()> create_colour_map;
    std::function<void()> delete_colour_map;
    // The review view: a child of `parent` with the views' window style, named "review_canvas".
    std::function<wxWindow*(wxWindow* parent, long style)> create_review_view;
    // The 3-D outline view: a child of `parent` with the views' window style, named "outline_canvas".
    std::function<wxWindow*(wxWindow* parent, long style)> create_outline_view;
    // The centre and corner (lower right) views, named "centre_canvas" and "corner_canvas".
    std::function<wxWindow*(wxWindow* parent, long style)> create_centre_view;
    std::function<wxWindow*(wxWindow* parent, long style)> create_corner_view;
    // The calibration working object of the Probe calib and Cal with pointer pages; none where
    // calibration is not part of the build.
    std::function<calib_internals*()> create_calibration_object;
    std::function<void(calib_internals* object)> delete_calibration_object;
    // Names and colours the default segmentation objects.
    std::function<void(contour_object* objects)> init_object_list;
    // Deletes the correction object of the Pressure page (RES_CORRELATION).
    std::function<void(image_correlation* correction)> delete_correction;
    // Rebuilds a reslice view's image after its plane moved, raises its redisplay and commits.
    std::function<void(reslice_internals* engine)> refresh_reslice;
    // Reads a data set (and its image file); reports its own failures. True when it was read.
    std::function<bool(const wxString& path)> read_data_file;
    // Reads a template; reports its own failures. True when it was read.
    std::function<bool(const wxString& path)> read_template_file;
    // Saves the data set as a new file pair at `data_path` (the image file beside it), as Save as
    // does with its first filter, after switching recording and live imaging off. True when
    // written; a failure is logged.
    std::function<bool(const wxString& data_path)> save_data_set_as;
    // Opens a medical image or volume (DICOM, NIfTI, Analyze, NRRD, MetaImage, TIFF, plain
    // images), known by its name or first bytes, through the import as File > Open does;
    // reports its own failures. True when it was read; false, saying nothing, for a file of
    // another kind.
    std::function<bool(const wxString& path)> open_image_file;
    // Builds the Templates task page on the notebook; returns the text that shows the name of the
    // template most recently loaded. `main_window` parents the page's dialogs.
    std::function<wxStaticText*(wxNotebook* notebook, wxWindow* main_window)> create_templates_page;
    // The main window has been built: the subsystems connect their notices and progress to it.
    std::function<void(MainFrame* frame)> main_frame_built;
    // Nobody is left to watch (the program is ending, its display may be gone): the subsystems
    // show no more progress or notices.
    std::function<void()> quiet_files;
    // Runs a script file, saving its log to the second path when that is not empty; true when
    // the script ran without error. An unattended run answers no question.
    std::function<bool(const wxString& script, const wxString& log, bool unattended)> run_script;
    // Builds the Scripts page in the task notebook.
    std::function<void(wxNotebook* notebook, MainFrame* frame)> create_scripts_page;
    // RF probe data and strain work arrays, released at exit.
    std::function<void()> clear_probe_data;
    std::function<void()> free_work_arrays;
};

// The hooks in force; empty until the program's entry installs them.
program_parts& installed_program_parts();
