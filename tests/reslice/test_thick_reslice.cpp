// Thick reslices built from hand-made recordings: a stack of frames of one value each, cut by
// planes parallel to them (so each slice sees one frame) or across them (so every slice sees
// the same data as the plane itself).
#include "tests/reslice/reslice_fixture.h"
#include "tests/reslice/value_frames.h"

#include <vector>

namespace {

constexpr int frame_side = 40;     // pixels
constexpr double pixel_cm = 0.05;  // frames are 2 cm square
constexpr int image_side = 64;

// Answers the thick-reslice progress window: cancels when asked for slice `cancel_at`.
class counted_progress final : public build_progress {
public:
    counted_progress(std::vector<int>& updates, int cancel_at) : updates_(updates), cancel_at_(cancel_at) {}
    bool update(int value, const wxString&) override
    {
        updates_.push_back(value);
        return value != cancel_at_;
    }

private:
    std::vector<int>& updates_;
    int cancel_at_;
};

class thick_reslice : public reslice_test {
protected:
    // The plane z = 0 through the frames' middle, parallel to them; frame slabs 0.001 thick.
    reslice_internals& parallel(double thickness, int compounding)
    {
        reslice_info& d = plane(0);
        d.normal = {0, 0, 1};
        d.plane_constant = 0;
        d.centre = {1, 1, 0};
        d.up_point = {1, 2, 0};
        d.frame_thickness = 0.001;
        d.thickness = thickness;
        d.compounding = compounding;
        d.placed = true;
        return make_engine(0, image_side, image_side);
    }

    // The plane x = 1 cm across the frames; slices move along x and stay inside them.
    reslice_internals& across(double thickness, int compounding, bool keep_slices = true)
    {
        reslice_info& d = plane(0);
        d.normal = {1, 0, 0};
        d.plane_constant = -1;
        d.centre = {1, 1, 0.5};
        d.up_point = {1, 1, 1.5};
        d.thickness = thickness;
        d.compounding = compounding;
        d.keep_slices = keep_slices;
        d.placed = true;
        return make_engine(0, image_side, image_side);
    }

    static int middle(const reslice_internals& e)
    {
        return e.image() == nullptr ? -1 : e.image()[std::size_t(image_side / 2) * image_side + image_side / 2];
    }

    std::vector<std::uint8_t> thin_image_across()
    {
        reslice_internals& thin = across(0, 0);
        std::vector<std::uint8_t> image(thin.image(), thin.image() + image_side * image_side);
        engine.reset();
        return image;
    }

