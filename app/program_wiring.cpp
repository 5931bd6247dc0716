// The subsystems' own objects take the places of the stand-ins. Compiled into the executable
// only, so that the shell's library does not depend on the subsystems above it.
#include "app/program_wiring.h"

#include "app/main_frame.h"
#include "app/program_parts.h"
#include "app/program_life.h"

#include "files/data_set_io.h"
#include "files/file_gate.h"
#include "files/line_codecs.h"
#include "files/open_choice.h"
#include "files/save_as_plan.h"
#include "files/segmentation_filing.h"
#include "files/template_file.h"
#include "files/gui/file_menu_hooks.h"
#include "files/gui/templates_page.h"
#include "files/gui/toolkit_file_ui.h"
#include "acquisition/flapping.h"
#include "calibration/calib_internals.h"
#include "calibration/probe_calib_page.h"
#include "acquisition/qv_video_capture.h"
#include "import/dicom_import_services.h"
#include "import/dicom_utility.h"
#include "import/gui/toolkit_grey_image_loader.h"
#include "import/gui/toolkit_import_ui.h"
#include "platform/simulated_trackers.h"
#include "positions/live_pos.h"
#include "positions/recording_control.h"
#include "positions/paired_frame_access.h"
#include "positions/gui/toolkit_report_ui.h"
#include "positions/posinfo.h"
#include "reslice/gui/reslice_program_parts.h"
#include "reslice/gui/reslice_view_services.h"
#include "strain/gui/strain_program_parts.h"
#include "surfaces/surface_build_progress.h"
#include "surfaces/surface_cut_planes.h"
#include "thickness/gui/thickness_program_parts.h"
#include "thickness/imported_volume.h"
#include "thickness/thickness_measure.h"
#include "views/globcmap.h"
#include "outline/outline_canvas.h"
#include "segmentation/review_contour_tools.h"
#include "views/centre_canvas.h"
#include "views/corner_canvas.h"
#include "views/review_canvas.h"
#include "views/review_picture.h"
#include "config/config_controls.h"
#include "script/gui/scripts_page.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include <wx/msgdlg.h>

#include <memory>

namespace {

std::unique_ptr<qv_video_capture> image_sources;

std::unique_ptr<toolkit_file_ui> file_dialogs;

std::unique_ptr<simulated_tracker_line> simulated_tracker;
std::unique_ptr<simulated_motive> simulated_optitrack;
std::unique_ptr<posinfo> position_sensors;
std::unique_ptr<live_pos> frame_pose_pairer;
std::unique_ptr<toolkit_report_ui> report_screen;

// The pairer's cues ring the toolkit's bell; its sweep end and jump reach the recorder.
void create_frame_pose_pairer()
{
    live_pos_hooks hooks;
    hooks.cue = [](pairing_cue) { wxBell(); };
    hooks.end_sweep = [] {
        if (main_frame_ptr)
            main_frame_ptr->EndSweep();
    };
    hooks.press_clear_tool = [] {
        if (main_frame_ptr)
            main_frame_ptr->PressClearTool();
    };
    frame_pose_pairer = std::make_unique<live_pos>(std::move(hooks));
    installed_paired_frame_reader() = read_paired_frame;
    // A stop of recording waits for what the image source and the pairer hold of its frames.
    installed_recording_backlog() = [](std::uint64_t before) {
        recording_backlog backlog;
        if (image_sources)
            backlog.source = image_sources->backlog_before(before);
        if (frame_pose_pairer)
            backlog.pairing = frame_pose_pairer->frames_waiting_before(before);
        return backlog;
    };
}

// The layer probes at once; a simulated tracker, when asked for, answers on the port whatever
// its configured name.
void create_position_sensors()
{
    simulated_tracker = start_requested_simulated_tracker();
    simulated_optitrack = start_requested_simulated_motive();
    install_motive_library(simulated_optitrack.get());
    posinfo_hooks hooks;
    if (simulated_tracker)
        hooks.port_device = [](const wxString&) { return wxString(simulated_tracker->port_path()); };
    hooks.polaris_warning_box = [](const wxString& message) {
        wxMessageBox(message, "Polaris warning", wxOK | wxICON_EXCLAMATION);
    };
    // The tracker's samples are published on the idle pass the reader thread wakes. The program's
    // life outlives the sensors: they go with the main window. Without one no pump runs.
    hooks.wake = [life = the_program] {
        if (life)
            life->wake_idle_pass();
    };
    position_sensors = std::make_unique<posinfo>(std::move(hooks));
    report_screen = std::make_unique<toolkit_report_ui>();
    install_sensor_report_ui(report_screen.get());
}

dicom_import_services dicom_import;
std::unique_ptr<toolkit_import_ui> import_dialogs;
toolkit_grey_image_loader plain_images;

// Reading and saving show their progress and notices over the main window, the toolbar's
// frame count follows a data set read, and the Landmarks page's lists follow the data set's
// landmarks and curves when it is cleared or read.
void connect_file_ui(MainFrame* frame)
{
    file_dialogs = std::make_unique<toolkit_file_ui>(
        frame,
        [frame] {
            frame->LandmarksChanged();
            frame->CurvesChanged();
        },
        [frame](long frames) { frame->frame_count_label->SetLabel(frame->frame_count_text(-1, static_cast<int>(frames))); });
    install_file_ui(file_dialogs.get());
    import_dialogs = std::make_unique<toolkit_import_ui>(frame);
    install_import_ui(import_dialogs.get());
    install_toolkit_image_loader(&plain_images);
    // Notices must not be parented to a window that is gone: back to the log with the frame.
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame) {
            install_file_ui(nullptr);
            file_dialogs.reset();
            install_import_ui(nullptr);
            import_dialogs.reset();
        }
        event.Skip();
    });
}

