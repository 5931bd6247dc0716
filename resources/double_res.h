#pragma once
// A resource holding a double. Equality is IEEE: NaN equals nothing, -0.0 equals 0.0.
#include "resources/base_res.h"

class double_res_t final : public base_res_t {
public:
    // A settings-file resource (flag 16) starts from the settings file's value, or the default.
    double_res_t(double default_value, const char16_t* name, std::uint32_t flags, std::int32_t group);

    // Registers proc (when given) as a change procedure, then returns the current value.
    double read(base_functor* proc = nullptr);
    // Stores a differing value as pending and queues it; commits nothing.
    void write_no_changeprocs(double value);
    // write_no_changeprocs, then make_pending_writes_happen.
    void write(double value);

    double current_value() const { return current; }
    double pending_value() const { return pending; }
    double previous_value() const { return previous; }
    double saved_value() const { return saved; }

    bool commit_pending_write() override;
    bool parse_value_no_changeprocs(const wxString& text) override;
    wxString get_value_as_string() override;
    void write_out_value(wxTextOutputStream& out) override;
    void cancel_pending_write() override;
    void restore_saved_value() override;
    void save_current_value() override;

private:
    double current;
    double pending;
    double previous;
    double saved = 0.0;
};
