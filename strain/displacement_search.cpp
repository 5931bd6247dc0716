#include "strain/displacement_search.h"

#include <wx/log.h>

namespace {

class stand_in_search : public displacement_search {
public:
    bool block_match_2d(const block_match_2d_request&, block_match_2d_result&) override
    {
        report();
        return false;
    }
    bool estimate_displacement_2d(const float*, int, int, image_rect, float*, int, int, image_rect) override
    {
        report();
        return false;
    }

private:
    void report()
    {
        if (reported_)
            return;
        reported_ = true;
        wxLogWarning("The block-matching displacement search is not available yet: no coarse lateral estimate.");
    }
    bool reported_ = false;
};

std::unique_ptr<displacement_search>& slot()
{
    static std::unique_ptr<displacement_search> search = std::make_unique<stand_in_search>();
    return search;
}

}  // namespace

displacement_search& installed_displacement_search()
{
    return *slot();
}

void install_displacement_search(std::unique_ptr<displacement_search> search)
{
    slot() = search ? std::move(search) : std::make_unique<stand_in_search>();
}
