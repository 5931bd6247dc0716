// File > Open of a MetaImage, an NRRD, an Analyze volume and a numbered PNG sequence in the
// running program's main window, as a new user does it: the review view shows each frame's
// display image at probe points, and the data set saved from the File menu and opened again
// holds and shows the same frames. A picture of the review view of each stays in the build folder.
// Every volume file name the import reads opens under the dialog's filter that lists it.
#include "tests/app/program_window_test.h"
#include "gl_read_back.h"
#include "tests/support/gui_test_support.h"
#include "tests/files/special_files.h"
#include "tests/support/captured_log.h"
#include "tests/support/cost_meter.h"

#include "resources/dynabuf.h"
#include "thickness/thickness_measure.h"
#include "tests/import/dicom_builder.h"
#include "tests/import/volume_writers.h"
#include "views/globcmap.h"
#include "views/review_canvas.h"

#include <wx/image.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

namespace {

constexpr int width = 40, height = 30, slices = 3, tile = 10;

// Density of tile (tx, ty) on slice z, in HU: twelve tiles far enough apart for the default window.
int tile_hu(int x, int y, int z)
{
    return 100 + 150 * (x / tile + 4 * (y / tile)) + 20 * z;
}

std::vector<std::int32_t> volume_values(const std::function<std::int32_t(int)>& stored_from_hu)
{
    std::vector<std::int32_t> values;
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values.push_back(stored_from_hu(tile_hu(x, y, z)));
    return values;
}

struct format_case {
    const char* name;
    const char* opened;  // the file chosen in the open dialog
    int filter;          // the open dialog's filter of the format
    std::function<void(const wxString& folder)> write;
};

const format_case formats[] = {
    {"MetaImage", "ct.mhd", 3,
     [](const wxString& folder) {
         const std::string stem = (folder + "/ct").utf8_string();
         write_raw16(stem + ".raw", volume_values([](int hu) { return hu; }));
         write_text(stem + ".mhd", metaimage_header(width, height, slices, "ct.raw", false,
                                                    "ElementSpacing = 0.5 0.5 2\n"));
     }},
    {"NRRD", "ct.nrrd", 4,
     [](const wxString& folder) {
         const double origin[3] = {0, 0, 0};
         const double directions[3][3] = {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, -2}};
         // The legacy form, whose stored values are (HU + 1000) x 10.
         write_nrrd((folder + "/ct.nrrd").utf8_string(),
                    nrrd_header(width, height, slices, origin, directions, "3space: LPS\n"),
                    volume_values([](int hu) { return (hu + 1000) * 10; }));
     }},
    {"Analyze", "ct.hdr", 5,
     [](const wxString& folder) {
         analyze_volume v;
         v.width = width, v.height = height, v.slices = slices;
         v.pixdim[0] = v.pixdim[1] = 0.5f;
         v.glmax = 2000, v.glmin = 0;
         v.image = int16_bytes(volume_values([](int hu) { return hu; }));
         write_analyze((folder + "/ct").utf8_string(), v);
     }},
    {"PNG sequence", "scan02.png", 8,
     [](const wxString& folder) {
         if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
             wxImage::AddHandler(new wxPNGHandler);
         for (int z = 0; z < slices; ++z) {
             wxImage image(width, height);
             for (int y = 0; y < height; ++y)
                 for (int x = 0; x < width; ++x) {
                     const auto grey = static_cast<unsigned char>(tile_hu(x, y, z) / 8);
                     image.SetRGB(x, y, grey, grey, grey);
                 }
             ASSERT_TRUE(image.SaveFile(folder + wxString::Format("/scan%02d.png", z + 1), wxBITMAP_TYPE_PNG));
         }
     }},
};

class open_volumes_gui : public program_window_test {
protected:
    open_volumes_gui() : program_window_test("qv_open_volumes", true) {}

    void SetUp() override
    {
        program_window_test::SetUp();
        if (HasFatalFailure())
            return;
        view = dynamic_cast<review_canvas*>(frame->review_window);
    }

    wxString in_folder(const wxString& name) const { return wxFileName(folder, name).GetFullPath(); }

