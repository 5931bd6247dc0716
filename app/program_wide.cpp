/*
 * Defines the shared locale pointer, null until start-up code assigns it.
 */
#include "app/program_wide.h"

wxLocale* app_locale = nullptr;
