#pragma once
// A small COM/OLE-like object model of our own: status codes, interface identifiers,
// reference-counted interfaces, length-prefixed strings and variants. It carries the
// device servers that Linux lacks (scanner SDKs, automation servers) behind the same
// shapes of call that their native interfaces have.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace com {

using hresult = std::int32_t;
using dispid = std::int32_t;
using vartype = std::uint16_t;
using bstr = char16_t*;

inline constexpr hresult s_ok = 0;
inline constexpr hresult s_false = 1;
inline constexpr hresult e_unexpected = static_cast<hresult>(0x8000FFFFu);
inline constexpr hresult e_notimpl = static_cast<hresult>(0x80004001u);
inline constexpr hresult e_nointerface = static_cast<hresult>(0x80004002u);
inline constexpr hresult e_pointer = static_cast<hresult>(0x80004003u);
inline constexpr hresult e_fail = static_cast<hresult>(0x80004005u);
inline constexpr hresult e_outofmemory = static_cast<hresult>(0x8007000Eu);
inline constexpr hresult e_invalidarg = static_cast<hresult>(0x80070057u);
inline constexpr hresult regdb_e_classnotreg = static_cast<hresult>(0x80040154u);
inline constexpr hresult co_e_classstring = static_cast<hresult>(0x800401F3u);
inline constexpr hresult co_e_notinitialized = static_cast<hresult>(0x800401F0u);
inline constexpr hresult rpc_e_disconnected = static_cast<hresult>(0x80010108u);
inline constexpr hresult disp_e_unknowninterface = static_cast<hresult>(0x80020001u);
inline constexpr hresult disp_e_membernotfound = static_cast<hresult>(0x80020003u);
inline constexpr hresult disp_e_paramnotfound = static_cast<hresult>(0x80020004u);
inline constexpr hresult disp_e_typemismatch = static_cast<hresult>(0x80020005u);
inline constexpr hresult disp_e_unknownname = static_cast<hresult>(0x80020006u);
inline constexpr hresult disp_e_nonamedargs = static_cast<hresult>(0x80020007u);
inline constexpr hresult disp_e_badvartype = static_cast<hresult>(0x80020008u);
inline constexpr hresult disp_e_exception = static_cast<hresult>(0x80020009u);
inline constexpr hresult disp_e_overflow = static_cast<hresult>(0x8002000Au);
inline constexpr hresult disp_e_unknownlcid = static_cast<hresult>(0x8002000Cu);
inline constexpr hresult disp_e_badparamcount = static_cast<hresult>(0x8002000Eu);
inline constexpr hresult disp_e_paramnotoptional = static_cast<hresult>(0x8002000Fu);

inline constexpr bool succeeded(hresult hr) { return hr >= 0; }
inline constexpr bool failed(hresult hr) { return hr < 0; }

// Variant types (the OLE Automation numbering).
enum : vartype {
    vt_empty = 0, vt_null = 1, vt_i2 = 2, vt_i4 = 3, vt_r4 = 4, vt_r8 = 5, vt_cy = 6,
    vt_date = 7, vt_bstr = 8, vt_dispatch = 9, vt_error = 10, vt_bool = 11, vt_variant = 12,
    vt_unknown = 13, vt_decimal = 14, vt_i1 = 16, vt_ui1 = 17, vt_ui2 = 18, vt_ui4 = 19,
    vt_i8 = 20, vt_ui8 = 21, vt_record = 36, vt_byref = 0x4000
};

// Invocation kinds of dispatch::invoke.
enum : std::uint16_t {
    dispatch_method = 1, dispatch_propertyget = 2, dispatch_propertyput = 4,
    dispatch_propertyputref = 8
};

inline constexpr std::int16_t variant_true = -1;
inline constexpr std::int16_t variant_false = 0;
inline constexpr std::uint32_t locale_user_default = 0x0400;

struct guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend constexpr bool operator==(const guid& a, const guid& b)
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;
        return true;
    }
};

namespace detail {
constexpr std::uint32_t hex_digit(char c)
{
    return c >= '0' && c <= '9' ? static_cast<std::uint32_t>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<std::uint32_t>(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? static_cast<std::uint32_t>(c - 'A' + 10)
                                : throw "not a hexadecimal digit";
}
constexpr std::uint32_t hex_field(std::string_view text, std::size_t pos, std::size_t digits)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i)
        v = v * 16 + hex_digit(text[pos + i]);
    return v;
}
} // namespace detail

