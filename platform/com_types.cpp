/*
 * Implements length-prefixed strings, the ownership rules of variants and the conversion between
 * variant types. variant_change_type lets convert() build the result in a local variant and
 * replaces dest once that has succeeded. Inside convert() strings and interfaces have branches of
 * their own, while a change to a numeric type passes through a double: number_of or parse_number
 * reads the source, and number_to checks the range and stores.
 */
#include "platform/com_types.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace com {

namespace {

std::atomic<long> live_strings{0};

// A string is stored behind its byte length, as automation strings are.
struct bstr_header {
    std::uint32_t bytes;
};

bool is_integer_type(vartype vt)
{
    switch (vt) {
    case vt_i1: case vt_ui1: case vt_i2: case vt_ui2: case vt_i4: case vt_ui4:
    case vt_i8: case vt_ui8:
        return true;
    default:
        return false;
    }
}

bool is_number_type(vartype vt)
{
    return is_integer_type(vt) || vt == vt_r4 || vt == vt_r8 || vt == vt_date || vt == vt_cy
        || vt == vt_bool;
}

// The value of a numeric variant as a double (currency is kept in ten-thousandths).
double number_of(const variant& v)
{
    switch (v.vt) {
    case vt_empty: return 0.0;
    case vt_i1: return v.cVal;
    case vt_ui1: return v.bVal;
    case vt_i2: return v.iVal;
    case vt_ui2: return v.uiVal;
    case vt_i4: return v.lVal;
    case vt_ui4: return v.ulVal;
    case vt_i8: return static_cast<double>(v.llVal);
    case vt_ui8: return static_cast<double>(v.ullVal);
    case vt_r4: return v.fltVal;
    case vt_r8: return v.dblVal;
    case vt_date: return v.date;
    case vt_cy: return static_cast<double>(v.cyVal) / 10000.0;
    case vt_bool: return v.boolVal ? -1.0 : 0.0;
    default: return 0.0;
    }
}

// Takes the whole string or nothing: "12 " gives 12, while "12abc", an empty string and a null one
// fail. s must come from sys_alloc_string, as its length is read from the header.
bool parse_number(const char16_t* s, double* out)
{
    std::string narrow;
    for (std::size_t i = 0, n = sys_string_len(s); i < n; ++i) {
        if (s[i] > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(s[i]));
    }
    const char* begin = narrow.c_str();
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    *out = v;
    return true;
}

std::u16string text_of_number(double v)
{
    char buf[64];
    // Whole values below 1e15 print without fraction or exponent, 3.0 as "3"; the rest get up to
    // 15 significant digits, so 0.1 stays "0.1" and 1e15 becomes "1e+15".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.15g", v);
    std::u16string out;
    for (const char* p = buf; *p; ++p)
        out.push_back(static_cast<char16_t>(*p));
    return out;
}

// Uses lowest() because min() of a float is the smallest positive normal value. A NaN fails the
// comparisons and so does not fit.
template <class T>
bool fits(double v)
{
    return v >= static_cast<double>(std::numeric_limits<T>::lowest())
        && v <= static_cast<double>(std::numeric_limits<T>::max());
}

// Rounds half to even, as automation coercion of fractions to integers does.
double round_to_integer(double v) { return std::nearbyint(v); }

hresult number_to(double v, vartype vt, variant* out)
{
    // Integer targets are range-checked after rounding: for vt_i2, 32767.4 becomes 32767 and fits,
    // while 32767.5 becomes 32768 and overflows. The other targets use v itself, so 0.2 converts
    // to a true vt_bool.
    const double r = round_to_integer(v);
    out->vt = vt;
    switch (vt) {
    case vt_i1: if (!fits<std::int8_t>(r)) return disp_e_overflow; out->cVal = static_cast<std::int8_t>(r); return s_ok;
    case vt_ui1: if (!fits<std::uint8_t>(r)) return disp_e_overflow; out->bVal = static_cast<std::uint8_t>(r); return s_ok;
    case vt_i2: if (!fits<std::int16_t>(r)) return disp_e_overflow; out->iVal = static_cast<std::int16_t>(r); return s_ok;
    case vt_ui2: if (!fits<std::uint16_t>(r)) return disp_e_overflow; out->uiVal = static_cast<std::uint16_t>(r); return s_ok;
    case vt_i4: if (!fits<std::int32_t>(r)) return disp_e_overflow; out->lVal = static_cast<std::int32_t>(r); return s_ok;
    case vt_ui4: if (!fits<std::uint32_t>(r)) return disp_e_overflow; out->ulVal = static_cast<std::uint32_t>(r); return s_ok;
    case vt_i8: if (!fits<std::int64_t>(r)) return disp_e_overflow; out->llVal = static_cast<std::int64_t>(r); return s_ok;
    case vt_ui8: if (!fits<std::uint64_t>(r)) return disp_e_overflow; out->ullVal = static_cast<std::uint64_t>(r); return s_ok;
    case vt_r4: if (std::isfinite(v) && !fits<float>(v)) return disp_e_overflow; out->fltVal = static_cast<float>(v); return s_ok;
    case vt_r8: out->dblVal = v; return s_ok;
    case vt_date: out->date = v; return s_ok;
    // Scaled to ten-thousandths and rounded to the nearest: 1.23456 is stored as 12346.
    case vt_cy: if (!fits<std::int64_t>(v * 10000.0)) return disp_e_overflow; out->cyVal = static_cast<std::int64_t>(std::llround(v * 10000.0)); return s_ok;
    case vt_bool: out->boolVal = v != 0.0 ? variant_true : variant_false; return s_ok;
    default: return disp_e_typemismatch;
    }
}

// Integer-to-integer conversions go without a double so that 64-bit values stay exact.
bool exact_integer_copy(const variant& src, vartype vt, variant* out)
{
    if (src.vt != vt)
        return false;
    *out = src;
    return true;
}

hresult convert(const variant& src, vartype vt, variant* out)
{
    // Types that own something are kept out of the plain copy; otherwise two variants would free
    // the same string or record, or release one reference twice.
    if (src.vt == vt && vt != vt_bstr && vt != vt_dispatch && vt != vt_unknown && vt != vt_record)
        return exact_integer_copy(src, vt, out) ? s_ok : e_unexpected;
    if (vt == vt_bstr) {
        if (src.vt == vt_bstr) {
            out->vt = vt_bstr;
            // Copied by stored length, so embedded null characters survive; a null source is
            // treated as empty text.
            out->bstrVal = sys_alloc_string(std::u16string_view(src.bstrVal ? src.bstrVal : u"", sys_string_len(src.bstrVal)));
            return s_ok;
        }
        // Has to come before the numeric branch, where a true vt_bool would turn into "-1".
        if (src.vt == vt_bool) {
            out->vt = vt_bstr;
            out->bstrVal = sys_alloc_string(src.boolVal ? u"True" : u"False");
            return s_ok;
        }
        if (src.vt == vt_empty || is_number_type(src.vt)) {
            out->vt = vt_bstr;
            out->bstrVal = sys_alloc_string(src.vt == vt_empty ? std::u16string() : text_of_number(number_of(src)));
            return s_ok;
        }
        return disp_e_typemismatch;
    }
    if (vt == vt_dispatch || vt == vt_unknown) {
        if (src.vt == vt && src.punkVal) {
            *out = src;
            // Each variant releases its pointer when cleared, so the copy needs a reference of its
            // own.
            out->punkVal->add_ref();
            return s_ok;
        }
        if (vt == vt_unknown && src.vt == vt_dispatch && src.pdispVal) {
            out->vt = vt_unknown;
            out->punkVal = src.pdispVal;
            out->punkVal->add_ref();
            return s_ok;
        }
        return disp_e_typemismatch;
    }
    if (vt == vt_error)
        return src.vt == vt_error ? (*out = src, s_ok) : disp_e_typemismatch;
    // Text reaches the remaining targets by way of a number, so "300" to vt_ui1 overflows and
    // "True" to vt_bool is a type mismatch.
    if (src.vt == vt_bstr) {
        double v = 0.0;
        if (!parse_number(src.bstrVal, &v))
            return disp_e_typemismatch;
        return number_to(v, vt, out);
    }
    if (src.vt == vt_empty || is_number_type(src.vt))
        return number_to(number_of(src), vt, out);
    return disp_e_typemismatch;
}

} // namespace

