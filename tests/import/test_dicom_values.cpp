// The values of DICOM files as the field's readers give them: files drawn at random (the seed
// is printed on failure), written by pydicom and rewritten by DCMTK's tools, loaded as File >
// Open loads a folder; every loaded frame's values (sample x slope + intercept) equal
// pydicom's, and every frame or file that cannot be held so is refused by a message that
// names it. Multi-frame JPEG-LS written by DCMTK decodes every frame as DCMTK's decoder does.
// tools/install-deps installs pydicom and DCMTK; a missing one fails the test with its name.
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/quiet_import_ui.h"

#include "resources/dynabuf.h"
#include "resources/image_handle.h"
#include "tests/files/data_set_lifetime.h"
#include "tests/support/test_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

struct truth_frame {
    bool load = true;
    std::string file;
    int frame_in_file = 1;  // counted from 1, as the messages count
    std::vector<double> values;
};

struct truth {
    std::string what;
    bool file_refused = false;
    std::vector<truth_frame> frames;
};

truth read_truth(const std::string& file)
{
    truth t;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "what") {
            std::getline(words, t.what);
        } else if (key == "file_refused") {
            words >> t.file_refused;
        } else if (key == "frame") {
            int k = 0;
            std::string fate;
            truth_frame f;
            words >> k >> fate >> f.file >> f.frame_in_file;
            f.load = fate == "load";
            for (double v; words >> v;)
                f.values.push_back(v);
            t.frames.push_back(f);
        }
    }
    return t;
}

class dicom_values_test : public with_import_ui<dicom_import_test, quiet_import_ui> {
protected:
    void SetUp() override
    {
        with_import_ui::SetUp();
        for (const char* tool : {"/usr/bin/python3", "dcmconv", "dcmodify", "dcmcjpls", "dcmdjpls", "dcmcrle"})
            ASSERT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()), 0)
                << tool << " is missing: run tools/install-deps";
    }

    void run(const std::string& command)
    {
        ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
    }

    // A new data set for each file loaded, as after File > Close.
    void fresh_data_set()
    {
        destroy_data_set();
        create_data_set();
        base_res_t::save_all_current();
        res->dicom_frame_list->current_value()->clear();
        dicom_utility::reset_reference();
        first_record_ = log.records().size();
    }

    // The warnings of this case's load.
    std::string warnings() const
    {
        std::string text;
        const auto records = log.records();
        for (std::size_t r = first_record_; r < records.size(); ++r)
            if (records[r].level == wxLOG_Warning)
                text += records[r].text + "\n";
        return text;
    }
    bool warned(const std::string& part) const { return warnings().find(part) != std::string::npos; }

    // The value of sample k of loaded frame j on the data set's scale.
    double loaded_value(std::size_t j, std::size_t k) const
    {
        const image_handle& image = frame_buffer->images[j];
        const double sample = dicom_utility::frames_8bit ? image.image()[k] : image.data16()[k];
        return sample * res->dicom_hum->pending_value() + res->dicom_hub->pending_value();
    }

    // Loads the folder and compares every frame with the truth.
    void expect_values_of(const wxString& folder, const truth& t)
    {
        const bool loaded = dicom_utility::load_dicom_files(wxFileName(folder));
        if (t.file_refused) {
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(warned(t.frames.front().file + ": its values are mapped by a Modality LUT Sequence"))
                << warnings();
            return;
        }
        const bool loadable = std::any_of(t.frames.begin(), t.frames.end(), [](const truth_frame& f) { return f.load; });
        ASSERT_EQ(loaded, loadable) << warnings();
        const auto& list = *res->dicom_frame_list->current_value();
        ASSERT_EQ(list.size(), frame_buffer->images.size());
        std::vector<bool> seen(t.frames.size(), false);
        // Two products and sums in doubles: a few units of the last place of the largest term,
        // 65535 samples of the slope.
        const double tolerance = 1e-12 * (65536 * std::fabs(res->dicom_hum->pending_value())
                                          + std::fabs(res->dicom_hub->pending_value()) + 1);
        for (std::size_t j = 0; j < list.size(); ++j) {
            const auto f = std::size_t(list[j]);
            ASSERT_LT(f, t.frames.size());
            seen[f] = true;
            EXPECT_TRUE(t.frames[f].load) << "frame " << f << " was loaded, though its values cannot be held";
            const auto& values = t.frames[f].values;
            ASSERT_EQ(std::size_t(frame_buffer->images[j].image_size()), values.size());
            for (std::size_t k = 0; k < values.size(); ++k)
                ASSERT_NEAR(loaded_value(j, k), values[k], tolerance) << "frame " << f << " sample " << k;
        }
        bool any_refused = false;
        for (std::size_t f = 0; f < t.frames.size(); ++f) {
            if (seen[f])
                continue;
            any_refused = true;
            const truth_frame& tf = t.frames[f];
            EXPECT_FALSE(tf.load) << "frame " << f << " was not loaded:\n" << warnings();
            EXPECT_TRUE(warned(tf.file + ": frame " + std::to_string(tf.frame_in_file) + " is refused: "))
                << warnings();
        }
        if (loaded && any_refused) {
            EXPECT_TRUE(warned("for the reasons given above")) << warnings();
            EXPECT_FALSE(warned("in a different series")) << warnings();
        }
    }

    std::size_t first_record_ = 0;
};

TEST_F(dicom_values_test, every_frame_holds_pydicom_s_modality_values_or_is_refused_by_name)
{
    const unsigned base = std::random_device{}();
    const int count = draws(240, 24);
    std::string seeds;
    for (int k = 0; k < count; ++k)
        seeds += " " + std::to_string(base + unsigned(k));
    run(std::string("/usr/bin/python3 ") + QV_DICOM_VALUE_WRITER + " '" + path("").utf8_string() + "'" + seeds);
    for (int k = 0; k < count; ++k) {
        const unsigned seed = base + unsigned(k);
        const truth t = read_truth(path(wxString::Format("case_%u.truth", seed)).utf8_string());
        SCOPED_TRACE(testing::Message() << "seed " << seed << ":" << t.what);
        ASSERT_FALSE(t.frames.empty());
        fresh_data_set();
        expect_values_of(path(wxString::Format("case_%u", seed)), t);
    }
}

} // namespace
