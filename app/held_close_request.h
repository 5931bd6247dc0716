#pragma once
// A window manager's close request that reaches a disabled window is dropped by the toolkit.
// A file's progress box disables the main window while the file is read, and the box's updates
// deliver the events that came meanwhile: a close the user asked for then (a data set named on
// the command line is read right after the window shows) was lost, and the program stayed open.
// Such a request is kept and carried out as the close box's, from the event loop, once the
// window is enabled again. A modal box takes the close requests of the other windows itself:
// the user answers it first, and nothing is kept.
class wxTopLevelWindow;

class held_close_request {
public:
    explicit held_close_request(wxTopLevelWindow& window);
    ~held_close_request();
    held_close_request(const held_close_request&) = delete;
    held_close_request& operator=(const held_close_request&) = delete;

    // From the window's native events: a close request has come to it.
    void close_requested();
    // The window has been enabled again (its Enable(true) calls this).
    void window_enabled();

private:
    void close_when_enabled();

    wxTopLevelWindow& window;
    unsigned long handler = 0;
    bool held = false;
};
