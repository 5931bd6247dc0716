#pragma once
// Program-wide objects of the shell, each held by one global pointer (the others are declared
// by their own subsystems: res, settings_store, frame_buffer, program_clock, gl_attributes).
class wxLocale;

// The C locale of the program, so that numbers are printed and read with a full stop.
extern wxLocale* app_locale;
