// The page-change table: each page's tab, help page, lower views and panorama; and the Reslice
// page's first size from the lower area. The engines each change leaves are checked through the
// real page-change handler in the main window (test_view_pages_window).
#include "view_pages/view_page_plan.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(view_page_plan, each_page_names_its_tab_help_and_lower_views)
{
    struct row {
        int page;
        const char* title;
        const char* help;
        lower_arrangement lower;
    };
    const row rows[] = {
        {0, "Blank", nullptr, lower_arrangement::blank},
        {1, "Ortho", "ortho.htm", lower_arrangement::split},
        {2, "Reslice", "reslice.htm", lower_arrangement::single},
        {3, "Isocentre", "vis_isocent.htm", lower_arrangement::single},
        {4, "Panorama", "panorama.htm", lower_arrangement::single},
        {5, "Pressure", "vis_pressure.htm", lower_arrangement::single},
        {6, "Thickness", "vis_thickness.htm", lower_arrangement::single},
        {7, "RF Oscilloscope", "rfscope.htm", lower_arrangement::single},
        {8, "Spine", "spine_intro.htm", lower_arrangement::single},
        {9, "Blank", nullptr, lower_arrangement::blank},
        {-1, "Blank", nullptr, lower_arrangement::blank},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.page);
        const view_page_plan& plan = plan_of_view_page(r.page);
        EXPECT_STREQ(plan.title, r.title);
        if (r.help == nullptr)
            EXPECT_EQ(plan.help_page, nullptr);
        else
            EXPECT_STREQ(plan.help_page, r.help);
        EXPECT_EQ(plan.lower, r.lower);
    }
    // The Pressure page's panorama is at least one frame tall, the Panorama page's not.
    EXPECT_EQ(plan_of_view_page(4).panorama, panorama_made::free_height);
    EXPECT_EQ(plan_of_view_page(5).panorama, panorama_made::at_least_one_frame);
}

TEST(view_page_plan, the_first_reslice_takes_the_lower_area_with_no_side_above_4096)
{
    struct row {
        int w, h, width, height;
    };
    const row rows[] = {
        {800, 600, 800, 600},
        {5000, 1000, 4096, 1221},
        {1000, 5000, 1221, 4096},
        {5000, 5000, 4096, 4096},  // the area kept would leave the width at 6104
        {4096, 4096, 4096, 4096},
        {10, 0, 24, 24},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        EXPECT_EQ(first_use_reslice_size(r.w, r.h), std::make_pair(r.width, r.height));
    }
}

} // namespace
