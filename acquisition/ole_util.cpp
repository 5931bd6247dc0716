/*
 * Calls methods and properties of COM objects through IDispatch. Create() finds the class and
 * binds to the dispatch interface of a new object, which is held until the next binding or
 * destruction. InvokeHelper() needs that binding: it packs its variadic arguments into variants as
 * a string of type codes directs, makes the call, converts the returned variant to the requested
 * type and copies it to the caller's storage. Failures go to the debug log and come back as false.
 */
#include "acquisition/ole_util.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

#include "platform/com_registry.h"

namespace {

// A byte cannot hold the COM by-reference flag, so bit 0x40 of a code stands for it: 0x43 becomes
// type 3 with the flag.
constexpr std::uint8_t byref_code_bit = 0x40;

wxString wx_from_utf16(const char16_t* s)
{
    wxString out;
    // The length comes from the string's own header, not from a terminator, so embedded NULs are
    // kept.
    const std::size_t n = com::sys_string_len(s);
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. A surrogate without its partner is passed on as it stands.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out += wxUniChar(static_cast<wxUint32>(c));
    }
    return out;
}

com::vartype variant_type_of_code(std::uint8_t code)
{
    return (code & byref_code_bit) ? static_cast<com::vartype>((code & ~byref_code_bit) | com::vt_byref) : code;
}

// Takes the next argument of the list as the code says and stores it in the variant.
void store_argument(std::uint8_t code, va_list& args, com::variant& v)
{
    // args is taken by reference so that each call moves on the caller's list; a wrong code can
    // misread the arguments after it.
    v.vt = variant_type_of_code(code);
    switch (code) {
    // Small integers and floats reach a variadic function as int and double, so va_arg must name
    // those types before narrowing.
    case 0x02: v.iVal = static_cast<std::int16_t>(va_arg(args, int)); break;
    case 0x03: v.lVal = va_arg(args, std::int32_t); break;
    case 0x04: v.fltVal = static_cast<float>(va_arg(args, double)); break;
    case 0x05: v.dblVal = va_arg(args, double); break;
    case 0x06: v.cyVal = va_arg(args, std::int64_t); break;
    case 0x07: v.date = va_arg(args, double); break;
    // Allocates a string that InvokeHelper() frees after the call, finding it by this same code.
    case 0x08: v.bstrVal = com::sys_alloc_string(va_arg(args, const char16_t*)); break;
    case 0x09: v.pdispVal = va_arg(args, com::dispatch*); break;
    case 0x0A: v.scode = va_arg(args, std::int32_t); break;
    case 0x0B: v.boolVal = va_arg(args, int) ? com::variant_true : com::variant_false; break;
    case 0x0C: {
        // A variant argument replaces the whole of v, its type included. The bytes are copied
        // without taking ownership, so the caller still clears its own.
        const com::variant* given = va_arg(args, const com::variant*);
        if (given)
            std::memcpy(static_cast<void*>(&v), given, sizeof v);
        break;
    }
    case 0x0D: v.punkVal = va_arg(args, com::unknown*); break;
    case 0x11: v.bVal = static_cast<std::uint8_t>(va_arg(args, int)); break;
    case 0x4B: {
        // The caller's flag itself is rewritten to one of the two COM truth values before the
        // call, since it may hold another nonzero number; the callee then works on that same
        // variable.
        auto* flag = va_arg(args, std::int16_t*);
        if (flag)
            *flag = *flag ? com::variant_true : com::variant_false;
        v.byref = flag;
        break;
    }
    // By-reference codes store just the pointer: the callee works on the caller's variable, which
    // must match the code's type.
    case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47: case 0x48: case 0x49:
    case 0x4A: case 0x4C: case 0x4D: case 0x51:
        v.byref = va_arg(args, void*);
        break;
    default:
        break;  // a code without a known argument consumes none
    }
}

// Must name the same types as write_result(), which silently writes nothing for others.
bool known_result_type(com::vartype type)
{
    switch (type) {
    case com::vt_i2: case com::vt_ui2: case com::vt_i4: case com::vt_error: case com::vt_ui4:
    case com::vt_r4: case com::vt_r8: case com::vt_date: case com::vt_cy: case com::vt_i8: case com::vt_ui8:
    case com::vt_dispatch: case com::vt_unknown: case com::vt_bstr: case com::vt_bool: case com::vt_variant:
    case com::vt_i1: case com::vt_ui1:
        return true;
    default:
        return false;
    }
}

