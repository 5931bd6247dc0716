// The six menus and the toolbar of the main frame, their images and their first states.
#include "app/main_frame.h"

#include "app/control_ids.h"
#include "app/tool_icons.h"
#include "resources/resource_record.h"

#include <wx/imagpng.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

namespace {

struct menu_entry {
    int id;  // 0 for a separator
    const char* label;
    const char* help;
};

// Adds the entries in list order, which is the order on screen. The id is tested before the texts
// are converted, so separators can carry null pointers. In a label, the part after the tab is the
// shortcut that wxWidgets registers for the item.
void append_entries(wxMenu* menu, std::initializer_list<menu_entry> entries)
{
    for (const menu_entry& entry : entries) {
        if (entry.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(entry.id, wxString::FromUTF8(entry.label), wxString::FromUTF8(entry.help));
    }
}

// One toolbar button. The kind decides whether it springs back, stays down or belongs to a radio
// group, and slot is the index of its picture in tool_bitmaps.
struct tool_entry {
    int id;
    const char* label;
    wxItemKind kind;
    int slot;
    const char* help;
};

} // namespace

void MainFrame::build_menus()
{
    // Read once, here, to set the first state of the opening commands.
    const bool no_frames = res->buf_frames->read(controls_listener) == 0;
    file_menu = new wxMenu;
    append_entries(file_menu, {
        {ID_FILE_NEW, "&New...\tCtrl+N", "Close the current data set"},
        {ID_FILE_OPEN, "&Open...\tCtrl+O", "Open a new data set"},
        {ID_FILE_OPEN_DIR, "&Open directory...\tCtrl+D", "Search a directory for files"},
        {ID_FILE_SAVE, "&Save\tCtrl+S", "Save the current data"},
        {ID_FILE_SAVE_AS, "Save &as...\tCtrl+A", "Save the current data as a new file name"},
        {ID_FILE_CLOSE, "&Close\tCtrl+C", "Close the current data set"},
        {0, nullptr, nullptr},
        {ID_FILE_EDIT_COMMENT, "Edit comment", "Add, edit or view a comment saved with this data"},
        {0, nullptr, nullptr},
        {ID_FILE_EXPORT_FRAMES, "Export frames", "Export individual images in Quorvane or image formats"},
        {ID_FILE_EXPORT_VOLUMES, "Export volumes", "Export a pair of volumes from a multiple volume data set"},
        {ID_FILE_EXPORT_VOXELS, "Export voxels", "Export a regular isotropic volume of data in Quorvane format"},
        {0, nullptr, nullptr},
        {ID_FILE_GRAB_REVIEW, "Grab review window", "Grab the review window and save to an image file"},
        {ID_FILE_GRAB_3D, "Grab 3D window", "Grab the 3D window and save to an image file"},
        {ID_FILE_GRAB_CENTRE, "Grab centre/left window",
         "Grab the lower centre or left hand window and save to an image file"},
        {ID_FILE_GRAB_RIGHT, "Grab right window", "Grab the lower right hand window and save to an image file"},
        {0, nullptr, nullptr},
        {ID_FILE_OPEN_TEMPLATE, "Open template", "Set current settings from a template file"},
        {ID_FILE_SAVE_TEMPLATE, "Save as template", "Save current settings as a new template file"},
        {0, nullptr, nullptr},
        {ID_FILE_QUIT, "&Quit\tCtrl+Q", "Exit quorvane."},
    });
    // A data set or template can be opened only while no frames are held, so these three start
    // enabled just in that case.
    for (int id : {ID_FILE_OPEN, ID_FILE_OPEN_DIR, ID_FILE_OPEN_TEMPLATE})
        file_menu->Enable(id, no_frames);
    // These start disabled whatever the frame count is. The review and 3D window grabs and saving
    // a template are not in the list and stay enabled.
    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_FILE_EDIT_COMMENT, ID_FILE_EXPORT_FRAMES,
                   ID_FILE_EXPORT_VOLUMES, ID_FILE_EXPORT_VOXELS, ID_FILE_GRAB_CENTRE, ID_FILE_GRAB_RIGHT})
        file_menu->Enable(id, false);
    // The values are dropped, so these two reads matter only for the listener passed to them. They
    // look removable but are not plain reads.
    res->pos_rec->read(controls_listener);
    res->current_visual_page->read(controls_listener);

    // Decided once, while the menus are built: without the spine task its entries are left out of
    // the Task and Visual menus altogether, not greyed.
    const bool spine = res->spine_task->read();
    task_menu = new wxMenu;
    append_entries(task_menu, {
        {ID_TASK_TEMPLATES, "&Templates", "Choose a template file to load"},
        {ID_TASK_RECORD, "&Record", "Record freehand 3D data"},
        {ID_TASK_PROBE_CALIB, "Probe ca&lib", "Perform spatial calibration"},
        {ID_TASK_ISOCENTRE, "&Isocentre", "Calibrate to isocentre"},
        {ID_TASK_POINTER, "&Pointer", "Calibrate pointing device"},
        {ID_TASK_CAL_WITH_POINTER, "Cal &with pointer", "Perform spatial calibration with pointer"},
        {ID_TASK_PRESSURE, "Pr&essure", "Correction of probe pressure artefacts"},
        {ID_TASK_DRAW, "&Draw", "Draw and measure objects"},
        {ID_TASK_LANDMARKS, "&Landmarks", "View landmark information"},
        {ID_TASK_STRAIN, "&Strain", "View and process strain images"},
        {ID_TASK_THICKNESS, "Thic&kness", "Calculation of cortical thickness"},
        {ID_TASK_FIT_SHAPE_MODEL, "&Fit shape model", "Fit shape model"},
        {ID_TASK_SCRIPT, "S&cript", "Run Script"},
    });
    if (spine)
        append_entries(task_menu, {{ID_TASK_SPINE, "Spi&ne", "Assessment of spine"}});

    // Live mode greys the views listed in the loop below. None and Thickness are not in that loop
    // and remain available.
    const bool live = res->toggle_live->read();
    visual_menu = new wxMenu;
    append_entries(visual_menu, {
        {ID_VISUAL_NONE, "&None", "Clear the lower visual pane"},
        {ID_VISUAL_ORTHO, "&Orthographic", "Display two additional mutually orthogonal planes"},
        {ID_VISUAL_RESLICE, "&Reslice", "Display an arbitrarily orientable plane"},
        {ID_VISUAL_ISOCENTRE, "&Isocentre", "Display a plane oriented with the external coordinates"},
        {ID_VISUAL_PANORAMA, "&Panorama", "Display an extended field-of-view image"},
        {ID_VISUAL_PRESSURE, "Pr&essure", "Display a plane oriented for probe pressure correction"},
        {ID_VISUAL_RF_SCOPE, "RF oscillo&scope", "Display RF traces on an oscilloscope"},
        {ID_VISUAL_THICKNESS, "Thic&kness", "Visualisation of cortical thickness"},
    });
    for (int id : {ID_VISUAL_ORTHO, ID_VISUAL_RESLICE, ID_VISUAL_ISOCENTRE, ID_VISUAL_PANORAMA, ID_VISUAL_PRESSURE})
        visual_menu->Enable(id, !live);
    // The oscilloscope does not depend on live directly here; its state comes from the result of
    // update_rfscope_viable().
    visual_menu->Enable(ID_VISUAL_RF_SCOPE, update_rfscope_viable());
    if (spine) {
        append_entries(visual_menu, {{ID_VISUAL_SPINE, "Spi&ne", "Spine measurements"}});
        // The spine view follows the same live rule but needs its own call, because the item
        // exists only inside this branch.
        visual_menu->Enable(ID_VISUAL_SPINE, !live);
    }

    gui_menu = new wxMenu;
    // The item labelled with two spaces is a real entry with its own id, not a separator, so its
    // text can be set later through that id.
    append_entries(gui_menu, {
        {ID_GUI_WINDOWS_2D, "Windows for &2D", "Layout visualisation windows for 2D data"},
        {ID_GUI_WINDOWS_3D, "Windows for &3D", "Layout visualisation windows for 3D data"},
        {ID_GUI_COLOUR, "Window &colour", "Background colour for all data windows"},
        {ID_GUI_CONTROLS_LEFT, "Controls on &left", "Put task and visualisation pages on the left"},
        {ID_GUI_CONTROLS_RIGHT, "Controls on &right", "Put task and visualisation pages on the right"},
        {ID_GUI_CONTROLS_BOTH, "Controls &both sides", "Put task pages on the left and visualisation pages on the right"},
        {0, nullptr, nullptr},
        {ID_GUI_OPTIONS, "&Options", "Gui, mouse and shortcut options"},
        {0, nullptr, nullptr},
        {ID_GUI_CONFIG, "  ", "  "},
        {ID_GUI_PASSWORD, "Set access &password", "Set the password for enabling config mode"},
    });

    configure_menu = new wxMenu;
    append_entries(configure_menu, {
        {ID_CONFIG_IMAGE_SOURCE, "&Image source", "Setup the source for ultrasound image capture"},
        {ID_CONFIG_POSITION_SOURCE, "&Position source", "Setup the sensor to record probe positions"},
        {ID_CONFIG_PROBE_MOTOR, "Probe &motor control", "Controls for 3D probe motor"},
        {ID_CONFIG_DICOM_DISPLAY, "DIC&OM display", "Determine how DICOM data is displayed and calibrated"},
        {ID_CONFIG_RF_DISPLAY, "RF &display", "Determine how RF data is displayed"},
        {ID_CONFIG_RF_STRAIN, "RF &strain settings", "Settings for RF strain display"},
    });

    help_menu = new wxMenu;
    append_entries(help_menu, {
        {ID_HELP_INDEX, "&Help window \tF1", ""},
        {0, nullptr, nullptr},
        {ID_HELP_ABOUT, "&About...\tShift+F1", ""},
    });

    // The order of these Append calls fixes the order on the bar, not the order in which the menus
    // were built above. The bar takes ownership of the menus and the frame takes ownership of the
    // bar, so the menu members are only for access and must not be deleted.
    menu_bar = new wxMenuBar;
    menu_bar->Append(file_menu, "&File");
    menu_bar->Append(task_menu, "&Task");
    menu_bar->Append(configure_menu, "&Configure");
    menu_bar->Append(visual_menu, "&Visual");
    menu_bar->Append(gui_menu, "&GUI");
    menu_bar->Append(help_menu, "&Help");
    SetMenuBar(menu_bar);
}

