#pragma once
// The Pressure task page: correcting the loaded data set's positions (and probe pressure)
// from its images, the largest data movement of each sweep, accepting or rejecting the
// pending correction (RES_CORRELATION), and the automatic correction while recording.
#include "resources/base_functor.h"

#include "app/side_pane_page.h"

#include <memory>
#include <vector>

class MainFrame;
class wxButton;
class wxChoice;
class wxNotebook;
class wxSlider;
class wxStaticText;

class pressure_page : public side_pane_page {
public:
    pressure_page(wxNotebook* notebook, MainFrame& frame);
    ~pressure_page() override;

    // The page of the frame's task notebook; null before it is built.
    static pressure_page* of(MainFrame& frame);

    // The change procedure: a pending job dropped when the data change, the slider's range,
    // the buttons' states and the automatic-correction choice.
    void pressure_changed();

    void correct(bool pressure);
    void choose_sweep();
    void accept();
    void reject();
    void choose_auto_correction(int selection);

    wxChoice* auto_correct = nullptr;
    wxButton* correct_positions = nullptr;
    wxButton* correct_pressure = nullptr;
    wxSlider* sweep = nullptr;
    wxStaticText* first_result = nullptr;
    wxStaticText* second_result = nullptr;
    wxButton* reject_button = nullptr;
    wxButton* accept_button = nullptr;

    // Largest data movement of each sweep (cm) of the pending correction; empty without one.
    std::vector<double> position_movement;
    std::vector<double> pressure_movement;

private:
    void build_rows();
    void enable_correct_buttons();
    // The chosen sweep, 0-based, lowered to the last sweep.
    int chosen_sweep() const;
    void show_results(int sweep_index);
    void drop_job();
    void replace_review_plane();

    MainFrame& frame_;
    std::unique_ptr<pmf_functor<pressure_page>> changed_proc_;
};
