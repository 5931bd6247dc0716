#pragma once
// A resource holding a signed 32-bit integer (32 bits on every platform).
#include "resources/base_res.h"

class long_res_t final : public base_res_t {
public:
    // A settings-file resource (flag 16) starts from the settings file's value, or the default.
    long_res_t(std::int32_t default_value, const char16_t* name, std::uint32_t flags, std::int32_t group);

    // Registers proc (when given) as a change procedure, then returns the current value.
    std::int32_t read(base_functor* proc = nullptr);
    // Stores a differing value as pending and queues it; commits nothing.
    void write_no_changeprocs(std::int32_t value);
    // write_no_changeprocs, then make_pending_writes_happen.
    void write(std::int32_t value);

    std::int32_t current_value() const { return current; }
    std::int32_t pending_value() const { return pending; }
    std::int32_t previous_value() const { return previous; }
    std::int32_t saved_value() const { return saved; }

    bool commit_pending_write() override;
    bool parse_value_no_changeprocs(const wxString& text) override;
    wxString get_value_as_string() override;
    void write_out_value(wxTextOutputStream& out) override;
    void cancel_pending_write() override;
    void restore_saved_value() override;
    void save_current_value() override;

private:
    std::int32_t current;
    std::int32_t pending;
    std::int32_t previous;
    std::int32_t saved = 0;
};
