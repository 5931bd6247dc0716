#pragma once
// The real main frame with its configuration dialogs, and ways to drive their controls.
#include "app/main_frame.h"
#include "config/config_controls.h"
#include "frame_fixture.h"

#include <gtest/gtest.h>

class wxDialog;
class wxSlider;

// Chooses image source `index` in the image configuration dialog, as the user does.
void choose_image_source(int index);

class config_dialog_test : public testing::Test {
protected:
    config_dialog_test();

    config_controls& controls() { return *current_config_controls(); }
    wxDialog* dialog(config_dialog which) const { return frame->config_dialogs[static_cast<int>(which)]; }

    // Sends the event a user's move of a slider sends (the slider shows the position first).
    static void move_slider(wxSlider* slider, int position);
    // Sends a control's command event of `type` from the control, as the toolkit does.
    static void send_command(wxWindow* control, wxEventType type, int selection_or_state = 0, const wxString& text = {});
    // Saves a picture of a shown dialog as <name>.png in the build folder.
    static void save_picture(wxDialog* dialog, const wxString& name);

    qv_test::frame_fixture fixture;
    MainFrame* frame = nullptr;
};
