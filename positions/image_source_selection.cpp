/*
 * Looks up the selected card's entry in the source list and sorts source types by whether they
 * deliver RF.
 */
#include "positions/image_source_selection.h"

#include "resources/resource_record.h"

std::optional<int> selected_source_type()
{
    const std::vector<vid_card_list_t>* sources = res->vid_card_list->read();
    const long card = res->vid_card->read();
    // A missing list counts as no selection.
    if (sources == nullptr || card < 0 || card >= static_cast<long>(sources->size()))
        return std::nullopt;
    return (*sources)[static_cast<std::size_t>(card)].type;
}

bool is_rf_source_type(int type)
{
    return type == 3 || type == 5 || type == 7 || type == 9 || type == 10 || type == 11;
}