// Builds in a fixed order: pictures first, then the buttons that use them, then Realize(), and
// last the pressed and enabled states.
void MainFrame::build_toolbar()
{
    toolbar = CreateToolBar(wxTB_DOCKABLE, wxID_ANY, "toolbar");
    // Must come before the first AddTool(), which takes its picture from tool_bitmaps. No buttons
    // exist yet, so this call only fills the bitmaps and sets the sizes; its steps on single tools
    // find nothing to change.
    set_toolbar_icons(res->icon_size->read());

    // The null bitmap leaves wxWidgets to make the greyed picture from the normal one. The short
    // help is empty, so no tooltip text is given; the help text is passed as the long help, which
    // the frame shows in its status bar.
    const auto add_tools = [this](std::initializer_list<tool_entry> tools) {
        for (const tool_entry& tool : tools)
            toolbar->AddTool(tool.id, tool.label, tool_bitmaps[tool.slot], wxNullBitmap, tool.kind, wxEmptyString,
                             wxString::FromUTF8(tool.help));
    };
    // The toolbar is the label's parent, as AddControl() requires, and owns it. The pointer is
    // returned so that a label whose text changes can be kept.
    const auto add_label = [this](const wxString& text, const wxSize& size, long style) {
        auto* label = new wxStaticText(toolbar, wxID_ANY, text, wxDefaultPosition, size, style, "staticText");
        toolbar->AddControl(label, wxEmptyString);
        return label;
    };

    add_tools({
        {ID_TOOL_LIVE, "Live", wxITEM_CHECK, slot_live, "Toggle between preview and review display modes"},
        {ID_TOOL_RECORD, "Record", wxITEM_CHECK, slot_record, "Toggle recording of US data"},
        {ID_TOOL_CLEAR, "Clear", wxITEM_NORMAL, slot_clear, "Clear recorded US data"},
        {ID_TOOL_PLAY, "Play", wxITEM_CHECK, slot_play, "Play/Pause recorded US data"},
    });
    toolbar->AddSeparator();
    // Passing 0 for both values resets the remembered rate and count, so the text starts as "0
    // frames recorded." The fixed width of 180 and wxST_NO_AUTORESIZE keep later, longer or
    // shorter texts from moving the tools beside it.
    frame_count_label = add_label(frame_count_text(0, 0), wxSize(180, -1), wxST_NO_AUTORESIZE);
    toolbar->AddSeparator();
    add_label("Tool: ", wxDefaultSize, 0);
    // Neighbouring radio tools form one group, so pressing one releases the others. Lock zoom is a
    // check tool, which keeps it out of the group; a different kind placed between the radio tools
    // would split them.
    add_tools({
        {ID_TOOL_DRAG, "Drag", wxITEM_RADIO, slot_drag, "Rotation of 3D data or windowing of DICOM data"},
        {ID_TOOL_SELECT, "Select", wxITEM_RADIO, slot_select, "Select a region for processing"},
        {ID_TOOL_MARK, "Mark", wxITEM_RADIO, slot_mark, "Mark locations in the windows"},
        {ID_TOOL_DRAW, "Draw", wxITEM_RADIO, slot_draw, "Outline features in the review window"},
        {ID_TOOL_MEASURE, "Measure", wxITEM_RADIO, slot_measure, "Measure lengths in the review window"},
        {ID_TOOL_ERASE, "Erase", wxITEM_RADIO, slot_erase, "Erase components in the windows"},
        {ID_TOOL_DRAG_ZOOM, "Drag zoom", wxITEM_RADIO, slot_drag_zoom, "Click and drag to zoom the windows"},
        {ID_TOOL_LOCK_ZOOM, "Lock zoom", wxITEM_CHECK, slot_lock_zoom, "Do not adjust zoom for window size"},
    });
    toolbar->AddSeparator();
    add_label("Display: ", wxDefaultSize, 0);
    // Landmarks and objects are added with their "off" pictures. set_initial_tool_states() swaps
    // them if the stored settings say so.
    add_tools({
        {ID_TOOL_INVERT_IMAGE, "Invert Image", wxITEM_NORMAL, slot_invert,
         "Flip the image vertically in the review window"},
        {ID_TOOL_SINGLE_FRAME, "Single frame", wxITEM_CHECK, slot_single_frame,
         "Display only the current frame in the 3D window"},
        {ID_TOOL_ALL_FRAMES, "All frames", wxITEM_CHECK, slot_all_frames, "Display all frames in the 3D window"},
        {ID_TOOL_SHOW_LANDMARKS, "Display landmarks", wxITEM_CHECK, slot_landmarks_off,
         "Display landmarks in all windows"},
        {ID_TOOL_SHOW_OBJECTS, "Display objects", wxITEM_CHECK, slot_objects_off,
         "Display any contours or surfaces in all windows"},
    });
    toolbar->AddSeparator();
    // wxWidgets shows added tools only after Realize(), so it has to follow the last AddTool() and
    // AddControl().
    toolbar->Realize();
    set_initial_tool_states();
}

