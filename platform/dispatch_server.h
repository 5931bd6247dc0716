#pragma once
// Base of the automation servers we implement ourselves: reference counting, the
// unknown and dispatch interfaces, and typed access to the arguments of a call.
#include <string>
#include <vector>

#include "platform/com_types.h"

namespace com {

// The arguments of one call in call order, read with the coercions a server applies.
class call_arguments {
public:
    explicit call_arguments(const disp_params* params);

    std::size_t count() const { return args_.size(); }
    bool has(std::size_t count) const { return args_.size() >= count; }
    std::int16_t i2(std::size_t i) const;
    std::int32_t i4(std::size_t i) const;
    double r8(std::size_t i) const;
    std::u16string text(std::size_t i) const;
    // By-reference arguments: the caller's storage, or null when the argument is of another type.
    std::int16_t* i2_ref(std::size_t i) const;
    std::int32_t* i4_ref(std::size_t i) const;
    double* r8_ref(std::size_t i) const;

private:
    std::vector<variant*> args_;
};

class dispatch_server : public dispatch {
public:
    hresult query_interface(const guid& iid, void** out) override;
    std::uint32_t add_ref() override;
    std::uint32_t release() override;
    hresult invoke(dispid member, const guid& riid, std::uint32_t lcid, std::uint16_t flags,
                   disp_params* params, variant* result, excep_info* excep, std::uint32_t* arg_err) override;

    virtual ~dispatch_server() = default;

protected:
    // One method call; fills result (already empty) and returns the call's status.
    virtual hresult call(dispid member, const call_arguments& args, variant* result) = 0;

    static void set_bool(variant* result, bool v);
    static void set_i2(variant* result, std::int16_t v);
    static void set_i4(variant* result, std::int32_t v);
    static void set_r8(variant* result, double v);
    static void set_text(variant* result, std::u16string_view v);

private:
    ref_count refs_;
};

// Text form of a UTF-16 string for call logs (characters beyond ASCII become '?').
std::string narrow_text(std::u16string_view s);

} // namespace com
