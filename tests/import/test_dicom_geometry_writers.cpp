// DICOM geometry as pydicom writes it, read beside GDCM: ultrasound images calibrated by their
// Sequence of Ultrasound Regions measure what GDCM's spacing says, and every frame of an
// enhanced multi-frame CT or MR lies at its Plane Position. The geometry of each case is drawn
// at random; a failure prints its seed. tools/install-deps installs pydicom and GDCM's tools;
// a missing one fails the test with its name.
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/drawn_volume.h"

#include "resources/mtx.h"

#include <wx/filefn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <utility>

namespace {

constexpr const char* us_image = "1.2.840.10008.5.1.4.1.1.6.1";
constexpr const char* us_multi_frame = "1.2.840.10008.5.1.4.1.1.3.1";
constexpr const char* dx_image = "1.2.840.10008.5.1.4.1.1.1.1";
constexpr const char* enhanced_ct = "1.2.840.10008.5.1.4.1.1.2.1";
constexpr const char* enhanced_mr = "1.2.840.10008.5.1.4.1.1.4.1";
constexpr const char* enhanced_us_volume = "1.2.840.10008.5.1.4.1.1.6.2";
constexpr int centimetres = 3, seconds = 4, centimetres_per_second = 7;

// A JSON text built up as the writer script reads it.
class json {
public:
    json& key(const char* name)
    {
        text_ << (text_.tellp() > 0 ? "," : "") << '"' << name << "\":";
        return *this;
    }
    json& value(const std::string& raw)
    {
        text_ << raw;
        return *this;
    }
    json& value(const char* text)
    {
        text_ << '"' << text << '"';
        return *this;
    }
    json& value(double number)
    {
        put(number);
        return *this;
    }
    json& value(const std::vector<double>& numbers)
    {
        text_ << '[';
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            text_ << (k ? "," : "");
            put(numbers[k]);
        }
        text_ << ']';
        return *this;
    }
    std::string object() const { return "{" + text_.str() + "}"; }

private:
    // Python's reader takes NaN as JavaScript writes it.
    void put(double number)
    {
        if (std::isnan(number))
            text_ << "NaN";
        else
            text_ << std::setprecision(17) << number;
    }
    std::ostringstream text_;
};

std::string list_of(const std::vector<std::string>& objects)
{
    std::string out = "[";
    for (std::size_t k = 0; k < objects.size(); ++k)
        out += (k ? "," : "") + objects[k];
    return out + "]";
}

struct region_spec {
    std::vector<double> bounds;  // x0, y0, x1, y1
    int units_x, units_y;
    double dx, dy;
};

std::string region_json(const region_spec& r)
{
    json j;
    j.key("bounds").value(r.bounds).key("units").value(std::vector<double>{double(r.units_x), double(r.units_y)});
    return j.key("delta").value(std::vector<double>{r.dx, r.dy}).object();
}