// Toggling tools from code sends no events, so the handlers in main_frame_commands.cpp do not run
// from here. Where a stored setting has to change as well, it is written explicitly.
void MainFrame::set_initial_tool_states()
{
    const auto* sources = res->vid_card_list->read(controls_listener);
    // A null list and an empty one both count as having no source.
    const bool no_sources = !sources || sources->empty();
    // The listener is passed only when there is no source, since only then does the pointer decide
    // whether Live is usable. Both branches yield the same test, a nonzero pointer_source.
    const bool pointer = no_sources ? res->pointer_source->read(controls_listener) != 0
                                    : res->pointer_source->read() != 0;
    // With at least one source Live is enabled whatever the pointer is; with none, the pointer
    // alone decides.
    toolbar->EnableTool(ID_TOOL_LIVE, !no_sources || pointer);
    toolbar->EnableTool(ID_TOOL_CLEAR, false);
    toolbar->EnableTool(ID_TOOL_PLAY, false);
    // These two press the buttons only: outline_clear and res->tool are not written here.
    toolbar->ToggleTool(ID_TOOL_SINGLE_FRAME, true);
    toolbar->ToggleTool(ID_TOOL_DRAG, true);

    // A display forced on by the last run's tool or task is not restored: keep the user's bit.
    const auto settle_display = [this](long_res_t* setting, int tool_id, int on_slot) {
        // Bit 0 is the user's choice and bit 1 the forcing, as in force_display(). A stored 2
        // becomes 0 and the button stays up; 3 becomes 1 and the button goes down; 1 is not
        // rewritten, but its button is pressed.
        const int value = setting->read();
        if (value == 0)
            return;
        if (value & 2)
            setting->write(value & 1);
        // Tests the value read at the start. That is still right after the write above, which
        // leaves bit 0 unchanged.
        if ((value & 1) && tool_id != 0) {
            set_tool_image(tool_id, on_slot);
            toolbar->ToggleTool(tool_id, true);
        }
    };
    settle_display(res->see_draw, ID_TOOL_SHOW_OBJECTS, slot_objects_on);
    settle_display(res->see_mark, ID_TOOL_SHOW_LANDMARKS, slot_landmarks_on);
    // The same reduction without a button or picture: 2 becomes 0 and 3 becomes 1.
    const int ssm = res->see_ssm->read();
    if (ssm != 0 && (ssm & 2))
        res->see_ssm->write(ssm & 1);
}

