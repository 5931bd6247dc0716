#pragma once
// The Record task page: the automatic file name, the probe calibration, the image source and
// the position sensor, and the recording settings. It owns the recorder that the Record, Clear
// and Play tools drive, and keeps every label and control in step with the resources.
#include "positions/recording_control.h"
#include "resources/base_functor.h"

#include <memory>

#include "app/side_pane_page.h"

class MainFrame;
class wxChoice;
class wxNotebook;
class wxRadioBox;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

class record_page : public side_pane_page {
public:
    record_page(wxNotebook* notebook, MainFrame& frame);
    ~record_page() override;

    // The page of the frame's task notebook; null before it is built.
    static record_page* of(MainFrame& frame);

    recording_control& recorder() { return *recorder_; }

    // The change procedure: labels, controls, the Record tool and the automatic file names.
    void record_changed();

    void on_file_stub(const wxString& text);
    void on_use_positions(int selection);
    void on_video_rate(int selection);
    void on_gating_threshold(int tenths);
    void on_display_limit(int selection);
    void on_image_format(int selection);
    void on_data_format(int selection);

    wxTextCtrl* file_stub = nullptr;
    wxStaticText* calibration_date = nullptr;
    wxStaticText* probe_name = nullptr;
    wxStaticText* calibrated_depth = nullptr;
    wxStaticText* image_source = nullptr;
    wxStaticText* position_sensor = nullptr;
    wxChoice* use_positions = nullptr;
    wxChoice* video_rate = nullptr;
    wxSpinCtrl* gating_threshold = nullptr;
    wxChoice* display_limit = nullptr;
    wxRadioBox* image_format = nullptr;
    wxRadioBox* data_format = nullptr;

private:
    void build_rows();
    void fill_from_resources();
    void show_position_sensor(const char* where);
    void show_settings();
    void enable_record_tool();
    void show_auto_correct_choice();
    void name_files();

    MainFrame& frame_;
    std::unique_ptr<recording_tools> tools_;
    std::unique_ptr<recording_control> recorder_;
    std::unique_ptr<pmf_functor<record_page>> changed_proc_;
};
