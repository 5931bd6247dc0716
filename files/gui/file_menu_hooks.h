#pragma once
// What the main window's File menu needs of subsystems above the files. The program's entry
// installs them; until then each does nothing.
#include <functional>

struct file_menu_hooks {
    // The image-source front stores its settings before a template is written.
    std::function<void()> before_template_save;
};

file_menu_hooks& installed_file_menu_hooks();
