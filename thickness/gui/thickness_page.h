#pragma once
// The Thickness task page: the technique and model parameters of the cortical thickness
// measurement, the surface operations (map, compare, save, load, create a cortical layer) and
// the density estimate. Every setting is a resource; the page's change procedure keeps the
// controls in step with them and rebuilds the surface lists when objects or surfaces change.
#include "resources/base_functor.h"

#include "app/side_pane_page.h"

#include <array>
#include <memory>

class MainFrame;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class thickness_page final : public side_pane_page {
public:
    thickness_page(wxNotebook* notebook, MainFrame& frame);
    ~thickness_page() override;

    // The page of the frame's task notebook; null before it is built.
    static thickness_page* of(const MainFrame& frame);

    void changed();
    // Writes the chosen technique's preset and enables the controls it leaves to the user.
    void apply_technique();
    // Enables the surface operations when the current choice names an object.
    void surface_chosen();
    // The object of the current-surface choice's item, -1 for "(none)" or no selection.
    int current_object() const;
    // The alternate choice's position, which is the object's index; -1 without a selection.
    int alternate_object() const;
    // The current-surface choice's text: the object's name, or empty.
    wxString current_object_name() const;
    // A parameter box's text entered: the resource takes the number or becomes unset.
    void parameter_entered(int id, const wxString& text);

    wxSlider* line_length = nullptr;
    wxStaticText* width_text = nullptr;
    wxSlider* line_width = nullptr;
    wxChoice* technique = nullptr;
    // inner, outer, metal, thresholding, local peak, smoothed density, post-correction, endo
    std::array<wxCheckBox*, 8> model_boxes{};
    // outer, cortical and inner density, in-plane and out-of-plane FWHM
    std::array<wxTextCtrl*, 5> parameters{};
    wxButton* estimate = nullptr;
    wxButton* convert = nullptr;
    wxChoice* current_surface = nullptr;
    wxButton* map_over = nullptr;
    wxButton* compare = nullptr;
    wxButton* save_results = nullptr;
    wxButton* load_results = nullptr;
    wxChoice* alternate_surface = nullptr;
    wxButton* create = nullptr;
    std::array<wxCheckBox*, 3> create_boxes{};  // inner, outer, caps

private:
    void build();
    void rebuild_surface_lists();
    void show_parameters();
    void show_line_width();
    void enable_surface_operations(bool enabled);

    MainFrame& frame_;
    std::unique_ptr<pmf_functor<thickness_page>> changed_proc_;
    std::array<int, 200> object_index_{};
    int none_index_ = -1;
};
