// Rendering frames into RGB pictures for the picture exports: grey without a colour map,
// through an installed colour map, and the two layouts of RF frames shown as two images.
#include <gtest/gtest.h>

#include <memory>

#include "files/frame_pictures.h"
#include "resources/image_handle.h"

namespace {

// Renders a small frame through the picture renderer and compares the RGB bytes it leaves in its
// buffer. The tests share a 3 by 2 ramp whose six grey values all differ, so a misplaced pixel
// shows up. The colour map, the second image of an RF frame and the layout reach the renderer
// through installed services, which a test sets up before it renders and the fixture clears
// afterwards.
constexpr long width = 3;
constexpr long height = 2;

image_handle ramp_frame()
{
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[width * height]{10, 20, 30, 40, 50, 60});
    return make_image_handle(std::move(pixels), width * height);
}

// Copies the pixels out, so a later render by the same renderer cannot change what a test
// compares. A 3 by 2 picture gives 3 * 3 * 2 = 18 bytes.
std::vector<std::uint8_t> picture_bytes(const frame_picture_renderer& renderer, picture_size size)
{
    return {renderer.rgb(), renderer.rgb() + 3 * size.width * size.height};
}

class frame_picture_test : public testing::Test {
protected:
    // The services outlive a test, and the layout test installs a function that refers to one of
    // its local variables; left installed, it could be called after that variable is gone.
    void TearDown() override { install_frame_picture_services({}); }
};

TEST_F(frame_picture_test, the_format_table_follows_the_save_dialogs_filters)
{
    const struct {
        int filter;
        const char* extension;
        picture_type type;
    } cases[] = {{1, "bmp", picture_type::bmp},
                 {2, "png", picture_type::png},
                 {3, "jpeg", picture_type::jpeg},
                 {4, "tiff", picture_type::tiff}};
    for (const auto& c : cases) {
        EXPECT_STREQ(picture_format_of_filter(c.filter).extension, c.extension);
        EXPECT_EQ(picture_format_of_filter(c.filter).type, c.type);
    }
}

TEST_F(frame_picture_test, without_a_colour_map_frames_are_grey)
{
    frame_picture_renderer renderer(width, height, false);
    ASSERT_TRUE(renderer.ok());
    const picture_size size = renderer.render(ramp_frame());
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, height);
    const std::vector<std::uint8_t> expected{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 60, 60};
    EXPECT_EQ(picture_bytes(renderer, size), expected);
}

TEST_F(frame_picture_test, an_installed_colour_map_colours_the_frame)
{
    frame_picture_services services;
    services.map_to_rgb = [](const std::uint8_t* image, std::size_t pixels, std::uint8_t* rgb) {
        for (std::size_t i = 0; i < pixels; ++i) {
            rgb[3 * i] = image[i];
            rgb[3 * i + 1] = 0;
            rgb[3 * i + 2] = 255;
        }
    };
    install_frame_picture_services(services);
    frame_picture_renderer renderer(width, height, false);
    const picture_size size = renderer.render(ramp_frame());
    const std::vector<std::uint8_t> bytes = picture_bytes(renderer, size);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    // Byte 15 is 3 * 5, the red byte of the sixth and last pixel.
    EXPECT_EQ(bytes[15], 60);
}

TEST_F(frame_picture_test, rf_frames_shown_as_two_images_become_one_picture_in_the_review_layout)
{
    bool side_by_side = false;
    frame_picture_services services;
    services.second_rf_rendering = [](const image_handle&, std::uint8_t* second) {
        std::fill_n(second, width * height, std::uint8_t{200});
        return true;
    };
    // The flag is captured by reference, so changing it below switches the layout for the same
    // renderer without installing the services again.
    services.dual_side_by_side = [&side_by_side] { return side_by_side; };
    install_frame_picture_services(services);
    frame_picture_renderer renderer(width, height, true);
    ASSERT_TRUE(renderer.ok());

    picture_size size = renderer.render(ramp_frame());
    EXPECT_EQ(size.width, width);
    EXPECT_EQ(size.height, 2 * height);
    std::vector<std::uint8_t> bytes = picture_bytes(renderer, size);
    EXPECT_EQ(bytes[0], 10) << "the first image is on top";
    EXPECT_EQ(bytes[3 * width * height], 200) << "the second image is below";

    side_by_side = true;
    size = renderer.render(ramp_frame());
    EXPECT_EQ(size.width, 2 * width);
    EXPECT_EQ(size.height, height);
    bytes = picture_bytes(renderer, size);
    // Side by side a row is six pixels, or 18 bytes: three from the ramp, then three from the
    // second image filled with 200.
    const std::vector<std::uint8_t> first_row{10, 10, 10, 20, 20, 20, 30, 30, 30, 200, 200, 200, 200, 200, 200, 200, 200, 200};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 18), first_row);
    EXPECT_EQ(bytes[18], 40) << "the second row starts with the first image's second row";
}

TEST_F(frame_picture_test, a_frame_without_an_image_renders_nothing_and_an_empty_size_has_no_buffer)
{
    frame_picture_renderer renderer(width, height, false);
    // A width of 0 is how render reports that there was no image to draw.
    EXPECT_EQ(renderer.render(image_handle()).width, 0);
    EXPECT_FALSE(frame_picture_renderer(0, height, false).ok());
}

} // namespace
