// Bone-density calibration on synthetic CT slices: each phantom's rods painted at HU values
// that follow a known line, landmarks at the phantom's ends.
#include "import/bone_density_calibration.h"
#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "segmentation/landmarks.h"
#include "tests/files/data_set_fixture.h"
#include "tests/import/ct_stack.h"

#include <cmath>
#include <random>

namespace {

// Checks calibrate_bone_density by painting phantoms whose answer is known in advance. A test
// paints rods with load_slices, marks the phantom's ends with add_in_frame, runs the calibration,
// then reads the phantom name, scale and offset from the shared data set and the messages from the
// captured log. The slices must be loaded and their writes made to happen before the calibration
// runs. Tests that loop over cases reuse one data set, so they clear the landmarks before adding
// new ones.
constexpr int width = 200, height = 120;

struct rod {
    double column, row, hu;
};

class bone_density_test : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        describe_ct_stack(width, height);
    }

    // `frames` slices of soft tissue (40 HU) with the rods painted as discs of 8 pixels.
    void load_slices(int frames, const std::vector<rod>& rods, double noise = 0)
    {
        // The fixed seed gives the same noise on each run, so the tolerances of the noisy test do
        // not meet new data.
        std::mt19937 random(7);
        // A normal distribution needs a deviation above zero, so 1 stands in when there is no
        // noise; gauss is then not drawn from.
        std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
        const double hum = res->dicom_hum->current_value(), hub = res->dicom_hub->current_value();
        for (int f = 0; f < frames; ++f) {
            auto samples = std::make_unique<std::uint16_t[]>(std::size_t(width * height));
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c) {
                    double hu = 40;
                    // Where discs overlap the later rod in the list wins. The phantoms here keep
                    // clear of that: the closest rods are 90 / 4 = 22.5 pixels apart along the
                    // row, more than two radii of 8.
                    for (const rod& d : rods)
                        if (std::hypot(c - d.column, r - d.row) < 8)
                            hu = d.hu;
                    if (noise > 0)
                        hu += gauss(random);
                    // Inverts HU = sample * hum + hub. Rounding to a whole sample moves the
                    // painted value by up to half of hum, which limits how closely a test can
                    // expect its line back.
                    samples[std::size_t(r * width + c)] = std::uint16_t(std::lround((hu - hub) / hum));
                }
            frame_buffer->push_image(make_16bit_image_handle(std::move(samples), width * height, nullptr));
        }
        res->buf_frames->write(frames);
        base_res_t::make_pending_writes_happen();
    }

    // Takes pixels and stores them at 0.1 per pixel, so column 40 becomes 4.0; the third
    // coordinate is the frame index, not a distance.
    void add_in_frame(double column, double row, int frame)
    {
        res->landmarks->current_value()->add({column * 0.1, row * 0.1, double(frame)}, "L", landmark_in_frame);
    }

    // Rods of a phantom whose ends are (c0, r) and (c0 + length, r), at the sample points.
    static std::vector<rod> row_of_rods(double c0, double r, double length, const std::vector<double>& hu)
    {
        // Five values follow a shallow arc, its offsets given for a length of 148 and scaled with
        // it: at length 90 the middle rod lies 5 * 90 / 148, about 3 pixels, off the line between
        // the landmarks. Other counts lie evenly on that line, so three values over 80 pixels from
        // column 40 fall at 40, 80 and 120. At least two values are needed, as the spacing divides
        // by the count less one.
        std::vector<rod> rods;
        if (hu.size() == 5) {
            const double along[5] = {0, 0.25, 0.5, 0.75, 1}, off[5] = {0, 3, 5, 3, 0};
            for (std::size_t i = 0; i < 5; ++i)
                rods.push_back({c0 + along[i] * length, r + off[i] * length / 148, hu[i]});
        } else {
            for (std::size_t i = 0; i < hu.size(); ++i)
                rods.push_back({c0 + length * double(i) / double(hu.size() - 1), r, hu[i]});
        }
        return rods;
    }

    double scale() const { return res->dicom_bmd_scale->current_value(); }
    double offset() const { return res->dicom_bmd_offset->current_value(); }
    wxString phantom() const { return res->dicom_bmd_phantom->current_value(); }
    bool said(const std::string& text) const { return log.contains(wxLOG_Message, text); }

    // No test clears the log, so said() also finds messages of earlier passes through a loop;
    // cases sharing a log need distinct messages.
    captured_log log;
};