class dicom_geometry_writer_test : public dicom_import_test {
protected:
    void SetUp() override
    {
        dicom_import_test::SetUp();
        for (const char* tool : {"/usr/bin/python3", "gdcminfo", "dcmconv"})
            ASSERT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()), 0)
                << tool << " is missing: run tools/install-deps";
        res->comment->current_value()->clear();
    }

    // Files to write, then written in one run of the writer (pydicom takes a second to start).
    void add_file(const std::string& name, const json& fields)
    {
        to_write_ += " '" + path(name).utf8_string() + "' '" + fields.object() + "'";
    }
    void write_files()
    {
        const std::string command = std::string("/usr/bin/python3 ") + QV_PYDICOM_GEOMETRY_WRITER + to_write_;
        to_write_.clear();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void run_in_folder(const std::string& command)
    {
        const std::string line = "cd '" + path("").utf8_string() + "' && " + command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << command;
    }

    // The spacing GDCM's image reader gives each file of the test's folder, by name, x (across)
    // then y (down), as gdcminfo prints it. GDCM gives a region's Physical Delta as it stands:
    // centimetres.
    std::map<std::string, std::vector<double>> gdcm_spacings()
    {
        const std::string command = "gdcminfo -i '" + path("").utf8_string() + "' 2>/dev/null";
        std::FILE* out = popen(command.c_str(), "r");
        std::map<std::string, std::vector<double>> spacings;
        std::string file;
        char line[4096];
        while (out && std::fgets(line, sizeof line, out)) {
            const std::string text(line);
            double x = 0, y = 0, z = 0;
            if (text.rfind("filename: ", 0) == 0)
                file = wxFileName(wxString::FromUTF8(text.substr(10, text.find_last_not_of("\r\n") - 9))).GetFullName().utf8_string();
            else if (std::sscanf(line, "Spacing: (%lf,%lf,%lf)", &x, &y, &z) == 3)
                spacings[file] = {x, y};
        }
        if (out)
            pclose(out);
        return spacings;
    }

    bool comment_holds(const std::string& text) const
    {
        for (const wxString& line : *res->comment->current_value())
            if (line.utf8_string().find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::string to_write_;
};

// Lengths between pixel pairs drawn at random, in mm, through the scales the data set holds
// (cm per pixel, as the views measure) against the scales expected.
void expect_lengths(std::mt19937& random, int columns, int rows, double want_x_cm, double want_y_cm)
{
    std::uniform_int_distribution<int> across(0, columns - 1), down(0, rows - 1);
    for (int k = 0; k < 20; ++k) {
        const int dx = across(random) - across(random), dy = down(random) - down(random);
        if (dx == 0 && dy == 0)
            continue;
        const double got = 10 * std::hypot(dx * res->xscale->pending_value(), dy * res->yscale->pending_value());
        const double want = 10 * std::hypot(dx * want_x_cm, dy * want_y_cm);
        EXPECT_LE(std::fabs(got - want), 0.001 * want) << "between pixels " << dx << " and " << dy << " apart";
    }
}

TEST_F(dicom_geometry_writer_test, ultrasound_regions_measure_as_gdcm_reads_them_and_the_header_text_says_whence)
{
    struct region_case {
        const char* name;
        const char* sop;
        int frames;
        // The regions of an image of the drawn size and deltas (cm per pixel).
        std::vector<region_spec> (*regions)(int columns, int rows, double dx, double dy, std::mt19937& random);
        std::size_t taken;      // the region whose size is taken
        bool gdcm_reads_it;     // GDCM takes the first region whatever its units
        const char* warning;    // said in the log, or nothing
    };
    const auto other_delta = [](std::mt19937& random) { return std::uniform_real_distribution<double>(0.004, 0.09)(random); };
    const region_case cases[] = {
        {"one_region", us_image, 1,
         [](int c, int r, double dx, double dy, std::mt19937&) {
             return std::vector<region_spec>{{{0, 0, double(c - 1), double(r - 1)}, centimetres, centimetres, dx, dy}};
         },
         0, true, nullptr},
        {"multi_frame", us_multi_frame, 3,
         [](int c, int r, double dx, double dy, std::mt19937&) {
             return std::vector<region_spec>{{{0, 0, double(c - 1), double(r - 1)}, centimetres, centimetres, dx, dy}};
         },
         0, true, nullptr},
        {"two_alike_side_by_side", us_image, 1,
         [](int c, int r, double dx, double dy, std::mt19937&) {
             return std::vector<region_spec>{{{0, 0, double(c / 2 - 1), double(r - 1)}, centimetres, centimetres, dx, dy},
                                             {{double(c / 2), 0, double(c - 1), double(r - 1)}, centimetres, centimetres, dx, dy}};
         },
         0, true, nullptr},
        {"two_that_disagree", us_image, 1,
         [](int c, int r, double dx, double dy, std::mt19937& random) {
             const double other = std::uniform_real_distribution<double>(1.5, 3)(random);
             return std::vector<region_spec>{
                 {{0, 0, double(c - 1), double(r / 2 - 1)}, centimetres, centimetres, dx, dy},
                 {{0, double(r / 2), double(c - 1), double(r - 1)}, centimetres, centimetres, dx * other, dy * other}};
         },
         0, true, "its ultrasound regions give different pixel sizes"},
        // A spectral Doppler strip (seconds across, cm/s down) above the image: no length.
        {"doppler_strip_first", us_image, 1,
         [](int c, int r, double dx, double dy, std::mt19937&) {
             return std::vector<region_spec>{
                 {{0, 0, double(c - 1), double(r / 3)}, seconds, centimetres_per_second, 0.01, 0.5},
                 {{0, double(r / 3 + 1), double(c - 1), double(r - 1)}, centimetres, centimetres, dx, dy}};
         },
         1, false, nullptr},
    };
    struct drawn_case {
        const region_case* c;
        unsigned seed;
        std::string name;
        int columns, rows;
        std::vector<region_spec> regions;
    };
    std::vector<drawn_case> drawn;
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        std::mt19937 random(seed);
        for (const region_case& c : cases) {
            drawn_case d{&c, seed, std::string(c.name) + "_" + std::to_string(seed) + ".dcm",
                         std::uniform_int_distribution<int>(40, 120)(random),
                         std::uniform_int_distribution<int>(30, 90)(random),
                         {}};
            const double dx = other_delta(random), dy = other_delta(random);
            d.regions = c.regions(d.columns, d.rows, dx, dy, random);
            std::vector<std::string> region_texts;
            for (const region_spec& r : d.regions)
                region_texts.push_back(region_json(r));
            json fields;
            fields.key("sop").value(c.sop).key("modality").value("US").key("rows").value(double(d.rows));
            fields.key("columns").value(double(d.columns)).key("frames").value(double(c.frames));
            add_file(d.name, fields.key("regions").value(list_of(region_texts)));
            drawn.push_back(d);
        }
    }
    write_files();
    const auto gdcm_read = gdcm_spacings();
    for (const drawn_case& d : drawn) {
        const region_case& c = *d.c;
        SCOPED_TRACE(testing::Message() << c.name << " seed " << d.seed);
        std::mt19937 random(d.seed);
        dicom_utility::reset_reference();
        res->comment->current_value()->clear();
        const std::size_t logged = log.records().size();
        ASSERT_EQ(read(path(d.name)).result, d.rows * d.columns);

        const region_spec& taken = d.regions[c.taken];
        ASSERT_EQ(gdcm_read.count(d.name), 1u) << "gdcminfo printed no spacing";
        const std::vector<double>& gdcm = gdcm_read.at(d.name);
        if (c.gdcm_reads_it)
            expect_lengths(random, d.columns, d.rows, gdcm[0], gdcm[1]);
        expect_lengths(random, d.columns, d.rows, taken.dx, taken.dy);
        EXPECT_TRUE(comment_holds("from the Physical Delta X and Y of ultrasound region " + std::to_string(c.taken + 1)
                                  + " of " + std::to_string(d.regions.size())));
        std::string said;
        for (std::size_t k = logged; k < log.records().size(); ++k)
            said += log.records()[k].text + "\n";
        if (c.warning)
            EXPECT_NE(said.find(d.name + ": " + c.warning), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
    }
}

// Without a pixel size anywhere, 0.1 mm is assumed and said; the other sources are taken in
// turn, and Pixel Spacing that disagrees with a region is said.
TEST_F(dicom_geometry_writer_test, the_pixel_size_s_source_is_said_and_an_assumed_one_is_said_aloud)
{
    struct source_case {
        const char* name;
        const char* sop;
        const char* modality;
        std::string extra;     // further JSON members
        double x_cm, y_cm;     // the scales taken
        const char* note;      // in the header text
        const char* warning;   // in the log, or nothing
        bool assumed;
    };
    const std::string full_region = "[" + region_json({{0, 0, 47, 31}, centimetres, centimetres, 0.025, 0.04}) + "]";
    const std::string seconds_only = "[" + region_json({{0, 0, 47, 31}, seconds, seconds, 0.01, 0.01}) + "]";
    const source_case cases[] = {
        {"nothing", us_image, "US", "", 0.01, 0.01, "assumed: the file gives no pixel size",
         "the file gives no pixel size (no Pixel Spacing, no Imager Pixel Spacing, no ultrasound region): 0.1 mm x 0.1 mm "
         "is assumed",
         true},
        {"regions_of_no_length", us_image, "US", ",\"regions\":" + seconds_only, 0.01, 0.01,
         "assumed: the file gives no pixel size",
         "the file gives no pixel size (no Pixel Spacing, no Imager Pixel Spacing, no ultrasound region in centimetres)",
         true},
        {"pixel_spacing_beside_a_region", us_image, "US", ",\"pixel_spacing\":[0.5,0.3],\"regions\":" + full_region,
         0.03, 0.05, "from Pixel Spacing",
         "its Pixel Spacing (0.3 x 0.5 mm) and its ultrasound region 1 (0.25 x 0.4 mm) give different pixel sizes", false},
        {"imager_pixel_spacing", dx_image, "DX", ",\"imager_pixel_spacing\":[0.8,0.5]", 0.05, 0.08,
         "from Imager Pixel Spacing: measured at the detector", nullptr, false},
    };
    for (const source_case& c : cases) {
        json fields;
        fields.key("sop").value(c.sop).key("modality").value(c.modality).key("rows").value(32.0).key("columns").value(48.0);
        add_file(std::string(c.name) + ".dcm", fields.value(c.extra));
    }
    write_files();
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".dcm";
        dicom_utility::reset_reference();
        res->comment->current_value()->clear();
        res->alert_string->write(" ");
        const std::size_t logged = log.records().size();
        ASSERT_EQ(read(path(name)).result, 32 * 48);
        EXPECT_DOUBLE_EQ(res->xscale->pending_value(), c.x_cm);
        EXPECT_DOUBLE_EQ(res->yscale->pending_value(), c.y_cm);
        EXPECT_TRUE(comment_holds(c.note));
        std::string said;
        for (std::size_t k = logged; k < log.records().size(); ++k)
            said += log.records()[k].text + "\n";
        if (c.warning)
            EXPECT_NE(said.find(name + ": " + c.warning), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
        EXPECT_EQ(res->alert_string->pending_value() == "No pixel size in " + name + ": 0.1 mm x 0.1 mm assumed",
                  c.assumed);
    }
    // GDCM reads a radiograph's size at its detector too.
    EXPECT_EQ(gdcm_spacings()["imager_pixel_spacing.dcm"], (std::vector<double>{0.5, 0.8}));
}

// A rotation drawn at random, as its first two rows: the row and the column direction.
std::vector<double> random_orientation(std::mt19937& random)
{
    point3 c[3];
    draw_rotation(random, c);
    return {c[0].x, c[0].y, c[0].z, c[1].x, c[1].y, c[1].z};
}

point3 cross(const point3& a, const point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct enhanced_frame {
    std::vector<double> position;     // mm
    std::vector<double> orientation;  // row, then column direction
};

// The worst distance (mm), over the loaded frames and the given pixels (column, row), between
// a pixel's centre and where its frame's position and orientation put it.
double worst_miss_mm(const std::vector<enhanced_frame>& placed, double column_mm, double row_mm,
                     std::initializer_list<std::pair<int, int>> pixels)
{
    double worst = 0;
    for (std::size_t f = 0; f < placed.size() && f < frame_buffer->positions.size(); ++f) {
        const pose_t& p = *frame_buffer->positions[f].pose();
        const mtx m = mtx_from_pose(p.x, p.y, p.z, p.azimuth, p.elevation, p.roll);
        const point3 across{placed[f].orientation[0], placed[f].orientation[1], placed[f].orientation[2]};
        const point3 down{placed[f].orientation[3], placed[f].orientation[4], placed[f].orientation[5]};
        for (const auto& [i, j] : pixels) {
            const point3 got =
                point3_scale(10, mtx_transform_point(m, {(i + 0.5) * column_mm / 10, (j + 0.5) * row_mm / 10, 0}));
            const point3 want = point3_add({placed[f].position[0], placed[f].position[1], placed[f].position[2]},
                                           point3_add(point3_scale(i * column_mm, across), point3_scale(j * row_mm, down)));
            const point3 miss = point3_sub(got, want);
            worst = std::max(worst, std::sqrt(point3_dot(miss, miss)));
        }
    }
    return worst;
}

// The forms the walker must read the functional groups in: as pydicom writes them (sequences
// and items of undefined length), with every length defined, implicit little-endian and
// explicit big-endian.
struct file_form {
    const char* name;
    const char* dcmconv;
};
const file_form file_forms[] = {
    {"as_written", nullptr}, {"defined_lengths", "+e"}, {"implicit", "+ti +e"}, {"big_endian", "+tb"}};

// One enhanced file drawn at random: its frames' places and its pixel size.
struct enhanced_case {
    std::string name;
    unsigned seed;
    int frames;
    double row_mm, column_mm;  // Pixel Spacing's two values
    std::vector<enhanced_frame> placed;
};

// CT: one orientation for the stack and the Pixel Measures shared; MR: each frame its own
// orientation and Pixel Measures, per frame.
enhanced_case draw_enhanced(bool ct, unsigned seed, json& fields)
{
    std::mt19937 random(seed);
    // No digits in the name: a numbered name would be read as one file of a numbered run.
    enhanced_case e{std::string(ct ? "CT_" : "MR_") + char('a' + seed % 26), seed, 0, 0, 0, {}};
    const int rows = std::uniform_int_distribution<int>(4, 12)(random);
    const int columns = std::uniform_int_distribution<int>(4, 12)(random);
    e.frames = std::uniform_int_distribution<int>(2, 6)(random);
    std::uniform_real_distribution<double> step(0.2, 1.6), place(-200, 200);
    e.row_mm = step(random);
    e.column_mm = step(random);
    const std::vector<double> spacing{e.row_mm, e.column_mm};
    const std::vector<double> shared_orientation = random_orientation(random);
    std::vector<std::string> per_frame;
    for (int f = 0; f < e.frames; ++f) {
        enhanced_frame frame{{place(random), place(random), place(random)},
                             ct ? shared_orientation : random_orientation(random)};
        json item;
        item.key("position").value(frame.position);
        if (!ct)
            item.key("orientation").value(frame.orientation).key("spacing").value(spacing);
        per_frame.push_back(item.object());
        e.placed.push_back(frame);
    }
    json shared;
    shared.key("thickness").value(1.25);
    if (ct)
        shared.key("orientation").value(shared_orientation).key("spacing").value(spacing);
    fields.key("sop").value(ct ? enhanced_ct : enhanced_mr).key("modality").value(ct ? "CT" : "MR");
    fields.key("rows").value(double(rows)).key("columns").value(double(columns)).key("frames").value(double(e.frames));
    fields.key("shared").value(shared.object()).key("per_frame").value(list_of(per_frame));
    return e;
}

TEST_F(dicom_geometry_writer_test, every_frame_of_an_enhanced_ct_and_mr_lies_at_its_plane_position)
{
    std::vector<enhanced_case> cases;
    for (unsigned seed : {21u, 22u, 23u})
        for (const bool ct : {true, false}) {
            json fields;
            cases.push_back(draw_enhanced(ct, seed, fields));
            add_file(cases.back().name + ".dcm", fields);
        }
    write_files();
    for (const enhanced_case& e : cases)
        for (const file_form& form : file_forms) {
            SCOPED_TRACE(testing::Message() << e.name << " " << form.name << " seed " << e.seed);
            std::string name = e.name + ".dcm";
            if (form.dcmconv) {
                name = e.name + "_" + form.name + ".dcm";
                run_in_folder(std::string("dcmconv ") + form.dcmconv + " " + e.name + ".dcm " + name);
            }
            frame_buffer->erase_frames(0, 0);
            res->dicom_frame_list->current_value()->clear();
            ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path(name))));
            ASSERT_EQ(frame_buffer->images.size(), std::size_t(e.frames));
            ASSERT_EQ(frame_buffer->positions.size(), std::size_t(e.frames));
            EXPECT_NEAR(res->xscale->pending_value(), e.column_mm / 10, 1e-12) << "Pixel Measures across";
            EXPECT_NEAR(res->yscale->pending_value(), e.row_mm / 10, 1e-12) << "Pixel Measures down";
            // The first pixel's centre, and the centre of the pixel across from it and below.
            EXPECT_LE(worst_miss_mm(e.placed, e.column_mm, e.row_mm, {{0, 0}, {1, 0}, {0, 1}}), 0.001)
                << "mm between a frame's pixel and its plane position";
            for (int f = 0; f < e.frames; ++f) {
                const pose_t& p = *frame_buffer->positions[std::size_t(f)].pose();
                const mtx m = mtx_from_pose(p.x, p.y, p.z, p.azimuth, p.elevation, p.roll);
                const enhanced_frame& placed = e.placed[std::size_t(f)];
                const point3 across{placed.orientation[0], placed.orientation[1], placed.orientation[2]};
                const point3 down{placed.orientation[3], placed.orientation[4], placed.orientation[5]};
                EXPECT_NEAR(point3_dot(cross(across, down), {m.m[2][0], m.m[2][1], m.m[2][2]}), 1, 1e-6);
            }
        }
}

