#pragma once
// A resource holding a toolkit string, compared unit by unit, case-sensitive.
#include "resources/base_res.h"

class wxString_res_t final : public base_res_t {
public:
    // A settings-file resource (flag 16) starts from the settings file's value, or the default.
    wxString_res_t(const wxString& default_value, const char16_t* name, std::uint32_t flags, std::int32_t group);

    // Registers proc (when given) as a change procedure, then returns the current value.
    wxString read(base_functor* proc = nullptr);
    // Stores a differing value as pending and queues it; commits nothing.
    void write_no_changeprocs(const wxString& value);
    // write_no_changeprocs, then make_pending_writes_happen.
    void write(const wxString& value);

    const wxString& current_value() const { return current; }
    const wxString& pending_value() const { return pending; }
    const wxString& previous_value() const { return previous; }
    const wxString& saved_value() const { return saved; }

    bool commit_pending_write() override;
    bool parse_value_no_changeprocs(const wxString& text) override;
    wxString get_value_as_string() override;
    void write_out_value(wxTextOutputStream& out) override;
    void cancel_pending_write() override;
    void restore_saved_value() override;
    void save_current_value() override;

private:
    wxString current;
    wxString pending;
    wxString previous;
    wxString saved;
};
