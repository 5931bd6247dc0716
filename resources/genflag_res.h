#pragma once
// A resource over any value type T whose every write is a change, even of an equal value:
// producers announce an object changed in place by writing its pointer again. Pointer
// values are held, never owned. The kind has no text form and is never in the settings file.
#include "resources/gen_res.h"

template <typename T>
using genflag_res_t = value_res_t<T, generic_res_rules<T, true>>;
