#pragma once
// The wheel turned over a setting of a side-pane page scrolls the page, not the setting.
//
// A user scrolling a page passes the pointer over sliders, choices, spin controls and combo
// boxes; the toolkit would turn whichever is under the pointer at each step, changing settings
// nobody meant to touch. Such a control takes the wheel only while it has the focus; otherwise
// the wheel scrolls the page holding it.
class wxScrolledWindow;

// Sends the wheel over an unfocused setting of `page` to the page (once for the program).
void let_wheel_over_settings_scroll(wxScrolledWindow* page);
