#pragma once
// The image source RES_VID_CARD selects, as the pairer and the Record page judge it.
#include <optional>

// The selected source's type, or nothing when RES_VID_CARD indexes no entry of RES_VID_CARD_LIST.
std::optional<int> selected_source_type();

// Image-source types that deliver RF data.
bool is_rf_source_type(int type);
