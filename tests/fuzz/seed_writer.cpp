// Writes the seed corpora of the data-file fuzz targets with the program's own writers:
// small data sets of every kind, their image files, templates and a settings file; and the
// replies a Polaris gives through a whole start-up, in the order the start-up asks.
// Usage: qv_fuzz_seed_writer <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "files/data_set_io.h"
#include "files/template_file.h"
#include "positions/polaris_reply.h"
#include "positions/polaris_startup.h"
#include "resources/base_res.h"
#include "resources/resource_record.h"
#include "resources/settings_store.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/polaris_reply_script.h"
#include "tests/fuzz/fuzz_session.h"
#include "tools/synthetic_recording.h"

namespace {

namespace fs = std::filesystem;

// Puts one seed in the subfolder of the corpus named after its target. The name is the file name
// there, so two seeds of one target need different names: the second would replace the first.
void save_seed(const fs::path& corpus, const char* target, const std::string& name, const std::string& bytes)
{
    // Makes missing parent folders too and accepts one that exists, so seeds can be saved in any
    // order.
    fs::create_directories(corpus / target);
    // The stream is a temporary: the file is flushed and closed at the end of this statement.
    // Binary mode keeps CR and LF bytes as they are.
    std::ofstream(corpus / target / name, std::ios::binary) << bytes;
}

// Lines of every segmentation kind, for the writer to write in its own form.
void add_segmentation()
{
    // Contour lines need the frame count read before them.
    res->buf_frames->write_no_changeprocs(res->buf_frames->current_value());
    for (const char* line : {"# seed with segmentation", "OBJECT 2 1 200 10 10 0.5 Liver", "CONT 2 0 1 1 1 3 1 2 2",
                             "CONT 2 1 0 0.5 0.5 1.5 2.5", "CURVE 2 1 0.1 0.2 0.3 0 0 1 0.4 0.5 0.6 0 1 0 Rim",
                             "SWEEPS 0 1", "LANDMARK 1 2 3 Tip", "LANDMARK 2D 1 2 1 Mark",
                             "LANDMARK SURF 2 1 1 1 0 0 1 Top", "FIDUCIAL 4 5 6 Nasion"})
        base_res_t::parse_no_changeprocs(line, res_mask_all);
    // Applies what parsing the lines queued, so that the data set holds the segmentation before it
    // is written.
    base_res_t::make_pending_writes_happen();
}

// One data set to make: `name` becomes the stem of its seed files, and `segmentation` adds the
// lines of add_segmentation after the recording.
struct data_set_seed {
    const char* name;
    synthetic_recording_options options;
    bool segmentation;
};

// 8-bit frames of 4 x 3 pixels or RF frames of 3 x 4 samples: the header bytes the image
// file target reads as frames 2, sizes 4 and 3.
const data_set_seed data_set_seeds[] = {
    {"images_with_poses", {.frames = 2, .width = 4, .height = 3}, false},
    {"images_without_poses", {.frames = 2, .width = 4, .height = 3, .with_poses = false}, false},
    {"rf_with_segmentation", {.frames = 2, .rf = true, .rf_vectors = 4, .rf_samples = 3}, true},
    {"no_frames_with_segmentation", {.frames = 0, .width = 4, .height = 3}, true},
};

void write_data_set_seeds(const fs::path& corpus)
{
    for (const data_set_seed& seed : data_set_seeds) {
        // A session for each seed, so that its resources and files are gone before the next one
        // starts.
        fuzz_session session;
        // With no frames no recording is made, and the seed holds only what the resources and the
        // segmentation give.
        if (seed.options.frames > 0)
            make_synthetic_recording(seed.options);
        if (seed.segmentation)
            add_segmentation();
        // Must come before the write: it names the image file that is read back below.
        res->bin_im_filename->write("data.qvi");
        if (!try_write_quorvane_file(session.path("data.qv")))
            fuzz_check_failed("a seed data set could not be written");
        const std::string text = session.file_bytes("data.qv");
        save_seed(corpus, "data_file", std::string(seed.name) + ".qv", text);
        save_seed(corpus, "line_codecs", std::string(seed.name) + ".qv", text);
        if (seed.options.frames > 0) {
            const bool rf = seed.options.rf;
            // The size bytes are one less than the sizes they stand for (3 for 4, 2 for 3), while
            // the frame count goes as it is: an RF seed starts 2, 3, 2, 1. They are fixed here, so
            // a seed of another size needs other bytes. The braces build the string from a list of
            // characters, so a zero byte is kept.
            const std::string header{char(seed.options.frames), char(3), char(2), char(rf ? 1 : 0)};
            save_seed(corpus, "image_file", std::string(seed.name) + ".bin", header + session.file_bytes("data.qvi"));
        }
    }
}

void write_template_seeds(const fs::path& corpus)
{
    for (const bool rf : {false, true}) {
        fuzz_session session;
        res->buf_rf->write(rf);
        // The opposite of the RF setting, so that the two templates between them hold both values
        // of each resource.
        res->pos_rec->write(!rf);
        res->cal_date->write("2024-03-01");
        res->cal_probe->write("L12-5");
        if (!try_write_template_file(session.path("seed.qvt")))
            fuzz_check_failed("a seed template could not be written");
        const std::string name = rf ? "rf_template.qvt" : "image_template.qvt";
        const std::string text = session.file_bytes("seed.qvt");
        save_seed(corpus, "template_file", name, text);
        save_seed(corpus, "line_codecs", name, text);
        save_seed(corpus, "resource_lines", name, text);
    }
}

// The settings region in the line form scripts use, and the settings file itself.
void write_settings_seeds(const fs::path& corpus)
{
    fuzz_session session(false);
    wxMemoryOutputStream lines;
    base_res_t::write_out_to_file(lines, res_flag_settings_file);
    std::string text(lines.GetSize(), '\0');
    // Copies into the string's own storage, which was given the stream's full size above.
    lines.CopyTo(text.data(), text.size());
    save_seed(corpus, "resource_lines", "settings_lines.txt", text);

    for (base_res_t* r = base_res_t::first_resource(); r; r = r->next_resource())
        if (r->in_settings_file())
            write_setting(r->name_text(), r->get_value_as_string());
    // The file is read back from disk next, so the store has to write its values out first.
    flush_settings_store();
    save_seed(corpus, "settings_file", "quorvane.ini", session.file_bytes(settings_file_name));
}

// A unit answering from a table (by the whole command, else its first word; OKAY for the
// rest), every answer kept in order as the fuzz target's input gives them.
struct recorded_polaris {
    std::map<std::string, std::string> replies;
    // Holds the replies without their CRC, each ended by CR: polaris_reply_script splits at CR and
    // adds the CRC itself.
    std::string given;

