#pragma once
// The settings store: the toolkit's file configuration over "quorvane.ini" in the working
// folder, escape characters off. Settings-file resources (flag 16) keep one key each at the
// root, under their own names: longs in decimal, doubles in the C-locale "%g" form,
// bools 1 or 0, strings verbatim on one line (control characters written as blanks;
// environment-variable references expanded on reading).
#include <wx/string.h>

#include <cstdint>

class wxFileConfig;

inline constexpr const wchar_t* settings_file_name = L"quorvane.ini";

// The one settings store of the program; none until opened. Resources constructed while
// there is none keep their defaults and their commits write nothing.
extern wxFileConfig* settings_store;

// Opens "quorvane.ini" in the given folder as settings_store (replacing and deleting any
// store opened before); returns it.
wxFileConfig* open_settings_store(const wxString& folder);
// Writes the store's file now; false (logged) when it could not be written.
bool flush_settings_store();
// Writes the file and deletes the store; settings_store becomes none.
void close_settings_store();

// Typed reads of a key with a fallback: a missing key or a text that does not parse (a long
// outside 32 bits included) gives the fallback.
std::int32_t read_setting(const wxString& key, std::int32_t fallback);
double read_setting(const wxString& key, double fallback);
bool read_setting(const wxString& key, bool fallback);
wxString read_setting(const wxString& key, const wxString& fallback);

// Typed writes of a key (kept in memory until the store is flushed or closed).
void write_setting(const wxString& key, std::int32_t value);
void write_setting(const wxString& key, double value);
void write_setting(const wxString& key, bool value);
void write_setting(const wxString& key, const wxString& value);
// The start value of a settings resource: the value stored under the key (read as
// read_setting reads it), or the fallback when there is none; the store then holds that
// value's text under the key, written only when it does not hold that very text already:
// every resource of a fresh record comes here, and mostly finds the text it would write.
std::int32_t start_setting(const wxString& key, std::int32_t fallback);
double start_setting(const wxString& key, double fallback);
bool start_setting(const wxString& key, bool fallback);
wxString start_setting(const wxString& key, const wxString& fallback);
