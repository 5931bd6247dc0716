/*
 * Holds the program's single set of File menu hooks, created empty on first use.
 */
#include "files/gui/file_menu_hooks.h"

file_menu_hooks& installed_file_menu_hooks()
{
    static file_menu_hooks hooks;
    return hooks;
}