bstr sys_alloc_string(std::u16string_view text)
{
    const std::size_t bytes = text.size() * sizeof(char16_t);
    // Length, characters and terminator share one block: "ab" takes 4 + 4 + 2 bytes, its header
    // holds 4, and the caller gets a pointer just past the header.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(bstr_header) + bytes + sizeof(char16_t)));
    if (!block)
        return nullptr;
    bstr_header header{static_cast<std::uint32_t>(bytes)};
    std::memcpy(block, &header, sizeof header);
    auto* chars = reinterpret_cast<char16_t*>(block + sizeof(bstr_header));
    std::memcpy(chars, text.data(), bytes);
    chars[text.size()] = u'\0';
    // Counted only once the allocation has succeeded; relaxed order is enough, as no other data is
    // published through the counter.
    live_strings.fetch_add(1, std::memory_order_relaxed);
    return chars;
}

bstr sys_alloc_string(const char16_t* text)
{
    return text ? sys_alloc_string(std::u16string_view(text)) : nullptr;
}

// s has to be a pointer that sys_alloc_string returned, since the start of the block is found by
// stepping back over the header.
void sys_free_string(bstr s)
{
    if (!s)
        return;
    live_strings.fetch_sub(1, std::memory_order_relaxed);
    std::free(reinterpret_cast<unsigned char*>(s) - sizeof(bstr_header));
}

