// The Spine page's measurement and its table: references and their fall-backs, rotations,
// the Cobb angle of a known curve (automatic and between two selected rows), the cases with
// no Cobb angle, and the exported table against a golden file.
#include "view_pages/spine_table.h"

#include "tests/support/captured_log.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double degrees = 180.0 / std::numbers::pi;

// A vertebra centred at `c` (cm): laminae one cm either side along x, the spinous process
// behind it along -z, the trunk's dorsal direction with references along x and y.
void place_vertebra(spine_landmark_set& marks, int j, point3 c)
{
    auto& v = marks.vertebrae[static_cast<std::size_t>(j)];
    v[0] = point3{c.x - 1, c.y, c.z};
    v[1] = point3{c.x, c.y, c.z - 2};
    v[2] = point3{c.x + 1, c.y, c.z};
}

void place_references(spine_landmark_set& marks)
{
    marks.references = {point3{-5, 0, 0}, point3{0, 50, 0}, point3{5, 0, 0}};
}

// Vertebrae 0 .. 20 on the parabola lat = c (z - z0)(z - z20) mm, 20 mm apart along y; its
// run's ends lie on the axis, so the deviation is the lateral offset itself.
constexpr double curvature = 0.001;
spine_landmark_set parabola_spine()
{
    spine_landmark_set marks;
    place_references(marks);
    for (int j = 0; j <= 20; ++j) {
        const double z = 20.0 * j;
        place_vertebra(marks, j, {curvature * z * (z - 400) / 10, z / 10 + 1, 0});
    }
    return marks;
}

// The parabola's tangent slopes at vertebra j, in lateral mm per axial mm.
double parabola_slope(int j)
{
    return curvature * (2 * 20.0 * j - 400);
}

TEST(spine_measurement, references_and_their_fallbacks_name_what_they_use)
{
    spine_landmark_set marks;
    for (int j = 5; j <= 18; ++j)  // T1 .. L2
        place_vertebra(marks, j, {0, 30 - 1.0 * j, 0});
    spine_reference ref;
    vertebra_measures table;
    spine_texts texts = measure_spine(marks, std::nullopt, ref, table);
    EXPECT_EQ(texts.lateral, "Using L2 as lateral and centre reference");
    EXPECT_EQ(texts.axial, "Using T1 as axial reference");
    EXPECT_TRUE(ref.valid);

    place_references(marks);
    texts = measure_spine(marks, std::nullopt, ref, table);
    EXPECT_EQ(texts.lateral, "Using left/right references");
    EXPECT_EQ(texts.axial, "Using centre reference");
    // Laminae along the lateral direction: no rotation.
    EXPECT_NEAR(table[10].values[0], 0, 1e-12);
    EXPECT_NEAR(table[10].values[1], 0, 1e-12);
    EXPECT_TRUE(table[10].complete);
    EXPECT_FALSE(table[2].complete);

    // Five vertebrae in a row: too short for a Cobb angle.
    ASSERT_TRUE(texts.cobb.has_value());
    EXPECT_EQ(*texts.cobb, "Not able to calculate Cobb angle");
}

TEST(spine_measurement, without_references_the_table_turns_to_zeros_and_the_cobb_text_stays)
{
    spine_landmark_set marks = parabola_spine();
    spine_reference ref;
    vertebra_measures table;
    measure_spine(marks, std::nullopt, ref, table);
    const point3 centre = ref.centre_point;
    for (auto& v : marks.vertebrae)
        v = {};
    marks.references[0].reset();
    const spine_texts texts = measure_spine(marks, std::nullopt, ref, table);
    EXPECT_FALSE(ref.valid);
    EXPECT_EQ(texts.lateral, "No left/right reference");
    EXPECT_EQ(texts.axial, "Using centre reference");
    EXPECT_FALSE(texts.cobb.has_value());
    EXPECT_EQ(ref.centre_point.x, centre.x);
    for (const vertebra_row& row : table) {
        EXPECT_FALSE(row.complete);
        for (double v : row.values)
            EXPECT_EQ(v, 0);
    }
}

TEST(spine_measurement, the_cobb_angle_of_a_known_curve)
{
    const spine_landmark_set marks = parabola_spine();
    spine_reference ref;
    vertebra_measures table;
    // Automatic: the most tilted vertebrae either side of the apex are 1 and 19.
    spine_texts texts = measure_spine(marks, std::nullopt, ref, table);
    EXPECT_EQ(ref.upper_end, 1);
    EXPECT_EQ(ref.lower_end, 19);
    const double automatic = 2 * std::atan(std::abs(parabola_slope(1))) * degrees;
    ASSERT_TRUE(texts.cobb.has_value());
    double shown = 0;
    ASSERT_EQ(std::sscanf(texts.cobb->utf8_string().c_str(), "Cobb angle is %lf deg (auto)", &shown), 1) << *texts.cobb;
    EXPECT_NEAR(shown, automatic, 1.0);
    EXPECT_TRUE(texts.cobb->EndsWith("(auto)"));

    // Two selected rows, lower first: the angle between their tangents.
    texts = measure_spine(marks, std::pair{15, 5}, ref, table);
    EXPECT_EQ(ref.upper_end, 5);
    EXPECT_EQ(ref.lower_end, 15);
    const double manual = 2 * std::atan(std::abs(parabola_slope(5))) * degrees;
    ASSERT_EQ(std::sscanf(texts.cobb->utf8_string().c_str(), "Cobb angle is %lf deg (manual)", &shown), 1) << *texts.cobb;
    EXPECT_NEAR(shown, manual, 1.0);
    // The vertex lies where both tangents meet, on the curve's axis of symmetry.
    EXPECT_NEAR(ref.cobb_vertex.y, 21.0, 1e-9);

    // A selected row whose neighbour is missing: the ends are found automatically.
    texts = measure_spine(marks, std::pair{20, 5}, ref, table);
    EXPECT_TRUE(texts.cobb->EndsWith("(auto)"));
}

