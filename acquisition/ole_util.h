#pragma once
// A small automation client: creates an automation object, holds its dispatch interface
// and calls its methods late-bound by dispatch identifier. Arguments are described by a
// string of variant-type bytes (0x40 marks a by-reference argument) and follow as a
// variable argument list; the result is converted to the requested variant type.
// Failures are logged at debug level and never thrown. GUI thread only.
#include <cstdint>
#include <string>

#include <wx/string.h>

#include "platform/com_types.h"

// The UTF-16 form of a toolkit string, for text arguments.
std::u16string utf16_of(const wxString& text);

class ole_util {
public:
    ole_util() = default;
    virtual ~ole_util();
    ole_util(const ole_util&) = delete;
    ole_util& operator=(const ole_util&) = delete;

    // Creates the object named by GetClsid and takes its dispatch interface.
    bool Create();
    // The same for the class registered under a programmatic identifier.
    bool Create(const char16_t* progid);

    // Calls method `id` with the invocation kind `flags`. `result` points to storage of the
    // kind `result_type` asks for (a wxString for vt_bstr, an int for vt_bool) and is
    // written only when the call and the conversion of its result succeed; the return
    // value says whether it was. `param_info` (may be null) has one byte per argument.
    bool InvokeHelper(com::dispid id, std::uint16_t flags, com::vartype result_type, void* result,
                      const std::uint8_t* param_info, ...);

    // The class identifier of the object the derived class wraps.
    virtual const com::guid* GetClsid() const = 0;

    bool is_bound() const { return dispatch_ != nullptr; }

protected:
    // One method call (invocation kind 1) with a result of the named type; a failed call
    // gives the zero value of the type, so that callers read failure as false, 0 or "".
    template <class... Args>
    bool call_bool(com::dispid id, const std::uint8_t* codes, Args... args)
    {
        int result = 0;
        InvokeHelper(id, com::dispatch_method, com::vt_bool, &result, codes, args...);
        return result != 0;
    }
    template <class... Args>
    std::int16_t call_i2(com::dispid id, const std::uint8_t* codes, Args... args)
    {
        std::int16_t result = 0;
        InvokeHelper(id, com::dispatch_method, com::vt_i2, &result, codes, args...);
        return result;
    }
    template <class... Args>
    std::int32_t call_i4(com::dispid id, const std::uint8_t* codes, Args... args)
    {
        std::int32_t result = 0;
        InvokeHelper(id, com::dispatch_method, com::vt_i4, &result, codes, args...);
        return result;
    }
    template <class... Args>
    double call_r8(com::dispid id, const std::uint8_t* codes, Args... args)
    {
        double result = 0.0;
        InvokeHelper(id, com::dispatch_method, com::vt_r8, &result, codes, args...);
        return result;
    }
    template <class... Args>
    wxString call_text(com::dispid id, const std::uint8_t* codes, Args... args)
    {
        wxString result;
        InvokeHelper(id, com::dispatch_method, com::vt_bstr, &result, codes, args...);
        return result;
    }

private:
    bool bind(const com::guid& clsid);

    com::dispatch* dispatch_ = nullptr;
};
