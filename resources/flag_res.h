#pragma once
// An event resource: it holds no value, only a counter of its raisings. Every raise is a
// change; the counter is reset only with the resource's whole state (return_to_start), never
// saved and never written to a file.
#include "resources/base_res.h"

class flag_res_t final : public base_res_t {
public:
    flag_res_t(const char16_t* name, std::uint32_t flags, std::int32_t group);

    // Registers proc (when given) as a change procedure, then returns the raise counter.
    std::uint32_t read(base_functor* proc = nullptr);
    // Raises the flag at once and queues it; commits nothing.
    void write_no_changeprocs();
    // Raises the flag, then make_pending_writes_happen.
    void write();

    std::uint32_t raise_count_value() const { return raise_count; }

    bool commit_pending_write() override;
    // Raises the flag whatever the text says.
    bool parse_value_no_changeprocs(const wxString& text) override;
    wxString get_value_as_string() override;
    // The name alone (this is how the header-closing line is written).
    void write_out_value(wxTextOutputStream& out) override;
    void cancel_pending_write() override {}
    void restore_saved_value() override {}
    void save_current_value() override {}
    // The counter starts again from 0.
    void return_to_start() override;

private:
    std::uint32_t raise_count = 0;
};