// Functional groups that cannot place every frame are refused by name, not read at pose 0.
TEST_F(dicom_geometry_writer_test, enhanced_files_whose_groups_do_not_place_every_frame_are_refused_by_name)
{
    json item;
    item.key("position").value(std::vector<double>{1, 2, 3});
    json shared;
    shared.key("spacing").value(std::vector<double>{0.5, 0.5}).key("orientation").value(std::vector<double>{1, 0, 0, 0, 1, 0});
    json fields;
    fields.key("sop").value(enhanced_ct).key("modality").value("CT").key("rows").value(4.0).key("columns").value(4.0);
    fields.key("frames").value(4.0).key("shared").value(shared.object());
    fields.key("per_frame").value(list_of({item.object(), item.object(), item.object()}));
    add_file("three_items.dcm", fields);
    write_files();
    EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(path("three_items.dcm"))));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "three_items.dcm: its Per-frame Functional Groups hold 3 items for its 4 "
                                            "frames, so its frames cannot be placed."));
    EXPECT_FALSE(log.contains(wxLOG_Warning, "Failed to read image data"));
}

// An Enhanced US Volume places its frames by Plane Position and Orientation (Volume), in the
// volume's own frame of reference: every frame lies where they put it, and the log says whose
// frame of reference that is. Positions and orientation are drawn at random (seed printed).
TEST_F(dicom_geometry_writer_test, an_enhanced_us_volume_lies_at_its_volume_positions_and_says_so)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(0.1, 0.9), place(-80, 80);
    const double row_mm = step(random), column_mm = step(random);
    const std::vector<double> orientation = random_orientation(random);
    const int frames = std::uniform_int_distribution<int>(2, 6)(random);
    std::vector<enhanced_frame> placed;
    std::vector<std::string> per_frame;
    for (int f = 0; f < frames; ++f) {
        placed.push_back({{place(random), place(random), place(random)}, orientation});
        json item;
        item.key("volume_position").value(placed.back().position);
        per_frame.push_back(item.object());
    }
    json shared;
    shared.key("spacing").value(std::vector<double>{row_mm, column_mm}).key("volume_orientation").value(orientation);
    json fields;
    fields.key("sop").value(enhanced_us_volume).key("modality").value("US").key("rows").value(6.0);
    fields.key("columns").value(5.0).key("frames").value(double(frames)).key("shared").value(shared.object());
    fields.key("per_frame").value(list_of(per_frame));
    add_file("volume.dcm", fields);
    write_files();
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("volume.dcm"))));
    ASSERT_EQ(frame_buffer->images.size(), std::size_t(frames));
    ASSERT_EQ(frame_buffer->positions.size(), std::size_t(frames));
    EXPECT_LE(worst_miss_mm(placed, column_mm, row_mm, {{0, 0}, {1, 0}, {0, 1}}), 0.001)
        << "mm between a frame's pixel and its volume position";
    EXPECT_TRUE(log.contains(wxLOG_Warning, "volume.dcm: its frames are placed by their Plane Position (Volume)"));
}