    // Looks up the command without its CR, then its first word: "TX 1" with no entry of its own
    // takes the entry of "TX".
    std::string answer(const std::string& command)
    {
        const std::string text = command.substr(0, command.find('\r'));
        auto found = replies.find(text);
        if (found == replies.end())
            found = replies.find(text.substr(0, text.find(' ')));
        const std::string body = found == replies.end() ? "OKAY" : found->second;
        given += body + "\r";
        return polaris_with_crc(body);
    }
};

// A start-up to record: the replies that differ from OKAY, and the four values that become the
// input's first bytes. `speed_index` counts from 0 in polaris_line_speeds, so 5 is 115200.
struct polaris_seed {
    const char* name;
    std::map<std::string, std::string> replies;
    unsigned char kind, speed_index, probe_tool, pointer_tool;
};

void write_polaris_seeds(const fs::path& corpus)
{
    const polaris_seed seeds[] = {
        {"newer_unit_probe_and_pointer", {{"TX", "ERROR0C"}, {"GET", "Param=1"}, {"PHRQ", "0A"}, {"PHSR", "00"}}, 6, 5, 1, 3},
        {"older_unit_probe_only", {{"TX", "ERROR01"}, {"GET", "ERROR01"}}, 6, 2, 1, 0},
    };
    const std::vector<unsigned char> rom(100, 0x11);
    for (const polaris_seed& seed : seeds) {
        recorded_polaris unit{seed.replies, {}};
        polaris_link link;
        // Only this path gives and records replies; the two readers below stay silent. The lambda
        // holds `unit` by reference, so `unit` must outlive the link's use.
        link.exchange = [&unit](const std::string& command, std::uint64_t) { return unit.answer(command); };
        link.read_reply = [](std::uint64_t) { return std::string(); };
        link.next_reply = [](std::uint64_t) { return std::string(); };
        link.reset = [] {};
        link.set_speed = [](int) {};
        link.pause = [](std::uint64_t) {};
        link.tool_file = [&rom](char) -> std::optional<std::vector<unsigned char>> { return rom; };
        link.warning_box = [](const wxString&) {};
        link.status_line = [](const wxString&, int) {};
        // Running the real start-up fills `unit.given` in the order it asks; a start-up that
        // yields no tracker stops the program before its seed is saved.
        if (!probe_for_polaris(link, seed.kind, polaris_line_speeds[seed.speed_index], seed.probe_tool, seed.pointer_tool).tracker)
            fuzz_check_failed("a seed Polaris did not start");
        // Four bytes, then the replies, the separator and the tool file: the second seed starts 6,
        // 2, 1, 0, its last zero kept by the list form.
        const std::string head{char(seed.kind), char(seed.speed_index), char(seed.probe_tool), char(seed.pointer_tool)};
        save_seed(corpus, "polaris_startup", seed.name,
                  head + unit.given + std::string(fuzz_file_separator) + std::string(rom.begin(), rom.end()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    wxInitializer toolkit;
    // SetActiveTarget returns the previous target, which the caller then owns and must delete.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const fs::path corpus(argv[1]);
    write_data_set_seeds(corpus);
    write_template_seeds(corpus);
    write_settings_seeds(corpus);
    write_polaris_seeds(corpus);
    std::printf("seeds written to %s\n", corpus.c_str());
    return 0;
}
