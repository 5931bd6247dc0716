#pragma once
// What a command-line tool needs to read and write data sets without the window: the
// toolkit's base, the resource record, the frame buffer and the installed line codecs,
// with log records going to standard error. Torn down in reverse when it goes.
#include <wx/init.h>

class record_session {
public:
    record_session();
    ~record_session();
    record_session(const record_session&) = delete;
    record_session& operator=(const record_session&) = delete;

    bool ok() const { return toolkit_.IsOk(); }

private:
    wxInitializer toolkit_;
};
