// What the import does with files that are no files to read: FIFOs, devices, sockets, broken
// links and folders under every name the import takes, headers of gigabytes without a line
// break, links to endless devices. Each is refused at once, naming the file, at a cost in
// processor time and memory that does not grow with what the file would give.
#include "import/dicom_series_loading.h"
#include "import/import_refusal.h"
#include "import/stored_volume.h"
#include "tests/files/special_files.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/quiet_import_ui.h"
#include "tests/import/volume_writers.h"
#include "tests/support/cost_meter.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every name the import knows a file by, and names it knows files by their first bytes only: a
// folder of such a name is searched for series, as a DICOM folder named by its UID is.
const std::vector<std::string> file_extensions = {"nii", "nii.gz", "hdr", "img", "mha", "mhd", "nrrd", "nhdr",
                                                  "dcm", "dicom", "ima", "tif", "tiff", "png", "jpg", "jpeg",
                                                  "bmp", "pnm", "pgm", "ppm"};
const std::vector<std::string> other_extensions = {"vol", "dat", "raw", "nameless"};

bool extension_is_other(const std::string& extension)
{
    return std::find(other_extensions.begin(), other_extensions.end(), extension) != other_extensions.end();
}

// A second of processor time is far beyond a refusal that reads nothing, and far below reading
// the endless device or the gigabytes; so is 100 MB of memory.
constexpr double cpu_second_limit = 1.0;
constexpr double megabyte_limit = 100.0;

class special_file_test : public with_import_ui<dicom_import_test, quiet_import_ui> {
protected:
    std::string file(const std::string& name) { return path(wxString::FromUTF8(name)).utf8_string(); }

    std::string said_since(std::size_t from) const
    {
        const auto records = log.records();
        std::string text;
        for (std::size_t k = from; k < records.size(); ++k)
            text += records[k].text + "\n";
        return text;
    }

    bool logged_error(std::size_t from, const std::string& text) const
    {
        const auto records = log.records();
        for (std::size_t k = from; k < records.size(); ++k)
            if (records[k].level <= wxLOG_Warning && records[k].text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Loads the file as File > Open does and reads a frame of it as a saved data set that names
    // it does; both refuse it, and the load says `said`.
    void expect_refused_at_once(const std::string& name, const std::string& said)
    {
        forget_stored_volume();
        import_refusal::clear();
        const std::size_t mark = log.records().size();
        const qv_test::cost_meter cost;
        EXPECT_FALSE(dicom_utility::load_dicom_files(wxFileName(wxString::FromUTF8(name))));
        EXPECT_EQ(read_frame(wxString::FromUTF8(name), 0, 0, 16).result, 0);
        EXPECT_LT(cost.cpu_seconds(), cpu_second_limit);
        EXPECT_TRUE(cost.peak_was_reset()) << "the peak of resident memory could not be set back";
        EXPECT_LT(cost.peak_growth_megabytes(), megabyte_limit);
        EXPECT_TRUE(logged_error(mark, said)) << "not said: " << said << "\nbut:\n" << said_since(mark);
    }
};

// A FIFO without a writer holds a blocking open for good: the test would never end.
TEST_F(special_file_test, every_special_kind_under_every_name_is_refused_naming_it)
{
    std::vector<std::string> extensions = file_extensions;
    extensions.insert(extensions.end(), other_extensions.begin(), other_extensions.end());
    for (const qv_test::special_file& s : qv_test::special_files())
        for (const std::string& extension : extensions) {
            const std::string name = file(std::string("scan ") + s.what + "." + extension);
            SCOPED_TRACE(name);
            ASSERT_TRUE(qv_test::make_special_file(s.what, name));
            const bool searched = std::string(s.what) == "folder" && extension_is_other(extension);
            expect_refused_at_once(name, searched ? "There are no data files in this directory."
                                                  : name + " is " + s.kind + ", not a file that can be read.");
        }
}

// The pair's image file, a NRRD's or MetaImage's data file: refused as the data file.
TEST_F(special_file_test, a_special_data_file_beside_a_header_is_refused_naming_it)
{
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"detached.nhdr", "NRRD0004\ntype: short\ndimension: 3\nsizes: 4 4 1\ndata file: pair.img\n\n"},
        {"detached.mhd", "ObjectType = Image\nNDims = 3\nDimSize = 4 4 1\nElementType = MET_SHORT\n"
                         "ElementDataFile = pair.img\n"},
    };
    analyze_volume pair;
    pair.width = pair.height = 4;
    pair.slices = 1;
    pair.image.assign(32, 0);
    for (const auto& [header, text] : headers)
        write_text(file(header), text);
    const std::vector<std::string> all_headers = {"pair.hdr", "detached.nhdr", "detached.mhd"};
    for (const qv_test::special_file& s : qv_test::special_files()) {
        SCOPED_TRACE(s.what);
        std::filesystem::remove(file("pair.img"));
        write_analyze(file("pair"), pair);
        std::filesystem::remove(file("pair.img"));
        ASSERT_TRUE(qv_test::make_special_file(s.what, file("pair.img")));
        for (const std::string& header : all_headers) {
            SCOPED_TRACE(header);
            expect_refused_at_once(file(header), "pair.img");
        }
    }
}

// Sparse files: no disk is used. A link to /dev/zero reads as an endless header.
TEST_F(special_file_test, headers_of_gigabytes_without_a_line_break_are_refused_at_once)
{
    const std::vector<std::pair<std::string, std::string>> starts = {
        {"mha", "ObjectType = Image NDims = 3 "}, {"mhd", "ObjectType = Image NDims = 3 "},
        {"nrrd", "NRRD0004 type: short "},       {"nhdr", "NRRD0004 type: short "},
        {"dcm", std::string(128, '\0') + "DICM"}, {"nii", ""},
        {"hdr", ""},                              {"vol", ""},
        {"raw", "P5 "},                           {"pgm", "P5 "},
    };
    for (const long long gigabytes : {1LL, 3LL})
        for (const auto& [extension, start] : starts) {
            const std::string name = file("long" + std::to_string(gigabytes) + "." + extension);
            SCOPED_TRACE(name);
            ASSERT_TRUE(qv_test::make_unbroken_file(name, start, gigabytes << 30));
            expect_refused_at_once(name, wxFileName(wxString::FromUTF8(name)).GetFullName().utf8_string());
        }
}

} // namespace
