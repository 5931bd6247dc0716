#pragma once
// A resource holding a bool; its text form is "true" or "false".
#include "resources/base_res.h"

class bool_res_t final : public base_res_t {
public:
    // A settings-file resource (flag 16) starts from the settings file's value, or the default.
    bool_res_t(bool default_value, const char16_t* name, std::uint32_t flags, std::int32_t group);

    // Registers proc (when given) as a change procedure, then returns the current value.
    bool read(base_functor* proc = nullptr);
    // Stores a differing value as pending and queues it; commits nothing.
    void write_no_changeprocs(bool value);
    // write_no_changeprocs, then make_pending_writes_happen.
    void write(bool value);

    bool current_value() const { return current; }
    bool pending_value() const { return pending; }
    bool previous_value() const { return previous; }
    bool saved_value() const { return saved; }

    bool commit_pending_write() override;
    bool parse_value_no_changeprocs(const wxString& text) override;
    wxString get_value_as_string() override;
    void write_out_value(wxTextOutputStream& out) override;
    void cancel_pending_write() override;
    void restore_saved_value() override;
    void save_current_value() override;

private:
    bool current;
    bool pending;
    bool previous;
    bool saved = false;
};
