// The Thickness page's rules without a window: technique presets, parameter texts and the
// names of a script's results files.
#include "tests/resources/resource_record_fixture.h"
#include "thickness/thickness_page_rules.h"

#include <clocale>

namespace {

// The tests compare against this value exactly, so an unset resource must hold precisely 1e10 and
// not merely some large number.
constexpr double unset = 1e10;

TEST(thickness_page_rules, parameter_texts_are_whole_numbers_or_unset)
{
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale changes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Pinned because the C library's decimal sign depends on the locale, and "2.35" needs a point.
    std::setlocale(LC_ALL, "C");
    struct row {
        const char* text;
        std::optional<double> value;
    };
    // A number must use up the whole text, so "12abc" is refused rather than read as 12. "1e10" is
    // refused although it parses, being the unset value itself.
    const row rows[] = {{"1600", 1600.0}, {"2.35", 2.35}, {"-40", -40.0}, {" 12", 12.0},  // leading blanks are skipped as the C library does
                        {"", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt},
                        {"1e10", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}};
    for (const row& r : rows)
        EXPECT_EQ(parse_parameter_text(r.text), r.value) << "'" << r.text << "'";
    // 2.35 mm is 0.235 cm, and dividing by 2.3548 gives about 0.0998.
    EXPECT_NEAR(sigma_cm_from_fwhm_mm(2.35), 0.0998, 5e-5);
    // With true the sigma is turned back into a FWHM in mm, so the text matches the 2.35 that went
    // in.
    EXPECT_EQ(parameter_text(sigma_cm_from_fwhm_mm(2.35), true), "2.35");
    EXPECT_EQ(parameter_text(1600.4, false), "1600");
    // EXPECT failures do not leave the test, so the locale is restored even after a failed row.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(thickness_page_rules, script_results_names_carry_the_object_with_underscores)
{
    struct row {
        const char* name;
        const char* object;
        const char* suffix;
        const char* extension;
        const char* path;
        bool missing;
    };
    // An empty name also drops its joining underscore. An empty object drops the suffix as well,
    // leaving "R.bin", and sets the flag.
    const row rows[] = {
        {"R", "Left femur", "_thick_dat", "bin", "/F/R_Left_femur_thick_dat.bin", false},
        {"R", "Left femur", "", "qvd", "/F/R_Left_femur.qvd", false},
        {"", "tibia", "_thick_dat", "bin", "/F/tibia_thick_dat.bin", false},
        {"R", "", "_thick_dat", "bin", "/F/R.bin", true},
    };
    for (const row& r : rows) {
        // Reset for each row, so a true can only come from this call.
        bool missing = false;
        EXPECT_EQ(script_results_path("/F", r.name, r.object, r.suffix, r.extension, missing), r.path) << r.object;
        EXPECT_EQ(missing, r.missing) << r.object;
    }
}

class thickness_technique_test : public resource_record_test {};

TEST_F(thickness_technique_test, each_technique_writes_its_preset)
{
    struct row {
        long type;
        bool threshold, local_peak, smoothed, post_blur, endo;
        // True means the preset replaced the seeded number with unset; false only rules out unset,
        // not a change to another number.
        bool b_unset, gauss_unset;
        long width_from_0;
    };
    const row rows[] = {
        {1, true, false, false, false, false, true, true, 0},
        {2, false, true, false, false, false, true, true, 0},
        {3, false, false, false, false, false, false, true, 0},
        {4, false, false, false, true, false, false, false, 0},
        {5, false, false, false, true, true, false, false, 0},
        {6, false, false, true, false, true, false, false, 0},
        {7, true, false, false, false, true, true, true, 4},
    };
    for (const row& r : rows) {
        // The seeds for a, the inner layer and the outer layer are the opposite of what each
        // preset must leave, so a skipped write shows up.
        res->thickness_b->write(1500.0);
        res->thickness_gauss->write(0.04);
        res->thickness_a->write(10.0);
        res->thickness_width->write(0L);
        res->thickness_inner_layer->write(true);
        res->thickness_outer_layer->write(false);
        // Writes stay pending until this call, so the seeds are settled before the preset runs and
        // the preset's writes before the reads.
        base_res_t::make_pending_writes_happen();
        write_technique_resources(r.type);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(res->thickness_threshold->read(), r.threshold) << r.type;
        EXPECT_EQ(res->thickness_fwhm->read(), r.local_peak) << r.type;
        EXPECT_EQ(res->thickness_local_density->read(), r.smoothed) << r.type;
        EXPECT_EQ(res->thickness_post_blur->read(), r.post_blur) << r.type;
        EXPECT_EQ(res->thickness_endo_model->read(), r.endo) << r.type;
        EXPECT_EQ(res->thickness_b->read() == unset, r.b_unset) << r.type;
        EXPECT_EQ(res->thickness_gauss->read() == unset, r.gauss_unset) << r.type;
        EXPECT_EQ(res->thickness_a->read(), unset) << r.type;
        EXPECT_EQ(res->thickness_width->read(), r.width_from_0) << r.type;
        EXPECT_FALSE(res->thickness_inner_layer->read()) << r.type;
        EXPECT_TRUE(res->thickness_outer_layer->read()) << r.type;
    }
    // HRTC keeps a width already chosen; "Manual" and values outside the list write nothing.
    res->thickness_width->write(3L);
    base_res_t::make_pending_writes_happen();
    // The 3 stays, whereas the same technique turned 0 into 4 in the loop above.
    write_technique_resources(7);
    base_res_t::make_pending_writes_happen();
    EXPECT_EQ(res->thickness_width->read(), 3);
    // Zero and 8 lie just outside the presets 1 to 7.
    for (long manual : {0L, 8L, -1L}) {
        // Each preset above turned this 10 into unset, so its survival shows that no preset ran.
        res->thickness_a->write(10.0);
        base_res_t::make_pending_writes_happen();
        write_technique_resources(manual);
        base_res_t::make_pending_writes_happen();
        EXPECT_EQ(res->thickness_a->read(), 10.0) << manual;
        EXPECT_TRUE(thickness_technique_of(manual).manual);
    }
}

} // namespace