void MainFrame::set_tool_image(int tool_id, int slot)
{
    // Tools not in the toolbar are skipped, which lets set_toolbar_icons() run before any have
    // been added.
    if (toolbar->FindById(tool_id))
        toolbar->SetToolNormalBitmap(tool_id, tool_bitmaps[slot]);
}

// Redraws every picture for one of three sizes and hands them to the tools already present. It
// serves both the first build and a later change of size, and keeps each button's pressed state.
void MainFrame::set_toolbar_icons(int size)
{
    // -1 asks for a size chosen by the frame's width: up to 1280 gives 0, up to 1920 gives 1 and
    // anything wider gives 2, so a frame 1600 wide gets the middle set.
    if (size == -1) {
        const int width = IsIconized() ? GetRect().width : GetSize().x;
        size = width <= 1280 ? 0 : width <= 1920 ? 1 : 2;
    }
    // Checked first because this function can run more than once and the handler should be
    // registered a single time. wxImage owns it from then on.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    // Brings other values into range, so set is a valid index for both size tables: 0 and below
    // give 0, and 2 and above give 2.
    const int set = size < 1 ? 0 : size == 1 ? 1 : 2;
    const int pixels = tool_image_sizes[set];
    // slot_unused_24 is the exclusive end of the slots drawn here.
    for (int slot = 0; slot < slot_unused_24; ++slot)
        tool_bitmaps[slot] = wxBitmap(draw_tool_image(slot, pixels));
    toolbar->SetToolBitmapSize(wxSize(pixels, pixels));
    toolbar->SetToolSeparation(std::array{22, 30, 40}[set]);

    // Play shows the pause picture while it is down, so the state is read in order to restore the
    // matching picture. The FindById() test comes first because GetToolState() needs an existing
    // tool.
    const bool play_down = toolbar->FindById(ID_TOOL_PLAY) && toolbar->GetToolState(ID_TOOL_PLAY);
    // Tools keep the bitmap they were given, so refilling tool_bitmaps does not change them; each
    // one has to be handed its new picture.
    set_tool_image(ID_TOOL_LIVE, slot_live);
    set_tool_image(ID_TOOL_RECORD, slot_record);
    set_tool_image(ID_TOOL_CLEAR, slot_clear);
    set_tool_image(ID_TOOL_PLAY, play_down ? slot_pause : slot_play);
    // Relies on the tool ids and the slots running in the same order: ID_TOOL_DRAG + 2 gets
    // slot_drag + 2. A tool inserted in one sequence must be inserted at the same place in the
    // other.
    for (int tool = ID_TOOL_DRAG; tool <= ID_TOOL_DRAG_ZOOM; ++tool)
        set_tool_image(tool, slot_drag + (tool - ID_TOOL_DRAG));
    set_tool_image(ID_TOOL_LOCK_ZOOM, slot_lock_zoom);
    set_tool_image(ID_TOOL_INVERT_IMAGE, slot_invert);
    set_tool_image(ID_TOOL_SINGLE_FRAME, slot_single_frame);
    set_tool_image(ID_TOOL_ALL_FRAMES, slot_all_frames);
    if (toolbar->FindById(ID_TOOL_SHOW_LANDMARKS)) {
        // The "on" picture is used when the button is down or when the display is forced without
        // the user's choice, which is the value 2.
        const bool on = toolbar->GetToolState(ID_TOOL_SHOW_LANDMARKS) || (res->see_mark->read() & 3) == 2;
        set_tool_image(ID_TOOL_SHOW_LANDMARKS, on ? slot_landmarks_on : slot_landmarks_off);
    }
    if (toolbar->FindById(ID_TOOL_SHOW_OBJECTS)) {
        const bool on = toolbar->GetToolState(ID_TOOL_SHOW_OBJECTS) || (res->see_draw->read() & 3) == 2;
        set_tool_image(ID_TOOL_SHOW_OBJECTS, on ? slot_objects_on : slot_objects_off);
    }
    // On the first call, from build_toolbar(), Play does not exist yet and this is skipped;
    // build_toolbar() calls Realize() itself once the tools are in. On later calls the new sizes
    // need a fresh layout, and Update() repaints at once instead of waiting for the next paint
    // event.
    if (toolbar->FindById(ID_TOOL_PLAY)) {
        toolbar->Realize();
        toolbar->Refresh();
        toolbar->Update();
    }
}