// A guid from its registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", at compile time.
constexpr guid guid_from_text(std::string_view t)
{
    if (t.size() != 38 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' || t[37] != '}')
        throw "malformed guid text";
    guid g;
    g.data1 = detail::hex_field(t, 1, 8);
    g.data2 = static_cast<std::uint16_t>(detail::hex_field(t, 10, 4));
    g.data3 = static_cast<std::uint16_t>(detail::hex_field(t, 15, 4));
    g.data4[0] = static_cast<std::uint8_t>(detail::hex_field(t, 20, 2));
    g.data4[1] = static_cast<std::uint8_t>(detail::hex_field(t, 22, 2));
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = static_cast<std::uint8_t>(detail::hex_field(t, 25 + 2 * i, 2));
    return g;
}

inline constexpr guid iid_null{};
inline constexpr guid iid_unknown = guid_from_text("{00000000-0000-0000-C000-000000000046}");
inline constexpr guid iid_dispatch = guid_from_text("{00020400-0000-0000-C000-000000000046}");

// Every interface starts with these three operations, in this order.
class unknown {
public:
    virtual hresult query_interface(const guid& iid, void** out) = 0;
    virtual std::uint32_t add_ref() = 0;
    virtual std::uint32_t release() = 0;

protected:
    ~unknown() = default;
};

// Reference counting for an object implementing one or more interfaces; the object
// deletes itself when the last reference goes.
class ref_count {
public:
    std::uint32_t increment() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t decrement() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<std::uint32_t> count_{0};
};

// The release() of an object counted by `refs`: drops one reference and deletes the object
// with the last one. Returns the references left.
template <class Object>
std::uint32_t release_counted(Object* object, ref_count& refs)
{
    const std::uint32_t left = refs.decrement();
    if (left == 0)
        delete object;
    return left;
}

// Releases an interface pointer and clears it; nothing for a null pointer.
template <class T>
void release_and_clear(T*& p)
{
    if (p) {
        p->release();
        p = nullptr;
    }
}

// Length-prefixed UTF-16 strings; null stands for the empty string.
bstr sys_alloc_string(const char16_t* text);
bstr sys_alloc_string(std::u16string_view text);
void sys_free_string(bstr s);
std::size_t sys_string_len(const char16_t* s);
std::u16string bstr_text(const char16_t* s);
// Number of strings allocated and not yet freed, for finding leaks in tests.
long bstr_live_count();

struct variant;

// Status record that a server fills when it answers disp_e_exception.
struct excep_info {
    std::uint16_t code = 0;
    bstr source = nullptr;
    bstr description = nullptr;
    bstr help_file = nullptr;
    std::uint32_t help_context = 0;
    hresult (*deferred_fill_in)(excep_info*) = nullptr;
    hresult scode = 0;
};

struct disp_params {
    variant* args = nullptr;           // last argument first
    const dispid* named_ids = nullptr;
    std::uint32_t arg_count = 0;
    std::uint32_t named_count = 0;
};

// Late-bound calls by dispatch identifier.
class dispatch : public unknown {
public:
    virtual hresult invoke(dispid member, const guid& riid, std::uint32_t lcid, std::uint16_t flags,
                           disp_params* params, variant* result, excep_info* excep,
                           std::uint32_t* arg_err) = 0;

protected:
    ~dispatch() = default;
};

struct variant {
    vartype vt = vt_empty;
    std::uint16_t reserved[3] = {};
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        std::int64_t cyVal;
        double date;
        bstr bstrVal;
        unknown* punkVal;
        dispatch* pdispVal;
        hresult scode;
        std::int16_t boolVal;
        void* byref;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;
    };
    variant() : record{nullptr, nullptr} {}
};
static_assert(sizeof(variant) == 24, "a variant is 24 bytes, as the automation interfaces expect");

// Storage of a vt_record variant's value; variant_clear frees it.
void* record_alloc(std::size_t bytes);

void variant_init(variant* v);
// Frees a string, releases an interface, frees a record's copy; leaves the variant empty.
hresult variant_clear(variant* v);
// Converts src to the type vt into dest (dest may be src). On failure dest is unchanged.
hresult variant_change_type(variant* dest, const variant* src, std::uint16_t flags, vartype vt);

} // namespace com