    // Frames 0.1 cm apart along z from 0 to 0.9 cm, values rising with depth.
    void load_rising_stack()
    {
        std::vector<test_frame> frames;
        for (int i = 0; i < 10; ++i)
            frames.push_back({0.1 * i, 20 + 20 * i});
        load_value_frames(frames, frame_side, pixel_cm);
    }
};

TEST_F(thick_reslice, three_slices_combined_by_each_mode)
{
    // Thickness 0.04 cm is 0.8 pixels: K = 1, slices at -0.04, 0 and +0.04 cm.
    load_value_frames({{-0.04, 10}, {0.0, 20}, {0.04, 30}}, frame_side, pixel_cm);
    struct row {
        int compounding;
        int value;
    };
    for (const row& r : {row{0, 30}, row{1, 10}, row{2, 20}}) {
        reslice_internals& e = parallel(0.04, r.compounding);
        EXPECT_EQ(middle(e), r.value) << "compounding " << r.compounding;
        engine.reset();
    }
}

TEST_F(thick_reslice, a_thickness_just_above_zero_gives_three_slices_at_the_plane)
{
    // All three slices lie within the middle frame's slab: the average is its own value.
    load_value_frames({{-0.04, 10}, {0.0, 20}, {0.04, 30}}, frame_side, pixel_cm);
    reslice_internals& e = parallel(1e-6, 2);
    EXPECT_EQ(middle(e), 20);
    EXPECT_TRUE(e.stack_valid());
}

TEST_F(thick_reslice, a_pixel_covered_by_some_slices_only)
{
    // One frame at the far slice: the minimum ignores the empty slices, the average counts
    // them as 0 (60 / 3), the maximum takes it.
    load_value_frames({{0.04, 60}}, frame_side, pixel_cm);
    struct row {
        int compounding;
        int value;
    };
    for (const row& r : {row{0, 60}, row{1, 60}, row{2, 20}}) {
        reslice_internals& e = parallel(0.04, r.compounding);
        EXPECT_EQ(middle(e), r.value) << "compounding " << r.compounding;
        engine.reset();
    }
}

TEST_F(thick_reslice, a_constant_field_gives_the_thin_image_inside_the_data)
{
    load_rising_stack();
    const std::vector<std::uint8_t> thin = thin_image_across();
    int compared = 0;
    for (int compounding : {0, 1, 2}) {
        reslice_internals& e = across(0.3, compounding);
        ASSERT_NE(e.image(), nullptr);
        for (int i = 0; i < image_side * image_side; ++i)
            if (thin[i] != 0) {
                ++compared;
                ASSERT_EQ(e.image()[i], thin[i]) << "compounding " << compounding << " pixel " << i;
            }
        engine.reset();
    }
    EXPECT_GT(compared, 3 * 20 * 18);
}

TEST_F(thick_reslice, the_progress_window_counts_the_slices_and_a_cancel_keeps_those_done)
{
    load_rising_stack();
    const std::vector<std::uint8_t> thin = thin_image_across();
    struct row {
        const char* name;
        bool keep_slices;
        double thickness;  // 0.05 cm pixels
        bool opened;
        int cancel_at;
        bool empty;
    };
    const row rows[] = {
        {"10 a side with the stack: no window", true, 0.49, false, -1, false},
        {"11 a side with the stack: a window", true, 0.51, true, -1, false},
        {"20 a side without the stack: no window", false, 0.99, false, -1, false},
        {"21 a side without the stack: a window", false, 1.01, true, -1, false},
        {"cancelled before any slice: empty and valid", true, 0.51, true, 0, true},
        {"cancelled halfway: the slices done are kept", true, 0.51, true, 11, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> updates;
        wxString title;
        int range = 0;
        installed_reslice_services().open_progress = [&](const wxString& t, const wxString&, int n) {
            title = t;
            range = n;
            return std::unique_ptr<build_progress>(new counted_progress(updates, r.cancel_at));
        };
        reslice_internals& e = across(r.thickness, 0, r.keep_slices);
        ASSERT_NE(e.image(), nullptr);
        EXPECT_EQ(!title.empty(), r.opened);
        const int K = thick_slice_count(r.thickness, 1, pixel_cm).K;
        if (r.opened) {
            EXPECT_EQ(title, "Calculating thick reslice");
            EXPECT_EQ(range, 2 * K + 1);
            const int last = r.cancel_at >= 0 ? r.cancel_at : 2 * K;
            ASSERT_EQ(int(updates.size()), last + 1);
            EXPECT_EQ(updates.back(), last);
        }
        // Every slice sees the same data: any slice done makes the thin image.
        for (int i = 0; i < image_side * image_side; ++i)
            ASSERT_EQ(e.image()[i], r.empty ? 0 : thin[i]) << "pixel " << i;
        engine.reset();
    }
}

TEST_F(thick_reslice, dragging_spaces_the_slices_wider_without_a_progress_window)
{
    load_rising_stack();
    int opened = 0;
    std::vector<int> updates;
    installed_reslice_services().open_progress = [&](const wxString&, const wxString&, int) {
        ++opened;
        return std::unique_ptr<build_progress>(new counted_progress(updates, -1));
    };
    reslice_internals& e = across(2.2, 0, false);  // 45 slices a side: a window
    EXPECT_EQ(opened, 1);
    global_cmap->set_reslice_subsampling(1, 2);
    res->dynamic_update->write(true);
    base_res_t::make_pending_writes_happen();
    updates.clear();
    const long builds = e.builds_started();
    e.refresh();
    EXPECT_GT(e.builds_started(), builds);
    // Still 23 slices a side, more than a window needs, but none opens while dragging.
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(updates.empty());
    EXPECT_NE(e.image(), nullptr);
}

TEST_F(thick_reslice, the_slice_stack_is_kept_only_when_asked)
{
    load_rising_stack();
    reslice_internals& e = across(0.1, 0, true);
    EXPECT_TRUE(e.stack_valid());
    ASSERT_NE(e.slice_image(0), nullptr);
    // The data do not change along a row: a turn about the vertical axis keeps the middle's value.
    const std::uint8_t* nine = e.slice_image(5);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine[std::size_t(image_side / 2) * image_side + image_side / 2], middle(e));
    e.set_keep_slices(false, false);
    EXPECT_FALSE(e.stack_valid());
    EXPECT_EQ(e.slice_image(0), nullptr);
    engine.reset();
    reslice_internals& thin = across(0, 0, true);
    EXPECT_FALSE(thin.stack_valid());
}

TEST_F(thick_reslice, compounding_rebuilds_only_a_thick_reslice)
{
    load_rising_stack();
    reslice_internals& thin = across(0, 0);
    const long builds = thin.builds_started();
    thin.set_compounding(1);
    EXPECT_EQ(thin.builds_started(), builds);
    engine.reset();
    reslice_internals& thick = across(0.1, 0);
    const long thick_builds = thick.builds_started();
    thick.set_compounding(1);
    EXPECT_EQ(thick.builds_started(), thick_builds + 1);
}

} // namespace