// A frame whose functional groups leave out the Plane Position its other frames have is refused
// by name; the others load, and the closing message does not put it down to another series.
TEST_F(dicom_geometry_writer_test, an_enhanced_frame_without_its_plane_position_is_refused_by_name)
{
    json placed_item;
    placed_item.key("position").value(std::vector<double>{1, 2, 3});
    json bare_item;
    bare_item.key("thickness").value(1.0);
    json shared;
    shared.key("spacing").value(std::vector<double>{0.5, 0.5}).key("orientation").value(std::vector<double>{1, 0, 0, 0, 1, 0});
    json fields;
    fields.key("sop").value(enhanced_ct).key("modality").value("CT").key("rows").value(4.0).key("columns").value(4.0);
    fields.key("frames").value(4.0).key("shared").value(shared.object());
    fields.key("per_frame").value(list_of({placed_item.object(), placed_item.object(), bare_item.object(), placed_item.object()}));
    add_file("unplaced.dcm", fields);
    write_files();
    ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path("unplaced.dcm"))));
    EXPECT_EQ(frame_buffer->images.size(), 3u);
    EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{0, 1, 3}));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "unplaced.dcm: its frame 3 has no Plane Position, which its other frames "
                                            "have, so it cannot be placed among them."));
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Refused a further 1 frames for the reasons given above."));
    EXPECT_FALSE(log.contains(wxLOG_Warning, "in a different series"));
}

