#pragma once
// The RF Oscilloscope view page: which signal, steering angle, vectors and samples of the
// current frame the lower view draws as traces, its vertical range and axis ticks.
#include "view_pages/gui/view_page_panel.h"

class rf_scope_view_page final : public view_page_panel {
public:
    rf_scope_view_page(wxNotebook* notebook, MainFrame& frame);

    void changed();
    void angle_moved(int position);
    void vectors_moved(int position);
    void start_vector_moved(int position);
    void samples_moved(int position);
    void start_sample_moved(int position);
    void display_chosen(int selection);
    void gain_moved(int position);
    void axes_clicked(bool checked);

    wxChoice* display = nullptr;
    wxSlider* angle = nullptr;
    wxSlider* vectors = nullptr;
    wxSlider* start_vector = nullptr;
    wxSlider* samples = nullptr;
    wxSlider* start_sample = nullptr;
    wxSlider* gain = nullptr;

private:
    void reset_vector_sliders();
    void reset_sample_sliders();
};

// Whether the page can show RF data now, from the probe definition, the image source and the
// frames (the probe's rate blocks stand for its sampling entries).
bool rf_scope_viable_now();
