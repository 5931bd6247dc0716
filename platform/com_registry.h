#pragma once
// Creation of in-process servers by class identifier, and the per-thread library
// initialisation that goes before it.
#include <functional>
#include <string>

#include "platform/com_types.h"

namespace com {

inline constexpr std::uint32_t clsctx_inproc_server = 1;

// Makes a new object and answers query_interface(iid) on it.
using class_factory = std::function<hresult(const guid& iid, void** out)>;

// Makes the class creatable; a second registration of the same class replaces the first.
void register_class(const guid& clsid, std::u16string progid, class_factory factory);
void unregister_class(const guid& clsid);

hresult co_create_instance(const guid& clsid, unknown* outer, std::uint32_t context, const guid& iid,
                           void** out);
hresult clsid_from_progid(const char16_t* progid, guid* clsid);

// s_ok on the first call of a thread, s_false on nested calls; balanced by co_uninitialize.
hresult co_initialize();
void co_uninitialize();
hresult ole_initialize();
void ole_uninitialize();

} // namespace com