// Writes the converted result in the form the result type asks for.
void write_result(const com::variant& r, com::vartype type, void* result)
{
    // The storage behind result must fit the type: a constructed wxString for vt_bstr, an int for
    // vt_bool, a whole variant for vt_variant, and the plain value or pointer otherwise.
    switch (type) {
    case com::vt_i2: case com::vt_ui2: std::memcpy(result, &r.iVal, 2); break;
    case com::vt_i4: case com::vt_error: case com::vt_ui4: std::memcpy(result, &r.lVal, 4); break;
    case com::vt_r4: std::memcpy(result, &r.fltVal, 4); break;
    case com::vt_r8: case com::vt_date: std::memcpy(result, &r.dblVal, 8); break;
    case com::vt_cy: case com::vt_i8: case com::vt_ui8: std::memcpy(result, &r.llVal, 8); break;
    case com::vt_dispatch: case com::vt_unknown: std::memcpy(result, &r.punkVal, sizeof(void*)); break;
    case com::vt_bstr: *static_cast<wxString*>(result) = wx_from_utf16(r.bstrVal); break;
    case com::vt_bool: *static_cast<int*>(result) = r.boolVal ? 1 : 0; break;
    case com::vt_variant: std::memcpy(result, static_cast<const void*>(&r), sizeof r); break;
    case com::vt_i1: case com::vt_ui1: std::memcpy(result, &r.bVal, 1); break;
    default: break;
    }
}

void log_invoke_failure(com::hresult hr, com::dispid id, std::uint32_t arg_err, com::excep_info& excep)
{
    wxLogDebug("Calling Invoke for method with index %d", id);
    // Failure codes have the top bit set and are negative as hresult, so they are compared
    // unsigned.
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x8000FFFFu:
        wxLogDebug(" IDispatch::Invoke returns E_UNEXPECTED");
        wxLogDebug(" This may mean that the component does not feel it has");
        wxLogDebug(" been sufficiently initialised to respond to Dispatch calls.");
        wxLogDebug(" See Microsoft article 146120 about redefining IsInvokeAllowed");
        wxLogDebug(" inside the component");
        break;
    case 0x80020001u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_UNKNOWNINTERFACE");
        wxLogDebug(" The interface identifier passed in riid is not IID_NULL. ");
        break;
    case 0x80020003u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_MEMBERNOTFOUND");
        wxLogDebug(" The requested member does not exist, or the call to ");
        wxLogDebug(" Invoke tried to set the value of a read-only property.");
        break;
    case 0x80020004u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_PARAMNOTFOUND");
        wxLogDebug(" One of the parameter DISPIDs does not correspond ");
        wxLogDebug(" to a parameter on the method. In this case, puArgErr = %u ", arg_err);
        wxLogDebug(" should be set to the first argument that contains the error. ");
        break;
    case 0x80020005u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_TYPEMISMATCH");
        wxLogDebug(" One or more of the arguments could not be coerced. ");
        wxLogDebug(" The index within rgvarg of the first parameter with the ");
        wxLogDebug(" incorrect type is returned in the puArgErr = %u parameter. ", arg_err);
        break;
    case 0x80020007u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_NONAMEDARGS");
        wxLogDebug(" This implementation of IDispatch does not support named arguments.");
        break;
    case 0x80020008u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_BADVARTYPE");
        wxLogDebug(" One of the arguments in rgvarg is not a valid variant type.");
        break;
    case 0x80020009u:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_EXCEPTION ");
        wxLogDebug(" The application needs to raise an exception. ");
        wxLogDebug(" In this case, the structure passed in pExcepInfo ");
        wxLogDebug(" should be filled in. ");
        // A server may put off filling in the strings until asked; this has to run before they are
        // read.
        if (excep.deferred_fill_in)
            excep.deferred_fill_in(&excep);
        wxLogDebug(" Exception source: %s", wx_from_utf16(excep.source));
        wxLogDebug(" Exception description: %s", wx_from_utf16(excep.description));
        wxLogDebug(" Exception help file: %s", wx_from_utf16(excep.help_file));
        break;
    case 0x8002000Au:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_OVERFLOW");
        wxLogDebug(" One of the arguments in rgvarg could not be coerced to ");
        wxLogDebug(" the specified type. ");
        break;
    case 0x8002000Cu:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_UNKNOWNLCID");
        wxLogDebug(" The member being invoked interprets string arguments according ");
        wxLogDebug(" to the LCID, and the LCID is not recognized. If the LCID is not ");
        wxLogDebug(" needed to interpret arguments, this error should not be returned. ");
        break;
    case 0x8002000Eu:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_BADPARAMCOUNT");
        wxLogDebug(" The number of elements provided to DISPPARAMS is different");
        wxLogDebug(" from the number of arguments accepted by the method or property.");
        break;
    case 0x8002000Fu:
        wxLogDebug(" IDispatch::Invoke returns DISP_E_PARAMNOTOPTIONAL");
        wxLogDebug(" A required parameter was omitted. ");
        break;
    default:
        wxLogDebug(" IDispatch::Invoke failed with an unexpected error code %x", static_cast<unsigned>(hr));
        break;
    }
    // The strings of the exception record are ours to free, whatever the status.
    com::sys_free_string(excep.source);
    com::sys_free_string(excep.description);
    com::sys_free_string(excep.help_file);
}

} // namespace