    void command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->ProcessWindowEvent(event);
    }

    read_back draw(long index)
    {
        res->buf_current_frame->write(index);
        base_res_t::make_pending_writes_happen();
        view->render();
        return read_back_buffer(view->state().frame.client_width, view->state().frame.client_height);
    }

    // The centres of the twelve tiles, as view pixels from the bottom left.
    struct probe {
        int image_x, image_y, view_x, view_y;
    };
    std::vector<probe> probes() const
    {
        const view_frame& shown = view->state().frame;
        std::vector<probe> out;
        for (int y = tile / 2; y < height; y += tile)
            for (int x = tile / 2; x < width; x += tile)
                out.push_back({x, y, int((x + 0.5) * shown.zoom_x),
                               shown.client_height - 1 - int((y + 0.5) * shown.zoom_y)});
        return out;
    }

    // Every frame shows its display bytes through the colour map at the probes; the pictures drawn.
    std::vector<read_back> expect_frames_shown(const char* what)
    {
        std::vector<read_back> drawn;
        for (long k = 0; k < slices; ++k) {
            drawn.push_back(draw(k));
            const std::uint8_t* bytes = frame_buffer->images[std::size_t(k)].image();
            std::set<int> distinct;
            for (const probe& p : probes()) {
                const int byte = bytes[p.image_y * width + p.image_x];
                distinct.insert(byte);
                EXPECT_EQ(drawn.back().at(p.view_x, p.view_y),
                          (rgb{global_cmap->red_byte(byte), global_cmap->green_byte(byte), global_cmap->blue_byte(byte)}))
                    << what << ": frame " << k << " at (" << p.image_x << ", " << p.image_y << ")";
            }
            EXPECT_GE(distinct.size(), 6u) << what << ": the probes should see different tiles";
        }
        return drawn;
    }

    void save_picture(const read_back& picture, const wxString& name)
    {
        wxImage image(picture.width, picture.height);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const rgb c = picture.at(x, picture.height - 1 - y);
                image.SetRGB(x, y, c.red, c.green, c.blue);
            }
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(image.SaveFile(name, wxBITMAP_TYPE_PNG));
    }

    review_canvas* view = nullptr;
};

TEST_F(open_volumes_gui, each_format_opens_shows_its_frames_and_reopens_equal_after_save_as)
{
    ASSERT_NE(view, nullptr) << "the review view is the stand-in";
    // The two-dimensional layout gives the review view nearly all of the views' room.
    command(ID_GUI_WINDOWS_2D);
    qv_test::flush_events();
    for (const format_case& format : formats) {
        SCOPED_TRACE(format.name);
        const wxString sub = in_folder(wxString::FromUTF8(format.name).Lower().BeforeFirst(' '));
        ASSERT_TRUE(wxFileName::Mkdir(sub));
        format.write(sub);
        const wxString opened = wxFileName(sub, format.opened).GetFullPath();
        // Any filter but the data sets' hands the file to the importer.
        wxTEST_DIALOG(command(ID_FILE_OPEN), expect_file_dialog(opened, format.filter));
        ASSERT_EQ(res->buf_frames->read(), slices);
        ASSERT_EQ(frame_buffer->images.size(), std::size_t(slices));
        EXPECT_EQ(res->buf_width->read(), width);
        EXPECT_NEAR(res->xscale->read(), format.name[0] == 'P' ? 0.01 : 0.05, 1e-7) << "pixel size (the toolkit's for plain images)";
        qv_test::flush_events();
        view->render();
        EXPECT_EQ(view->state().frame.image_width, width);
        ASSERT_GE(view->state().frame.client_width, int(width * view->state().frame.zoom_x));

        const std::vector<read_back> shown = expect_frames_shown(format.opened);
        save_picture(shown[1], "open_" + wxFileName(sub).GetFullName() + "_review.png");

        // Samples (16-bit volumes) or display bytes (the PNGs) as loaded.
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<std::vector<std::uint16_t>> samples;
        for (const auto& image : frame_buffer->images) {
            bytes.emplace_back(image.image(), image.image() + width * height);
            if (image.data16())
                samples.emplace_back(image.data16(), image.data16() + width * height);
        }
        if (format.name[0] != 'P') {
            ASSERT_EQ(samples.size(), std::size_t(slices));
            // Slice 1's first tile holds 120 HU as the file stores it, offsets as the reader keeps them.
            EXPECT_DOUBLE_EQ(samples[1][0] * res->dicom_hum->read() + res->dicom_hub->read(), 120);
        }

        // The views' thickness probe measures on the imported volume through the program's wiring.
        thickness_request probe;
        probe.frame = 1;
        probe.point = {20, 15, 0};
        probe.direction = {1, 0, 0};
        probe.in_frame = true;
        measure_thickness(*res->thickness->read(), probe);
        if (format.name[0] != 'P') {
            EXPECT_TRUE(res->thickness->read()->valid) << "a profile sampled on the volume";
        }

        const wxString copy = wxFileName(sub, "copy").GetFullPath();
        wxTEST_DIALOG(command(ID_FILE_SAVE_AS), expect_file_dialog(copy));
        command(ID_FILE_CLOSE);
        EXPECT_EQ(res->buf_frames->read(), 0);
        wxTEST_DIALOG(command(ID_FILE_OPEN), expect_file_dialog(copy + ".qv"));
        ASSERT_EQ(res->buf_frames->read(), slices);
        for (std::size_t k = 0; k < std::size_t(slices); ++k) {
            const auto& image = frame_buffer->images[k];
            EXPECT_TRUE(std::equal(bytes[k].begin(), bytes[k].end(), image.image())) << "display bytes of " << k;
            if (k < samples.size()) {
                EXPECT_TRUE(image.data16() && std::equal(samples[k].begin(), samples[k].end(), image.data16()))
                    << "samples of " << k;
            }
            EXPECT_TRUE(draw(long(k)).pixels == shown[k].pixels) << "the reopened frame " << k << " is drawn the same";
        }
        command(ID_FILE_CLOSE);
    }
}