TEST_F(bone_density_test, liquid_phantom_gives_the_painted_line_either_way_round)
{
    // The line is HU = s * density + b, so E is painted at 1.3 * 200 + 20 = 280. A gets 15, off
    // the line, and would pull the fit away if it were used.
    const double s = 1.3, b = 20;
    // E 200, D 100, C 50, B 0 and A (not used) mg/cc.
    load_slices(1, row_of_rods(40, 50, 90, {s * 200 + b, s * 100 + b, s * 50 + b, b, b - 5}));
    for (bool reversed : {false, true}) {
        res->landmarks->current_value()->entries.clear();
        add_in_frame(reversed ? 130 : 40, 50, 0);
        add_in_frame(reversed ? 40 : 130, 50, 0);
        calibrate_bone_density();
        EXPECT_EQ(phantom(), "Mindways Liquid K2HPO4");
        EXPECT_NEAR(scale(), s, 1e-3 * s) << reversed;
        EXPECT_NEAR(offset(), b, 1e-3 * b) << reversed;
    }
    EXPECT_TRUE(said("Mean CT value for E is 280.00 HU, equation gives 280.00 HU"));
    EXPECT_TRUE(said("Liquid-derived K2HPO4-equivalent density for"));
}

TEST_F(bone_density_test, solid_phantom_fits_against_water_and_adjusts)
{
    const double k2[5] = {375.8, 157.0, 58.9, -53.4, -51.8}, water[5] = {923.2, 1119.5, 1103.6, 1057.0, 1012.2};
    // Water near 1000 mg/cc puts the fitted intercept near -1000 HU before the adjustment.
    const double s = 1.1, b = -1000;
    // Each rod is the line plus its own water value: the first is 1.1 * 375.8 + 923.2 - 1000 =
    // 336.58 HU. Subtracting water before the fit gives back s and b, and the adjustment then
    // leaves a scale of 0.8826 and an offset of -0.4.
    std::vector<double> hu;
    for (int i = 0; i < 5; ++i)
        hu.push_back(s * k2[i] + water[i] + b);
    // Finer samples than 1 HU keep the painted values exact to 0.05 HU.
    res->dicom_hum->write(0.1);
    // load_slices reads the current value of hum, so the finer step has to take effect before the
    // slices are painted.
    base_res_t::make_pending_writes_happen();
    load_slices(1, row_of_rods(40, 50, 100, hu));
    add_in_frame(40, 50, 0);
    add_in_frame(140, 50, 0);
    calibrate_bone_density();
    EXPECT_EQ(phantom(), "Mindways Solid K2HPO4");
    EXPECT_NEAR(scale(), s - 0.2174, 1e-3 * s);
    EXPECT_NEAR(offset(), b + 999.6, 1e-3 * std::fabs(b));
}

TEST_F(bone_density_test, noisy_liquid_phantom_over_two_landmark_pairs)
{
    const double s = 1.2, b = 10;
    load_slices(5, row_of_rods(40, 50, 90, {s * 200 + b, s * 100 + b, s * 50 + b, b, b}), 20);
    // The second pair is drawn in the lower frame: the pairs change places.
    add_in_frame(40, 50, 4);
    add_in_frame(130, 50, 4);
    add_in_frame(40, 50, 0);
    add_in_frame(130, 50, 0);
    calibrate_bone_density();
    // The noise has a deviation of 20 HU, so an offset within 2 is reached by averaging many
    // pixels, not from single samples.
    EXPECT_NEAR(scale(), s, 0.01 * s);
    EXPECT_NEAR(offset(), b, 2);
}

TEST_F(bone_density_test, siemens_compartments_at_40_and_240_give_offset_40_scale_1)
{
    load_slices(1, row_of_rods(60, 60, 30, {240, 40}));
    add_in_frame(60, 60, 0);
    add_in_frame(90, 60, 0);
    calibrate_bone_density();
    EXPECT_EQ(phantom(), "Siemens Osteo HA");
    // The 200 HU between the compartments stand for 200 units of density: (240 - 40) / 200 = 1,
    // and the denser rod is at the first landmark.
    EXPECT_NEAR(offset(), 40, 1e-9);
    EXPECT_NEAR(scale(), 1, 1e-9);
}

