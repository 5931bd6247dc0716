// Masking recorded data: the question, the pixels blanked outside the region and kept inside,
// the progress texts, the count of maskings, and a masking without a region.
#include "review_test_support.h"

#include "resources/display_derivation.h"
#include "views/recorded_data_mask.h"

namespace {

constexpr int width = 40;
constexpr int height = 30;

// Answers the question and records what was shown.
class recorded_dialogs final : public mask_dialogs {
public:
    explicit recorded_dialogs(bool yes) : yes(yes) {}
    bool confirm(const wxString& text) override
    {
        questions.push_back(text);
        return yes;
    }
    void begin_progress(const wxString& message, int range) override
    {
        messages.push_back(message);
        progress_range = range;
    }
    void update_progress(int value, const wxString& message) override
    {
        messages.push_back(message);
        last_value = value;
    }
    void end_progress() override { ended = true; }

    bool yes;
    std::vector<wxString> questions, messages;
    // The -1 start values cannot be mistaken for a reported range or frame number, so they show
    // that no progress call came.
    int progress_range = -1, last_value = -1;
    bool ended = false;
};

// Counts the passes in which the data set's image file counted as changed.
class file_change_counter final : public base_functor {
public:
    // The resource keeps a pointer to this object, so the destructor has to take it off the list
    // again. A counter sees only the changes made while it is in scope.
    file_change_counter() { res->bin_im_filename->add_proc(this); }
    ~file_change_counter() { res->bin_im_filename->remove_proc(this); }
    void operator()() override { changes += res->bin_im_filename->has_changed() ? 1 : 0; }
    int changes = 0;
};

// The square from (10, 10) to (20, 20): pixels 11 .. 19 lie inside.
contour square()
{
    contour c;
    c.points = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    // The flag, not a repeated first point, closes the outline. Without it the contour does not
    // count as a region and nothing is masked.
    c.closed = true;
    return c;
}

class recorded_data_mask_test : public review_test {
protected:
    recorded_data_mask_test()
    {
        res->buf_width->write(width);
        res->buf_height->write(height);
    }
    void record_frames(int count, std::uint8_t value)
    {
        for (int i = 0; i < count; ++i)
            record(grey_frame(width, height, value));
    }
    std::uint8_t pixel(int frame, int x, int y) const
    {
        return frame_buffer->images[static_cast<std::size_t>(frame)].image()[x + y * width];
    }
    void mask_with(recorded_dialogs& dialogs)
    {
        // A masking uses the region up, so the contour is handed over anew for each call. The
        // callback notes whether the raster is filled at that moment; it is empty again once the
        // masking has returned, so a check afterwards could not tell.
        gestures.working_contour = &outline;
        mask_recorded_data(gestures, dialogs, [this] { shown_raster = !gestures.mask_raster.empty(); });
    }