// The views' thickness probes measure on the imported volume, whose state the import keeps.
void install_thickness_measurement()
{
    install_imported_volume_query([] {
        return imported_volume_facts{dicom_utility::data_loaded, dicom_utility::slice_thickness, dicom_utility::padding_value};
    });
    installed_thickness_measurement() = [](thickness& measurement, const thickness_request& request) {
        measurement.measure(request.frame, request.point, request.direction, request.in_frame, request.inner_layer,
                            request.outer_layer, request.prior);
        return measurement.fit_ok ? 1 : 0;
    };
}

} // namespace

void install_built_program_parts()
{
    program_parts& parts = installed_program_parts();
    install_line_codecs();
    install_dicom_import(&dicom_import);
    install_thickness_measurement();
    install_thickness_program_parts();
    parts.read_data_file = try_read_quorvane_file;
    // Whatever the name, a FIFO, device or folder named on the command line is refused by name.
    parts.open_image_file = [](const wxString& path) {
        if (file_gate::refuse_logged(path))
            return false;
        return is_medical_image_file(path) && open_dicom(path);
    };
    parts.read_template_file = try_read_template_file;
    parts.save_data_set_as = [](const wxString& data_path) {
        if (main_frame_ptr)
            main_frame_ptr->StopRecordAndLive();
        return save_data_set_as(plan_save_as(current_data_kind(), 0, data_path));
    };
    parts.init_object_list = init_object_list;
    parts.create_templates_page = [](wxNotebook* notebook, wxWindow* main_window) {
        return create_templates_task_page(notebook, main_window)->recent_template_text();
    };
    parts.main_frame_built = connect_file_ui;
    parts.quiet_files = [] { install_file_ui(nullptr); };
    parts.create_scripts_page = [](wxNotebook* notebook, MainFrame* frame) {
        frame->scripts = new scripts_page(notebook, frame);
    };
    parts.run_script = [](const wxString& script, const wxString& log, bool unattended) {
        return main_frame_ptr != nullptr && main_frame_ptr->scripts != nullptr &&
               main_frame_ptr->scripts->batch_run(script, log, unattended);
    };
    parts.create_image_sources = [] {
        image_sources = std::make_unique<qv_video_capture>(make_image_source_backends());
        installed_live_source_link() = {[] { return image_sources->type(); },
                                        [](const std::uint8_t* rgb, int width, int height) {
                                            return image_sources->inject_image(rgb, width, height);
                                        }};
    };
    parts.delete_image_sources = [] {
        installed_live_source_link() = {};
        image_sources.reset();
    };
    parts.create_position_sensors = create_position_sensors;
    parts.report_sensor_status = [] {
        if (position_sensors)
            position_sensors->sensor_diagnostics();
    };
    parts.create_pairer = create_frame_pose_pairer;
    parts.delete_pairer = [] {
        installed_paired_frame_reader() = {};
        frame_pose_pairer.reset();
    };
    parts.delete_position_sensors = [] {
        install_sensor_report_ui(nullptr);
        report_screen.reset();
        position_sensors.reset();
        simulated_tracker.reset();
        install_motive_library(nullptr);
        simulated_optitrack.reset();
    };
    parts.create_colour_map = [] { global_cmap = new globcmap_t; };
    parts.delete_colour_map = [] {
        delete global_cmap;
        global_cmap = nullptr;
    };
    parts.create_review_view = [](wxWindow* parent, long style) {
        auto* canvas = new review_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "review_canvas");
        install_review_contour_tools(*canvas);
        return canvas;
    };
    parts.create_outline_view = [](wxWindow* parent, long style) {
        return new outline_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "outline_canvas");
    };
    parts.create_centre_view = [](wxWindow* parent, long style) {
        return new centre_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "centre_canvas");
    };
    parts.create_corner_view = [](wxWindow* parent, long style) {
        return new corner_canvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "corner_canvas");
    };
    parts.create_probe_motor = [] { probe_motor = new flapping; };
    // Deleting the driver drives a homed motor back to its centre.
    parts.delete_probe_motor = [] {
        delete probe_motor;
        probe_motor = nullptr;
    };
    install_calibration_review_hooks();
    installed_calibration_page_hooks().image_scale = [](double& x, double& y) {
        return image_sources && image_sources->get_image_scale(x, y);
    };
    parts.create_calibration_object = [] { return new calib_internals; };
    parts.delete_calibration_object = [](calib_internals* object) { delete object; };
    install_reslice_program_parts(parts);
    install_strain_program_parts(parts);
    install_reslice_view_hooks();
    install_surface_services();
    installed_surface_progress_update() = [](wxProgressDialog* dialog, int value, const wxString& message) {
        return dialog->Update(value, message);
    };
    installed_config_hooks().rf_auto_crop = [] {
        if (image_sources)
            image_sources->rf_auto_crop();
    };
    installed_config_hooks().pre_get_vector_timing = [](int mode) {
        if (image_sources)
            image_sources->pre_get_vector_timing(mode);
    };
    installed_file_menu_hooks().before_template_save = [] {
        if (image_sources)
            image_sources->before_template_save();
    };
}