// A classic multi-frame file with one Image Position loads every frame, opened as a file (its
// name numbered, a numbered file beside it) or through its folder.
TEST_F(dicom_geometry_writer_test, a_classic_multi_frame_file_loads_every_frame_from_a_file_or_its_folder)
{
    json fields;
    fields.key("sop").value(us_multi_frame).key("modality").value("US").key("rows").value(4.0).key("columns").value(3.0);
    fields.key("frames").value(5.0).key("position").value(std::vector<double>{1, 2, 3});
    fields.key("orientation").value(std::vector<double>{1, 0, 0, 0, 1, 0}).key("pixel_spacing").value(std::vector<double>{0.5, 0.5});
    wxMkdir(path("alone"));
    add_file("alone/cine.dcm", fields);
    add_file("cine1.dcm", fields);
    add_file("cine2.dcm", fields);
    write_files();
    for (const char* opened : {"alone", "cine1.dcm"}) {
        SCOPED_TRACE(opened);
        frame_buffer->erase_frames(0, 0);
        res->dicom_frame_list->current_value()->clear();
        ASSERT_TRUE(dicom_utility::load_dicom_files(wxFileName(path(opened))));
        EXPECT_EQ(frame_buffer->images.size(), 5u);
        EXPECT_EQ(*res->dicom_frame_list->current_value(), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
        EXPECT_FALSE(log.contains(wxLOG_Warning, "Ignored a further"));
    }
}

// Orientations a frame's pose cannot hold, as the test draws them from a rotation.
enum class orientation_fault_kind { none, sheared, zero_row, zero_column, not_a_number, parallel };

struct orientation_fault_case {
    orientation_fault_kind kind;
    const char* name;
    const char* words;  // what the refusal must say
};

const orientation_fault_case orientation_fault_cases[] = {
    {orientation_fault_kind::none, "sound", nullptr},
    {orientation_fault_kind::sheared, "sheared", "that are not square to each other"},
    {orientation_fault_kind::zero_row, "zero row", "of length zero"},
    {orientation_fault_kind::zero_column, "zero column", "of length zero"},
    {orientation_fault_kind::not_a_number, "NaN", "that are not numbers"},
    {orientation_fault_kind::parallel, "parallel", "that are parallel"},
};

// A random orientation, its values written to six decimals as many writers round them, with the
// fault drawn in.
std::vector<double> faulty_orientation(std::mt19937& random, orientation_fault_kind kind)
{
    std::vector<double> o = random_orientation(random);
    for (double& v : o)
        v = std::round(v * 1e6) / 1e6;
    std::uniform_real_distribution<double> shear(0.02, 0.6);
    const double sign = std::bernoulli_distribution(0.5)(random) ? 1 : -1;
    switch (kind) {
    case orientation_fault_kind::none: break;
    case orientation_fault_kind::sheared: {
        // The column turned towards the row and made unit again: only the angle is wrong.
        const double s = sign * shear(random);
        double length = 0;
        for (int k = 0; k < 3; ++k) {
            o[std::size_t(3 + k)] += s * o[std::size_t(k)];
            length += o[std::size_t(3 + k)] * o[std::size_t(3 + k)];
        }
        for (int k = 0; k < 3; ++k)
            o[std::size_t(3 + k)] /= std::sqrt(length);
        break;
    }
    case orientation_fault_kind::zero_row: std::fill(o.begin(), o.begin() + 3, 0.0); break;
    case orientation_fault_kind::zero_column: std::fill(o.begin() + 3, o.end(), 0.0); break;
    case orientation_fault_kind::not_a_number:
        o[std::size_t(std::uniform_int_distribution<int>(0, 5)(random))] = std::nan("");
        break;
    case orientation_fault_kind::parallel:
        for (int k = 0; k < 3; ++k)
            o[std::size_t(3 + k)] = sign * o[std::size_t(k)];
        break;
    }
    return o;
}

// Row and column directions that no frame's pose can hold (sheared, zero, not numbers,
// parallel) refuse the file, naming it and the fault, whether Image Orientation gives them or
// an enhanced file's shared or per-frame Plane Orientation; a sound oblique orientation written
// to six decimals is read, every frame's pixels where the file puts them.
TEST_F(dicom_geometry_writer_test, orientations_no_frame_can_hold_are_refused_by_name_and_six_decimals_are_read)
{
    enum class form { classic, shared, per_frame };
    struct drawn_file {
        std::string name;
        std::string trace;
        const orientation_fault_case* fault;
        form where;
        int frames;
        double row_mm, column_mm;
        std::vector<enhanced_frame> placed;
    };
    std::vector<drawn_file> files;
    unsigned seed = 300;
    for (const orientation_fault_case& fault : orientation_fault_cases)
        for (const form where : {form::classic, form::shared, form::per_frame})
            for (int n = 0; n < 2; ++n) {
                std::mt19937 random(seed);
                drawn_file f;
                // No digits in the name: a numbered name would be read as one file of a numbered run.
                f.name = std::string("orient_") + char('a' + (seed - 300) / 26) + char('a' + (seed - 300) % 26) + ".dcm";
                f.trace = f.name + ": " + fault.name + ", form " + std::to_string(int(where)) + ", seed "
                          + std::to_string(seed);
                ++seed;
                f.fault = &fault;
                f.where = where;
                f.frames = where == form::classic ? 1 : std::uniform_int_distribution<int>(2, 4)(random);
                std::uniform_real_distribution<double> step(0.2, 1.6), place(-200, 200);
                f.row_mm = step(random);
                f.column_mm = step(random);
                // The faulty frame of a per-frame file is its second; the others are sound.
                const std::vector<double> shared = faulty_orientation(random, fault.kind);
                std::vector<std::string> per_frame;
                for (int k = 0; k < f.frames; ++k) {
                    enhanced_frame frame{{place(random), place(random), place(random)}, shared};
                    if (where == form::per_frame)
                        frame.orientation = faulty_orientation(
                            random, k == 1 ? fault.kind : orientation_fault_kind::none);
                    json item;
                    item.key("position").value(frame.position);
                    if (where == form::per_frame)
                        item.key("orientation").value(frame.orientation);
                    per_frame.push_back(item.object());
                    f.placed.push_back(frame);
                }
                const std::vector<double> spacing{f.row_mm, f.column_mm};
                json fields;
                fields.key("rows").value(double(std::uniform_int_distribution<int>(4, 12)(random)));
                fields.key("columns").value(double(std::uniform_int_distribution<int>(4, 12)(random)));
                if (where == form::classic) {
                    fields.key("sop").value("1.2.840.10008.5.1.4.1.1.2").key("modality").value("CT");
                    fields.key("position").value(f.placed[0].position).key("orientation").value(shared);
                    fields.key("pixel_spacing").value(spacing);
                } else {
                    json groups;
                    groups.key("thickness").value(1.0).key("spacing").value(spacing);
                    if (where == form::shared)
                        groups.key("orientation").value(shared);
                    fields.key("sop").value(where == form::shared ? enhanced_ct : enhanced_mr);
                    fields.key("modality").value(where == form::shared ? "CT" : "MR");
                    fields.key("frames").value(double(f.frames)).key("shared").value(groups.object());
                    fields.key("per_frame").value(list_of(per_frame));
                }
                add_file(f.name, fields);
                files.push_back(f);
            }
    write_files();
    int read = 0, refused = 0;
    for (const drawn_file& f : files) {
        SCOPED_TRACE(f.trace);
        frame_buffer->erase_frames(0, 0);
        res->dicom_frame_list->current_value()->clear();
        const std::size_t mark = log.records().size();
        const bool loaded = dicom_utility::load_dicom_files(wxFileName(path(f.name)));
        std::string said;
        const std::vector<captured_log::record> records = log.records();
        for (std::size_t r = mark; r < records.size(); ++r)
            if (records[r].level == wxLOG_Warning)
                said += records[r].text + "\n";
        if (f.fault->words) {
            ++refused;
            EXPECT_FALSE(loaded) << "read, not refused";
            const std::string where = f.where == form::classic  ? "its Image Orientation (Patient) gives"
                                      : f.where == form::shared ? "the Plane Orientation (Patient) of its frame 1 gives"
                                                                : "the Plane Orientation (Patient) of its frame 2 gives";
            EXPECT_NE(said.find(f.name + ": " + where + " row and column directions " + f.fault->words),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("so its frames cannot be placed."), std::string::npos) << said;
            EXPECT_EQ(said.find("Failed to read image data"), std::string::npos) << said;
            continue;
        }
        ++read;
        ASSERT_TRUE(loaded) << said;
        EXPECT_EQ(said, "");
        ASSERT_EQ(frame_buffer->positions.size(), std::size_t(f.frames));
        EXPECT_LE(worst_miss_mm(f.placed, f.column_mm, f.row_mm, {{0, 0}, {3, 0}, {0, 3}, {3, 3}}), 0.001)
            << "mm between a frame's pixel and where the file puts it";
    }
    std::printf("%d files read, %d refused by name\n", read, refused);
}

} // namespace