    review_gestures gestures;
    contour outline = square();
    bool shown_raster = false;
};

TEST_F(recorded_data_mask_test, no_leaves_every_frame_as_it_was_and_uses_the_region_up)
{
    record_frames(2, 50);
    recorded_dialogs no(false);
    mask_with(no);
    ASSERT_EQ(no.questions.size(), 1u);
    EXPECT_TRUE(shown_raster) << "the region is shown while the question is open";
    EXPECT_EQ(pixel(0, 0, 0), 50);
    EXPECT_EQ(pixel(1, 15, 15), 50);
    EXPECT_TRUE(no.messages.empty());
    // A refusal does not count as a masking, yet it clears the contours and the raster just as a
    // masking does.
    EXPECT_EQ(res->masked_data->read(), 0);
    EXPECT_TRUE(gestures.mask_contours.contours.empty());
    EXPECT_TRUE(gestures.mask_raster.empty());
}

TEST_F(recorded_data_mask_test, yes_blanks_outside_and_marks_inside_zeros_on_the_first_masking_only)
{
    record_frames(2, 50);
    // These two pixels lie inside the square, so they are kept, but their 0 becomes 1 and stays
    // distinct from the blanked 0 outside.
    frame_buffer->images[0].image()[15 + 15 * width] = 0;  // an inside zero
    frame_buffer->images[0].image()[12 + 12 * width] = 0;
    file_change_counter file;
    recorded_dialogs yes(true);
    mask_with(yes);
    ASSERT_EQ(yes.questions.size(), 1u);
    EXPECT_EQ(yes.questions[0], "Mask all recorded data using displayed region?\n\nThis will permanently delete all "
                                "data outside this mask.");
    struct pixel_case {
        int x, y;
        std::uint8_t want;
    };
    for (const pixel_case& c : {pixel_case{0, 0, 0}, pixel_case{5, 15, 0}, pixel_case{15, 25, 0},
                                pixel_case{39, 29, 0}, pixel_case{16, 16, 50}, pixel_case{15, 15, 1}}) {
        EXPECT_EQ(pixel(0, c.x, c.y), c.want) << c.x << ", " << c.y;
    }
    EXPECT_EQ(pixel(1, 16, 16), 50);
    EXPECT_EQ(pixel(1, 2, 2), 0);
    EXPECT_EQ(res->masked_data->read(), 1);
    EXPECT_EQ(file.changes, 1) << "the image file counts as changed";
    EXPECT_TRUE(yes.ended);

    // The count of maskings is now 1, so zeros inside are no longer raised: this pixel stays at 0,
    // while (12, 12) still holds the 1 from the first pass.
    frame_buffer->images[0].image()[15 + 15 * width] = 0;
    mask_with(yes);
    EXPECT_EQ(pixel(0, 15, 15), 0) << "a later masking leaves inside zeros at 0";
    EXPECT_EQ(pixel(0, 12, 12), 1);
    EXPECT_EQ(res->masked_data->read(), 2);
}

TEST_F(recorded_data_mask_test, medical_data_is_masked_in_its_display_images_with_inside_zeros_marked_each_time)
{
    install_data16_display_conversion([](const std::uint16_t* samples, std::unique_ptr<std::uint8_t[]>& image,
                                         std::int32_t& size, std::int32_t& stamp) {
        // An image already made for this redraw count is left alone. A conversion on each access
        // would rebuild it from the samples and wipe out the masked pixels, which exist only in
        // the display image.
        const std::int32_t count = res->dicom_redraw->raise_count_value();
        if (image && stamp == count)
            return;
        stamp = count;
        for (int i = 0; i < size; ++i)
            image[i] = static_cast<std::uint8_t>(samples[i]);
    });
    auto samples = std::make_unique<std::uint16_t[]>(width * height);
    std::fill_n(samples.get(), width * height, 0);
    record(make_16bit_image_handle(std::move(samples), width * height,
                                   std::make_unique<std::uint8_t[]>(width * height)));
    res->buf_dicom->write(true);
    // Starting from 1 makes this a later masking, for which ordinary data would leave inside zeros
    // at 0. The 1 expected at (15, 15) therefore shows that medical data follows its own rule.
    res->masked_data->write(1);
    file_change_counter file;
    recorded_dialogs yes(true);
    mask_with(yes);
    EXPECT_EQ(yes.questions[0], "Mask all recorded data using displayed region?\n\nThis will temporarily delete all "
                                "data outside this mask.\nHowever the saved data will not be affected.");
    EXPECT_EQ(pixel(0, 15, 15), 1);
    EXPECT_EQ(pixel(0, 2, 2), 0);
    EXPECT_EQ(file.changes, 0);
    EXPECT_EQ(res->masked_data->read(), 2);
    // The conversion is installed globally, so it is removed here to keep it out of the tests that
    // follow.
    install_data16_display_conversion(nullptr);
}

TEST_F(recorded_data_mask_test, the_progress_counts_every_frame)
{
    record_frames(12, 50);
    recorded_dialogs yes(true);
    mask_with(yes);
    // Twelve frames give thirteen messages: the one that opens the progress and then one for each
    // frame. Frames are numbered from 0, so the last is 11 although the range is 12.
    ASSERT_EQ(yes.messages.size(), 13u);
    EXPECT_EQ(yes.messages.front(), "Currently masking frame 0 of 12.");
    EXPECT_EQ(yes.messages.back(), "Currently masking frame 11 of 12.");
    EXPECT_EQ(yes.progress_range, 12);
    EXPECT_EQ(yes.last_value, 11);
}

TEST_F(recorded_data_mask_test, the_mask_contours_are_the_region_before_the_contour_being_drawn)
{
    record_frames(1, 50);
    contour elsewhere;
    elsewhere.points = {{25, 5}, {35, 5}, {35, 15}, {25, 15}};
    elsewhere.closed = true;
    // The working contour, still the square around (15, 15), is ignored once mask_contours holds a
    // region. The two are not joined: (30, 10) is kept and (15, 15) is blanked.
    gestures.mask_contours.contours.push_back(elsewhere);
    recorded_dialogs yes(true);
    mask_with(yes);
    EXPECT_EQ(pixel(0, 30, 10), 50);
    EXPECT_EQ(pixel(0, 15, 15), 0);
}

TEST_F(recorded_data_mask_test, without_a_closed_region_nothing_is_asked_or_blanked)
{
    record_frames(1, 50);
    recorded_dialogs yes(true);
    gestures.working_contour = nullptr;  // no contour at all
    // The first call has no contour and an empty callback; the second has all four corners but is
    // left open. Both end before the question, so the prepared yes is never used and the count
    // stays at 0.
    mask_recorded_data(gestures, yes, {});
    outline.closed = false;  // an open contour
    mask_with(yes);
    EXPECT_TRUE(yes.questions.empty());
    EXPECT_EQ(pixel(0, 0, 0), 50);
    EXPECT_EQ(res->masked_data->read(), 0);
    EXPECT_TRUE(gestures.mask_contours.contours.empty());
}

} // namespace
