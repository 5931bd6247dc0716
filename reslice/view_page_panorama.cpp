#include "reslice/view_page_panorama.h"

#include "reslice/panorama_internals.h"
#include "resources/resource_record.h"

namespace {

constexpr int panorama_view_page = 4;
constexpr int pressure_view_page = 5;

} // namespace

void keep_panorama_of_view_page(int page)
{
    const bool wanted = page == panorama_view_page || page == pressure_view_page;
    const bool keep_size = page == pressure_view_page;
    // A page switch between the two makes the builder of the new page.
    delete res->panorama->read();  // its destructor clears RES_PANORAMA
    if (!wanted)
        return;
    res->panorama->write(new panorama_internals(keep_size));
    base_res_t::make_pending_writes_happen();
}