TEST(spine_measurement, degenerate_spines_give_no_cobb_angle_and_no_ends)
{
    struct row {
        const char* name;
        void (*change)(spine_landmark_set&);
        std::optional<std::pair<int, int>> selected;
    };
    const row rows[] = {
        // All vertebrae at one height: z_g = z_f.
        {"flat", [](spine_landmark_set& m) {
             for (int j = 0; j <= 20; ++j)
                 place_vertebra(m, j, {0.1 * (j % 3), 1, 0});
         }, std::nullopt},
        // A straight spine: no apex.
        {"straight", [](spine_landmark_set& m) {
             for (int j = 0; j <= 20; ++j)
                 place_vertebra(m, j, {0, 2.0 * j + 1, 0});
         }, std::nullopt},
        // Neighbours at one height around a selected row: z_{k+1} = z_{k-1}.
        {"repeated height", [](spine_landmark_set& m) {
             place_vertebra(m, 6, {0.5, 13, 0});
             place_vertebra(m, 4, {0.5, 13, 0});
         }, std::nullopt},
        // Both selected rows qualify but lie in runs of fewer than six.
        {"short runs", [](spine_landmark_set& m) {
             m.vertebrae[4] = {};
             m.vertebrae[10] = {};
         }, std::pair{2, 7}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        spine_landmark_set marks = parabola_spine();
        r.change(marks);
        spine_reference ref;
        ref.upper_end = ref.lower_end = 3;
        vertebra_measures table;
        const spine_texts texts = measure_spine(marks, r.selected, ref, table);
        ASSERT_TRUE(texts.cobb.has_value());
        EXPECT_EQ(*texts.cobb, "Not able to calculate Cobb angle");
        EXPECT_EQ(ref.upper_end, -1);
        EXPECT_EQ(ref.lower_end, -1);
        for (const vertebra_row& v : table)
            for (double value : v.values)
                EXPECT_TRUE(std::isfinite(value));
    }
}

wxString read_bytes(const wxString& path)
{
    wxFFile file(path, "rb");
    wxString text;
    EXPECT_TRUE(file.IsOpened() && file.ReadAll(&text, wxConvUTF8));
    return text;
}

// Left lamina of C3 at (1.5, -2, 0.25) cm, T1 without its spinous process, L5 complete.
spine_landmark_set table_fixture(vertebra_measures& table)
{
    spine_landmark_set marks;
    marks.references[1] = point3{0, 50, 0};
    marks.vertebrae[0] = {point3{1.5, -2, 0.25}, point3{1, 1, 1}, point3{-1, 2, 3}};
    marks.vertebrae[5] = {point3{0.1, 0.2, 0.3}, std::nullopt, point3{0.4, 0.5, 0.6}};
    marks.vertebrae[21] = {point3{1, 0, 0}, point3{0, 0, -1}, point3{-1, 0, 0}};
    table[0].values = {1.25, -2.5, 3.125, 4};
    table[21].values = {-0.5, 0, 10, -7.25};
    return marks;
}

TEST(spine_table, the_export_matches_the_golden_file_byte_for_byte)
{
    vertebra_measures table{};
    const spine_landmark_set marks = table_fixture(table);
    const wxString folder = wxFileName::CreateTempFileName("qv_spine");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxFileName::Mkdir(folder));
    const wxString path = completed_spine_table_path(folder + "/spine", 0);
    EXPECT_TRUE(path.EndsWith("spine.csv"));
    ASSERT_TRUE(write_spine_table(path, spine_table_text(marks, table)));
    EXPECT_EQ(read_bytes(path), read_bytes(QV_SPINE_GOLDEN));
    // The TXT filter: the same table under .txt; a typed extension stays.
    EXPECT_TRUE(completed_spine_table_path(folder + "/spine", 1).EndsWith("spine.txt"));
    EXPECT_TRUE(completed_spine_table_path(folder + "/data.dat", 1).EndsWith("data.dat"));

    // A write that fails keeps the earlier file and says so.
    ASSERT_TRUE(wxMkdir(path + ".tmp"));
    captured_log log;
    EXPECT_FALSE(write_spine_table(path, "replaced\r\n"));
    EXPECT_TRUE(log.contains(wxLOG_Error, "Unable to write the spine table"));
    EXPECT_EQ(read_bytes(path), read_bytes(QV_SPINE_GOLDEN));
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}

TEST(spine_table, without_spine_landmarks_every_row_is_zeros_ending_in_0)
{
    const wxString text = spine_table_text({}, vertebra_measures{});
    wxArrayString lines = wxSplit(text, '\n', 0);
    ASSERT_EQ(lines.size(), 25u);  // 24 lines and the empty rest after the last line end
    EXPECT_TRUE(lines[24].empty());
    for (std::size_t k = 1; k < 24; ++k) {
        SCOPED_TRACE(lines[k]);
        EXPECT_TRUE(lines[k].EndsWith(", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\r"));
    }
}

} // namespace
