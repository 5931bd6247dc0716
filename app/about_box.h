#pragma once
// The program's About boxes: the one shown on every start and the one of Help > About. Both
// are the toolkit's generic About dialog, modal and without a parent window.

// Shows the start-up box with the program icon and waits until the user closes it.
void show_startup_about_box(int close_after_ms = 0);
// Shows the Help > About box (the main frame's icon is the toolkit's default).
void show_help_about_box();
