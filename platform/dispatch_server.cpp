/*
 * Supplies what automation servers share: reference counting, interface queries, and the path from
 * invoke() to the derived class's call(). invoke() checks the request, wraps the parameters in
 * call_arguments and hands call() an empty result, which the set_ helpers can fill. The value
 * readers coerce through variant_change_type and answer zero or empty text for an argument that is
 * missing or cannot be converted.
 */
#include "platform/dispatch_server.h"

namespace com {

namespace {

// An argument of the wanted type, coerced from what the caller passed; 0 on failure.
variant coerced(const variant* v, vartype vt)
{
    // The caller owns what comes back, which matters for vt_bstr. A by-reference argument is
    // refused by variant_change_type and so reads as empty.
    variant out;
    if (v && failed(variant_change_type(&out, v, 0, vt)))
        variant_init(&out);
    return out;
}

} // namespace

call_arguments::call_arguments(const disp_params* params)
{
    if (!params || !params->args)
        return;
    // Parameters arrive last first; three of them are pushed as args[2], args[1], args[0]. The
    // pointers are borrowed, so the parameters have to outlive this object.
    for (std::uint32_t i = params->arg_count; i-- > 0;)
        args_.push_back(&params->args[i]);
}

std::int16_t call_arguments::i2(std::size_t i) const
{
    return i < args_.size() ? coerced(args_[i], vt_i2).iVal : 0;
}

std::int32_t call_arguments::i4(std::size_t i) const
{
    return i < args_.size() ? coerced(args_[i], vt_i4).lVal : 0;
}

double call_arguments::r8(std::size_t i) const
{
    return i < args_.size() ? coerced(args_[i], vt_r8).dblVal : 0.0;
}

std::u16string call_arguments::text(std::size_t i) const
{
    if (i >= args_.size())
        return {};
    variant v = coerced(args_[i], vt_bstr);
    std::u16string out = v.vt == vt_bstr ? bstr_text(v.bstrVal) : std::u16string();
    variant_clear(&v);
    return out;
}

// No coercion here, since a write through the pointer must reach the caller's own variable: the
// type has to match exactly.
std::int16_t* call_arguments::i2_ref(std::size_t i) const
{
    return i < args_.size() && args_[i]->vt == (vt_byref | vt_i2) ? static_cast<std::int16_t*>(args_[i]->byref) : nullptr;
}

std::int32_t* call_arguments::i4_ref(std::size_t i) const
{
    return i < args_.size() && args_[i]->vt == (vt_byref | vt_i4) ? static_cast<std::int32_t*>(args_[i]->byref) : nullptr;
}

double* call_arguments::r8_ref(std::size_t i) const
{
    return i < args_.size() && args_[i]->vt == (vt_byref | vt_r8) ? static_cast<double*>(args_[i]->byref) : nullptr;
}

hresult dispatch_server::query_interface(const guid& iid, void** out)
{
    if (!out)
        return e_pointer;
    if (iid == iid_unknown || iid == iid_dispatch) {
        *out = static_cast<dispatch*>(this);
        // Objects start with a count of zero, so on a new one this makes the first reference,
        // which the caller must release.
        add_ref();
        return s_ok;
    }
    *out = nullptr;
    return e_nointerface;
}

std::uint32_t dispatch_server::add_ref() { return refs_.increment(); }

std::uint32_t dispatch_server::release() { return release_counted(this, refs_); }

hresult dispatch_server::invoke(dispid member, const guid& riid, std::uint32_t, std::uint16_t flags,
                                disp_params* params, variant* result, excep_info*, std::uint32_t*)
{
    if (!(riid == iid_null))
        return disp_e_unknowninterface;
    if (params && params->named_count > 0)
        return disp_e_nonamedargs;
    if (!(flags & dispatch_method))
        return disp_e_membernotfound;
    // call() gets a result variant even when the caller wants none. The scratch one is cleared
    // afterwards, and so is whatever a failed call left in result.
    variant scratch;
    variant* out = result ? result : &scratch;
    variant_clear(out);
    const hresult hr = call(member, call_arguments(params), out);
    if (!result || failed(hr))
        variant_clear(out);
    return hr;
}

// The setters overwrite without freeing and rely on invoke() having emptied the result.
void dispatch_server::set_bool(variant* r, bool v) { r->vt = vt_bool; r->boolVal = v ? variant_true : variant_false; }
void dispatch_server::set_i2(variant* r, std::int16_t v) { r->vt = vt_i2; r->iVal = v; }
void dispatch_server::set_i4(variant* r, std::int32_t v) { r->vt = vt_i4; r->lVal = v; }
void dispatch_server::set_r8(variant* r, double v) { r->vt = vt_r8; r->dblVal = v; }
void dispatch_server::set_text(variant* r, std::u16string_view v) { r->vt = vt_bstr; r->bstrVal = sys_alloc_string(v); }

std::string narrow_text(std::u16string_view s)
{
    std::string out;
    // Units are replaced one by one, so a surrogate pair becomes two question marks.
    for (char16_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

} // namespace com