// Values of -500 to +60 HU, as a soft-tissue scan holds them: all of them lie below the window of
// a data set that carries none, which showed black.
std::int32_t soft_tissue_hu(int x, int y, int z)
{
    return -500 + 40 * (x / tile + 4 * (y / tile)) + 10 * z;
}

std::vector<std::uint8_t> soft_tissue_int16()
{
    std::vector<std::int32_t> values;
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                values.push_back(soft_tissue_hu(x, y, z));
    return int16_bytes(values);
}

dicom_builder soft_tissue_slice(int z)
{
    dicom_builder b;
    b.text(0x0008, 0x0060, "CS", "MR").text(0x0020, 0x000E, "UI", "8.8.8");
    b.text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(2 * z)).text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    b.text(0x0028, 0x0030, "DS", "0.5\\0.5").text(0x0028, 0x1052, "DS", "0").text(0x0028, 0x1053, "DS", "1");
    b.image(height, width, 16, 1, true);
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples.push_back(std::uint16_t(std::int16_t(soft_tissue_hu(x, y, z))));
    return std::move(b.pixels16(samples));
}

TEST_F(open_volumes_gui, a_new_user_opens_the_files_the_field_writes_and_sees_pictures)
{
    ASSERT_NE(view, nullptr) << "the review view is the stand-in";
    command(ID_GUI_WINDOWS_2D);
    qv_test::flush_events();
    const std::vector<std::uint8_t> stored = soft_tissue_int16();
    // An NRRD of signed shorts, gzip-compressed by teem's unu.
    std::ofstream(in_folder("soft.raw").utf8_string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    const std::string unu = "cd '" + folder.utf8_string() + "' && teem-unu make -i soft.raw -t short -s " +
                            std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(slices) +
                            " -sp 0.5 0.5 2 -o - | teem-unu save -f nrrd -e gzip -o soft.nrrd";
    ASSERT_EQ(std::system(unu.c_str()), 0) << "teem-apps is missing: run tools/install-deps";
    // A MetaImage with its data in the header's file.
    {
        std::ofstream mha(in_folder("soft.mha").utf8_string(), std::ios::binary);
        mha << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
               "CompressedData = False\nOffset = 0 0 0\nElementSpacing = 0.5 0.5 2\nDimSize = "
            << width << " " << height << " " << slices << "\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
        mha.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    }
    // A DICOM series with its DICOMDIR, and another series folder with a stray model in it.
    for (const char* sub : {"disc", "series"}) {
        ASSERT_TRUE(wxFileName::Mkdir(in_folder(sub)));
        for (int z = 0; z < slices; ++z)
            soft_tissue_slice(z).save((in_folder(sub) + wxString::Format("/IM%d", z)).utf8_string());
    }
    dicom_builder dicomdir;
    dicomdir.bytes(dicomdir.header(0x0004, 0x1220, "SQ", 0xFFFFFFFF));
    dicom_builder record(dicom_syntax::explicit_little, false);
    record.text(0x0004, 0x1430, "CS", "IMAGE").text(0x0004, 0x1500, "CS", "IM0");
    dicomdir.bytes(dicomdir.item(0xFFFE, 0xE000, std::uint32_t(record.data().size()))).bytes(record.data());
    dicomdir.bytes(dicomdir.item(0xFFFE, 0xE0DD, 0)).save((in_folder("disc") + "/DICOMDIR").utf8_string());
    std::ofstream((in_folder("series") + "/bone.ply").utf8_string()) << "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n";

    struct opening {
        const char* what;
        std::function<void()> open;
    };
    const opening openings[] = {
        {"NRRD", [&] { wxTEST_DIALOG(command(ID_FILE_OPEN), expect_file_dialog(in_folder("soft.nrrd"), 4)); }},
        {"MetaImage", [&] { wxTEST_DIALOG(command(ID_FILE_OPEN), expect_file_dialog(in_folder("soft.mha"), 3)); }},
        {"DICOMDIR", [&] { wxTEST_DIALOG(command(ID_FILE_OPEN), expect_file_dialog(in_folder("disc") + "/DICOMDIR", 2)); }},
        {"folder", [&] { wxTEST_DIALOG(command(ID_FILE_OPEN_DIR), expect_dir_dialog(in_folder("series"))); }},
    };
    for (const opening& o : openings) {
        SCOPED_TRACE(o.what);
        o.open();
        ASSERT_EQ(res->buf_frames->read(), slices);
        qv_test::flush_events();
        const read_back picture = draw(1);
        save_picture(picture, wxString("open_new_user_") + o.what + ".png");
        // The tiles seen at the probes: not black, and told apart.
        std::set<int> greys;
        for (const probe& p : probes()) {
            const rgb c = picture.at(p.view_x, p.view_y);
            greys.insert(c.red + c.green + c.blue);
        }
        EXPECT_GT(*greys.rbegin(), 0) << "a black picture";
        EXPECT_GE(greys.size(), 6u) << "the tiles should be told apart";
    }
}

// Every file name the import's volume readers take (NIfTI single, compressed and paired,
// Analyze, NRRD attached and detached, MetaImage in one file and two) opens from the open
// dialog under the filter that lists it, and as a script's FILE_OPEN, with the values the file
// holds. Float values with
// fractions say on the status line the step they are held to. (Under the first filter a user
// types the name of a file it does not list; the chooser cannot be given such a file to
// select, so the choice of reader for it is tested with the open choice itself.)
// A case a file, so that each stays well inside its time on a busy machine: every open builds
// the views anew.
class every_volume_file : public open_volumes_gui, public testing::WithParamInterface<const char*> {};

TEST_P(every_volume_file, opens_from_the_open_dialog_filter_that_lists_it_and_by_a_script)
{
    const std::vector<std::int32_t> hu = volume_values([](int v) { return v; });
    // nibabel writes the NIfTI and Analyze files, the test the NRRD and MetaImage ones.
    std::string values;
    for (const std::int32_t v : hu)
        values += std::to_string(v) + ",";
    const std::string script =
        "import numpy as np, nibabel as nib\n"
        "v = np.array([" + values + "]).reshape((" + std::to_string(slices) + ", " + std::to_string(height) + ", "
        + std::to_string(width) + ")).transpose(2, 1, 0)\n"
        "a = np.diag([0.5, 0.5, 2, 1])\n"
        "nib.save(nib.Nifti1Image(v.astype(np.int16), a), 'single.nii')\n"
        "nib.save(nib.Nifti1Image(v.astype(np.int16), a), 'packed.nii.gz')\n"
        "nib.save(nib.Nifti1Pair(v.astype(np.int16), a), 'paired.hdr')\n"
        "nib.save(nib.AnalyzeImage(v.astype(np.int16), a), 'analyze.hdr')\n"
        "nib.save(nib.Nifti1Image((v + 0.25).astype(np.float32), a), 'fractions.nii.gz')\n";
    std::ofstream(in_folder("write.py").utf8_string()) << script;
    ASSERT_EQ(std::system(("cd '" + folder.utf8_string() + "' && /usr/bin/python3 write.py").c_str()), 0)
        << "nibabel wrote the files (python3-nibabel, tools/install-deps)";
    const double origin[3] = {0, 0, 0};
    const double directions[3][3] = {{0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 2}};
    write_nrrd(in_folder("attached.nrrd").utf8_string(),
               nrrd_header(width, height, slices, origin, directions), hu);
    write_raw16(in_folder("detached.raw").utf8_string(), hu);
    write_text(in_folder("detached.nhdr").utf8_string(),
               "NRRD0004\ntype: short\ndimension: 3\nsizes: 40 30 3\nspacings: 0.5 0.5 2\nendian: little\n"
               "encoding: raw\ndata file: detached.raw\n\n");
    write_raw16(in_folder("two.raw").utf8_string(), hu);
    write_text(in_folder("two.mhd").utf8_string(),
               metaimage_header(width, height, slices, "two.raw", true, "ElementSpacing = 0.5 0.5 2\n"));
    {
        std::ofstream one(in_folder("one.mha").utf8_string(), std::ios::binary);
        one << metaimage_header(width, height, slices, "LOCAL", true, "ElementSpacing = 0.5 0.5 2\n");
        const std::vector<std::uint8_t> bytes = int16_bytes(hu);
        one.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string name = GetParam();
    for (const bool by_script : {false, true}) {
        SCOPED_TRACE(name + (by_script ? " by a script's FILE_OPEN" : " from the open dialog"));
        command(ID_FILE_CLOSE);
        ASSERT_EQ(res->buf_frames->read(), 0);
        if (by_script) {
            res->in_script->write(true);
            res->script_func_arg->write(in_folder(name));
            command(ID_FILE_OPEN);  // asks nothing: any dialog fails the test
            res->in_script->write(false);
        } else {
            wxTEST_DIALOG(command(ID_FILE_OPEN),
                          expect_file_dialog(in_folder(name)).under_the_filter_that_lists_it());
        }
        qv_test::flush_events();
        ASSERT_EQ(res->buf_frames->read(), slices);
        ASSERT_EQ(frame_buffer->images.size(), std::size_t(slices));
        EXPECT_NEAR(res->xscale->read(), 0.05, 1e-7);
        // Slice 1's first tile holds 120 HU (fractions.nii.gz: 120.25, to half a step).
        const std::uint16_t* samples = frame_buffer->images[1].data16();
        ASSERT_NE(samples, nullptr);
        const double value = samples[0] * res->dicom_hum->read() + res->dicom_hub->read();
        const wxString status = frame->GetStatusBar()->GetStatusText(1);
        if (name == "fractions.nii.gz") {
            EXPECT_NEAR(value, 120.25, res->dicom_hum->read() / 2);
            EXPECT_TRUE(status.StartsWith("fractions.nii.gz: values held to steps of ")) << status;
        } else {
            EXPECT_DOUBLE_EQ(value, 120);
            EXPECT_FALSE(status.Contains("values held to steps")) << status;
        }
    }
    command(ID_FILE_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(files, every_volume_file,
                         testing::Values("single.nii", "packed.nii.gz", "paired.hdr", "paired.img", "analyze.hdr",
                                         "analyze.img", "attached.nrrd", "detached.nhdr", "one.mha", "two.mhd",
                                         "fractions.nii.gz"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string id = info.param;
                             std::replace(id.begin(), id.end(), '.', '_');
                             return id;
                         });

// File > Open of what is no file to read, under every name a filter of the dialog lists and a
// data set's: refused at once, naming it, and nothing loaded. A FIFO would hold the window for
// good were it opened as a file.
TEST_F(open_volumes_gui, special_files_chosen_in_the_open_dialog_are_refused_naming_them)
{
    const char* const names[] = {"scan.qv", "scan.dcm", "scan.mha", "scan.mhd", "scan.nrrd", "scan.nhdr",
                                 "scan.hdr", "scan.img",  "scan.nii", "scan.nii.gz", "scan.tif", "scan.png"};
    for (std::size_t k = 0; k < qv_test::special_files().size(); ++k) {
        const qv_test::special_file& s = qv_test::special_files()[k];
        const wxString sub = in_folder(wxString::Format("special%zu", k));
        ASSERT_TRUE(wxFileName::Mkdir(sub));
        for (const char* name : names) {
            const wxString chosen = wxFileName(sub, name).GetFullPath();
            SCOPED_TRACE(chosen.utf8_string());
            ASSERT_TRUE(qv_test::make_special_file(s.what, chosen.utf8_string()));
            captured_log log;
            const qv_test::cost_meter cost;
            wxTEST_DIALOG(command(ID_FILE_OPEN),
                          std::string(name) == "scan.qv" ? expect_file_dialog(chosen)
                                                          : expect_file_dialog(chosen).under_the_filter_that_lists_it());
            EXPECT_LT(cost.cpu_seconds(), 1.0);
            EXPECT_EQ(res->buf_frames->read(), 0);
            EXPECT_TRUE(log.contains(wxLOG_Error, (chosen + " is " + s.kind + ", not a file that can be read.").utf8_string()));
        }
    }
}

} // namespace