TEST_F(bone_density_test, each_distance_threshold_is_strict)
{
    struct threshold_case {
        int length;  // pixels of 1 mm
        int rods;
        const char* phantom;
    };
    // The lengths 60 and 61 fall on either side of one limit, and exactly 60 still counts as the
    // shorter phantom. Neighbouring cases expect different names, so a result left over from the
    // case before fails.
    for (const threshold_case c : {threshold_case{80, 3, "QRM Bone HA (?)"}, threshold_case{60, 3, "Image Analysis Solid HA"},
                                   threshold_case{42, 2, "Siemens Osteo HA"}, threshold_case{61, 3, "QRM Bone HA (?)"}}) {
        // load_slices appends its slices, so those of the previous case have to go first.
        frame_buffer->erase_frames(0, 0);
        res->landmarks->current_value()->entries.clear();
        const std::vector<double> hu = c.rods == 3 ? std::vector<double>{300, 100, 200} : std::vector<double>{300, 100};
        load_slices(1, row_of_rods(40, 50, c.length, hu));
        add_in_frame(40, 50, 0);
        add_in_frame(40 + c.length, 50, 0);
        calibrate_bone_density();
        EXPECT_EQ(phantom(), c.phantom) << c.length;
    }
}

TEST_F(bone_density_test, refusals_write_nothing)
{
    struct refusal {
        const char* what;
        std::vector<std::array<double, 3>> landmarks;  // column, row, frame
        bool uniform;
        const char* message;
    };
    const refusal cases[] = {
        {"one landmark", {{40, 50, 0}}, false, "To calibrate for BMD, you need to position two landmarks"},
        {"two frames", {{40, 50, 0}, {130, 50, 1}}, false, "The two landmarks should be in the same frame"},
        {"outside the frames", {{40, 50, 5}, {130, 50, 5}}, false, "a landmark lies in a frame that is not loaded"},
        {"border", {{-30, 50, 0}, {60, 50, 0}}, false, "one of the landmarks is outside the CT data"},
        {"no difference", {{40, 50, 0}, {130, 50, 0}}, true, "show no difference in density"},
    };
    for (const refusal& c : cases) {
        frame_buffer->erase_frames(0, 0);
        res->landmarks->current_value()->entries.clear();
        load_slices(2, c.uniform ? std::vector<rod>{} : row_of_rods(40, 50, 90, {280, 150, 85, 20, 20}));
        for (const auto& l : c.landmarks)
            add_in_frame(l[0], l[1], int(l[2]));
        calibrate_bone_density();
        EXPECT_TRUE(said(c.message)) << c.what;
        // These are the values from before any calibration. The cases share the data set, so a
        // write by one refusal would fail the later ones too.
        EXPECT_EQ(phantom(), "No") << c.what;
        EXPECT_EQ(scale(), 1) << c.what;
        EXPECT_EQ(offset(), 0) << c.what;
    }
}

TEST_F(bone_density_test, pairs_drawn_in_opposite_directions_are_refused)
{
    // Both slices hold the same rods, so the two pairs differ only in frame and in the order of
    // their ends.
    load_slices(2, row_of_rods(40, 50, 90, {280, 150, 85, 20, 20}));
    // World positions make four entries count; every frame sits at the origin.
    for (int f = 0; f < 2; ++f)
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{0, 0, float(f), 0, 0, 0})));
    add_in_frame(40, 50, 0);
    add_in_frame(130, 50, 0);
    add_in_frame(130, 50, 1);
    add_in_frame(40, 50, 1);
    calibrate_bone_density();
    EXPECT_TRUE(said("The first two landmarks should be at either end of the phantom in one frame"));
    EXPECT_EQ(phantom(), "No");
}

TEST_F(bone_density_test, a_script_run_is_silent_but_writes)
{
    load_slices(1, row_of_rods(60, 60, 30, {240, 40}));
    add_in_frame(60, 60, 0);
    add_in_frame(90, 60, 0);
    res->in_script->write(true);
    base_res_t::make_pending_writes_happen();
    calibrate_bone_density();
    // The count covers the whole test, so even the messages of a successful calibration must be
    // absent.
    EXPECT_EQ(log.count(wxLOG_Message), 0u);
    EXPECT_EQ(phantom(), "Siemens Osteo HA");
}

} // namespace
