#pragma once
// A resource over any value type T (enumerations, records, file names, object pointers):
// a write of a value equal to the current and pending ones is no change. Pointer values
// are held, never owned. The kind has no text form and is never in the settings file.
#include "resources/value_res.h"

// The rules of the generic kinds: no text form, and every write a change for the flag kind.
template <typename T, bool every_write_is_change>
struct generic_res_rules {
    using pass_type = const T&;
    static constexpr bool every_write_changes = every_write_is_change;
    static constexpr bool stored_as_text = false;
    static constexpr const char* kind_name = every_write_is_change ? "template flag resource" : "template resource";
};

template <typename T>
using gen_res_t = value_res_t<T, generic_res_rules<T, false>>;
