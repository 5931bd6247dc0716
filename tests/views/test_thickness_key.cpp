// The centre view on the Thickness view page without an image: the colour key of the shown map
// with its outlines and ticks in ink, and the last measurement's profile (cyan), fitted function
// and step model (red), read back from the back buffer.
#include "reslice_screen_test.h"

#include "surfaces/thickness_colour_table.h"
#include "thickness/thickness.h"
#include "views/bitmap_font.h"

#include <wx/filename.h>
#include <wx/image.h>

namespace {

constexpr int u = client_height - 40;

rgb key_colour(long map, int entry)
{
    const thickness_rgb c = thickness_colour(map, std::uint8_t(entry));
    return {c[0], c[1], c[2]};
}

// The bar is shaded smoothly from entry to entry: a pixel lies between two neighbours.
bool close_to(const rgb& a, const rgb& b)
{
    return std::abs(a.red - b.red) <= 8 && std::abs(a.green - b.green) <= 8 && std::abs(a.blue - b.blue) <= 8;
}

// The picture read back, top row first, as a PNG.
bool save_picture(const read_back& got, const wxString& path)
{
    wxImage image(got.width, got.height);
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const rgb c = got.at(x, got.height - 1 - y);
            image.SetRGB(x, y, std::uint8_t(c.red), std::uint8_t(c.green), std::uint8_t(c.blue));
        }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

class thickness_key_test : public centre_canvas_test {
protected:
    thickness_key_test()
    {
        res->current_visual_page->write(6L);
        base_res_t::make_pending_writes_happen();
    }
    ~thickness_key_test() override { *res->thickness->read() = thickness{}; }

    // A measured profile of 40 samples from -200 HU up to a cortex of 1400 HU, with its fit.
    static void measure()
    {
        thickness& t = *res->thickness->read();
        t.valid = true;
        t.fit_ok = true;
        t.n_samples = 40;
        t.line_length = 1.8;
        t.profile.assign(40, -200);
        t.model.assign(40, -100);
        for (int j = 15; j < 25; ++j)
            t.profile[std::size_t(j)] = t.model[std::size_t(j)] = 1400;
        t.positions.first_edge = 0.675;
        t.positions.second_edge = 1.125;
        t.density.outer = -250;
        t.density.cortical = 1400;
        t.density.inner = 100;
        t.error.thickness = 0.01;
    }
};

TEST_F(thickness_key_test, the_key_shows_the_chosen_colour_map_with_ink_outlines_and_ticks)
{
    show("centre_canvas");
    read_back got = draw();
    const int x = client_width - 20;
    EXPECT_PRED2(close_to, got.at(x, (u * 51 + 126 * u) / 330 + 20 + 1), key_colour(0, 128)) << "middle of the bar";
    EXPECT_EQ(got.at(x, (20 + u * 15 / 330 + 20) / 2), key_colour(0, 0)) << "the no-value box";
    EXPECT_EQ(got.at(x, (u * 25 / 330 + u * 40 / 330) / 2 + 20), key_colour(0, 1)) << "below the range";
    // Map 0 in mm: ticks 0 .. 4 at rows (50 + 255 k / 4) u / 330 + 20, in white ink on the dark background.
    for (double tick : {1.0, 2.0, 3.0}) {
        const int r = int(((50 - long(std::trunc(tick * -255 / 4))) * u) / 330) + 20;
        EXPECT_TRUE(near(got, client_width - 25, r, white)) << "tick " << tick;
    }
    EXPECT_TRUE(column_has(got, client_width - 30, u * 60 / 330 + 20, u * 300 / 330 + 20, white)) << "outline";

    res->thickness_disp_col->write(1L);
    res->background->write("#FFFFFF");
    base_res_t::make_pending_writes_happen();
    got = draw();
    EXPECT_PRED2(close_to, got.at(x, (u * 51 + 126 * u) / 330 + 20 + 1), key_colour(1, 128));
    EXPECT_TRUE(column_has(got, client_width - 30, u * 60 / 330 + 20, u * 300 / 330 + 20, {0, 0, 0}))
        << "black ink on a white background";
    EXPECT_FALSE(row_has(got, u / 2, 20, client_width / 2, cyan)) << "no measurement, no profile";
    const wxString path = wxFileName(QV_TEST_OUTPUT_FOLDER, "thickness_key.png").GetFullPath();
    EXPECT_TRUE(save_picture(got, path));
}

TEST_F(thickness_key_test, the_profile_and_its_fit_are_plotted_beside_the_key)
{
    show("centre_canvas");
    measure();
    res->dicom_hub->write(-1024.0);  // padding samples of 0 are -1024 HU
    res->dicom_win_centre->write(600.0);
    res->dicom_win_width->write(2000.0);
    base_res_t::make_pending_writes_happen();
    read_back got = draw();
    const auto height = [](double hu) { return int(((hu - 600) * 256 / 2000 + 127) * u / 256 + 20); };
    const int low = height(-200), high = height(1400);
    const int left = 3 * gl_font_sizes[std::size_t(res->glut_font->read())] + 10;
    int cyan_low = 0, red_high = 0;
    for (int x = left + 2; x < client_width / 2; ++x) {
        cyan_low += near(got, x, low, cyan) ? 1 : 0;
        red_high += near(got, x, high, red) ? 1 : 0;
    }
    EXPECT_GT(cyan_low, 5) << "the profile's tissue level";
    EXPECT_GT(red_high, 5) << "the fit or the step at the cortex";
    EXPECT_TRUE(column_has(got, left, 25, u + 15, white) || column_has(got, left - 1, 25, u + 15, white)) << "the axis";

    res->thickness_disp_data->write(false);
    res->thickness_disp_func->write(false);
    res->thickness_disp_step->write(false);
    base_res_t::make_pending_writes_happen();
    got = draw();
    EXPECT_FALSE(row_has(got, low, left + 2, client_width / 2, cyan));
    EXPECT_FALSE(row_has(got, high, left + 2, client_width / 2, red)) << "only the axes remain";

    // One sample cannot be spread along the line: nothing is drawn from it.
    res->thickness_disp_data->write(true);
    base_res_t::make_pending_writes_happen();
    res->thickness->read()->profile.assign(1, 500);
    got = draw();
    EXPECT_FALSE(row_has(got, low, left + 2, client_width / 2, cyan));
}

TEST_F(thickness_key_test, a_reslice_image_takes_the_place_of_the_key)
{
    place(0, 0);
    show("centre_canvas");
    redisplay(res->redisplay_reslice0);
    const read_back got = draw();
    EXPECT_FALSE(close_to(got.at(client_width - 20, (u * 51 + 126 * u) / 330 + 21), key_colour(0, 128)));
}

} // namespace