std::u16string utf16_of(const wxString& text)
{
    std::u16string out;
    for (wxUniChar c : text) {
        const char32_t v = c.GetValue();
        // Characters past 0xFFFF take two units: 0x1F600 less 0x10000 is 0xF600, whose upper bits
        // give D83D and lower ten bits DE00.
        if (v >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(v));
        }
    }
    return out;
}

ole_util::~ole_util()
{
    com::release_and_clear(dispatch_);
}

bool ole_util::Create()
{
    return bind(*GetClsid());
}

bool ole_util::Create(const char16_t* progid)
{
    com::guid clsid;
    // A name that cannot be resolved leaves an earlier binding in place.
    const com::hresult hr = com::clsid_from_progid(progid, &clsid);
    if (com::failed(hr)) {
        wxLogDebug("Error: HResult is %x for CLSIDFromProgID", static_cast<unsigned>(hr));
        return false;
    }
    return bind(clsid);
}

// Creates the object, then swaps its dispatch interface in. If creation fails the earlier binding
// stays; if the object has no dispatch interface, the earlier one is already gone and dispatch_ is
// null, which InvokeHelper() checks for. Only in-process servers are asked for.
bool ole_util::bind(const com::guid& clsid)
{
    com::unknown* object = nullptr;
    com::hresult hr = com::co_create_instance(clsid, nullptr, com::clsctx_inproc_server, com::iid_unknown,
                                              reinterpret_cast<void**>(&object));
    if (com::failed(hr) || !object) {
        wxLogDebug("Error: HResult is %x for CoCreateInstance", static_cast<unsigned>(hr));
        return false;
    }
    com::release_and_clear(dispatch_);
    hr = object->query_interface(com::iid_dispatch, reinterpret_cast<void**>(&dispatch_));
    // dispatch_ holds a reference of its own, so the first one is dropped whether or not the query
    // worked.
    object->release();
    if (com::failed(hr) || !dispatch_) {
        dispatch_ = nullptr;
        wxLogDebug("Error: HResult is %x for QueryInterface IDispatch", static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// param_info is a NUL-terminated string with one type code per variadic argument, or null for
// none. Number and types must agree with what is passed, since variadic arguments carry no type.
// The result is written on success alone, so on false it keeps its previous value.
bool ole_util::InvokeHelper(com::dispid id, std::uint16_t flags, com::vartype result_type, void* result,
                            const std::uint8_t* param_info, ...)
{
    if (!dispatch_) {
        wxLogDebug("Calling Invoke for method with index %d on an object that was never created", id);
        return false;
    }
    const std::size_t count = param_info ? std::strlen(reinterpret_cast<const char*>(param_info)) : 0;
    std::vector<com::variant> args(count);

    // The first argument goes last: the callee reads them in reverse.
    va_list list;
    va_start(list, param_info);
    // With three arguments the first lands in args[2] and the last in args[0].
    for (std::size_t i = 0; i < count; ++i)
        store_argument(param_info[i], list, args[count - 1 - i]);
    va_end(list);

    com::disp_params params;
    params.args = count ? args.data() : nullptr;
    params.arg_count = static_cast<std::uint32_t>(count);
    com::variant returned;
    com::excep_info excep;
    std::uint32_t arg_err = 0xFFFFFFFFu;
    const com::hresult hr = dispatch_->invoke(id, com::iid_null, com::locale_user_default, flags, &params,
                                              &returned, &excep, &arg_err);

    // Done before the status is looked at, so the strings allocated by store_argument() are freed
    // on the failure paths too. Other arguments still belong to the caller.
    for (std::size_t i = 0; i < count; ++i)
        if (param_info[i] == 0x08)
            com::sys_free_string(args[count - 1 - i].bstrVal);

    // A success code other than s_ok counts as failure too.
    if (hr != com::s_ok) {
        log_invoke_failure(hr, id, arg_err, excep);
        com::variant_clear(&returned);
        return false;
    }
    // The type is checked after the call, so a false here does not mean the method did not run.
    if (result_type != com::vt_empty && !known_result_type(result_type)) {
        wxLogDebug("Unknown return type in InvokeHelper");
        com::variant_clear(&returned);
        return false;
    }
    // vt_variant takes the value in whatever type the method returned; other types are converted
    // in place.
    if (result_type != com::vt_empty && result_type != com::vt_variant) {
        const com::hresult coerced = com::variant_change_type(&returned, &returned, 0, result_type);
        if (com::failed(coerced)) {
            // An unconverted value is no value of the requested type: leave the result alone.
            wxLogDebug("Call to IDispatch::Invoke for method %d return value coercion failed.", id);
            com::variant_clear(&returned);
            return false;
        }
    }
    if (result_type == com::vt_empty || !result) {
        com::variant_clear(&returned);
        return true;
    }
    // For a string write_result() copies the characters, so clearing the variant below does not
    // touch the caller's wxString.
    write_result(returned, result_type, result);
    // The caller owns what it received: an interface pointer or a whole variant.
    if (result_type != com::vt_dispatch && result_type != com::vt_unknown && result_type != com::vt_variant)
        com::variant_clear(&returned);
    return true;
}