// A plain literal won't do here: the length comes from the bytes in front of s, not from a search
// for the terminator.
std::size_t sys_string_len(const char16_t* s)
{
    if (!s)
        return 0;
    bstr_header header;
    std::memcpy(&header, reinterpret_cast<const unsigned char*>(s) - sizeof(bstr_header), sizeof header);
    return header.bytes / sizeof(char16_t);
}

std::u16string bstr_text(const char16_t* s)
{
    return s ? std::u16string(s, sys_string_len(s)) : std::u16string();
}

long bstr_live_count() { return live_strings.load(std::memory_order_relaxed); }

// A zero size still asks for one byte, so a null result means failure. The block comes from calloc
// because variant_clear returns it with free().
void* record_alloc(std::size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void variant_init(variant* v)
{
    *v = variant();
}

hresult variant_clear(variant* v)
{
    if (!v)
        return e_pointer;
    // A type with vt_byref set falls to the default case, so storage that belongs to the caller is
    // left alone.
    switch (v->vt) {
    case vt_bstr: sys_free_string(v->bstrVal); break;
    case vt_dispatch: case vt_unknown: if (v->punkVal) v->punkVal->release(); break;
    case vt_record: std::free(v->record.pvRecord); break;
    default: break;
    }
    variant_init(v);
    return s_ok;
}

// dest has to be an initialised variant, because its old content is cleared on success; flags has
// no effect.
hresult variant_change_type(variant* dest, const variant* src, std::uint16_t flags, vartype vt)
{
    if (!dest || !src)
        return e_pointer;
    if ((src->vt & vt_byref) || (vt & vt_byref))
        return disp_e_badvartype;
    variant converted;
    const hresult hr = convert(*src, vt, &converted);
    // The local variant needs no clearing here: the failing paths of convert() take no string and
    // no reference.
    if (failed(hr))
        return hr;
    variant_clear(dest);  // frees src's contents too when dest is src: converted holds its own copy
    *dest = converted;
    return s_ok;
}

} // namespace com
