#pragma once
// The resource core in one include: resources and their kinds, change procedures,
// the commit pass, text lines and the settings store.
#include "resources/base_functor.h"
#include "resources/base_res.h"
#include "resources/bool_res.h"
#include "resources/double_res.h"
#include "resources/flag_res.h"
#include "resources/gen_res.h"
#include "resources/genflag_res.h"
#include "resources/long_res.h"
#include "resources/resource_name_hash.h"
#include "resources/resource_text.h"
#include "resources/settings_store.h"
#include "resources/wxString_res.h"
