#pragma once
// Resources, frame buffer and a temporary folder for import tests, with helpers that read a
// file's header and frames as a load does.
#include "import/dicom_utility.h"
#include "import/import_ui.h"
#include "resources/resource_record.h"
#include "tests/files/data_set_fixture.h"
#include "tests/import/dicom_builder.h"

#include <sys/resource.h>

#include <vector>

// Peak resident memory of this process so far, in MB.
inline double peak_megabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

class dicom_import_test : public data_set_test {
protected:
    void SetUp() override
    {
        data_set_test::SetUp();
        dicom_utility::reset_reference();
        dicom_utility::series_list.clear();
        dicom_utility::padding_value = 0;
    }

    wxString write(const wxString& name, const dicom_builder& file)
    {
        file.save(path(name).utf8_string());
        return path(name);
    }

    struct frame {
        long result = 0;
        std::vector<std::uint16_t> samples;
        std::vector<std::uint8_t> image;
        float pose[6] = {};
    };

    // Header read, then frame `file_frame` as load frame `index`.
    frame read(const wxString& file, int file_frame = 0, int index = 0, std::size_t pixels = 0)
    {
        if (index == 0 && dicom_utility::read_dicom_data(wxFileName(file), -1, file_frame, nullptr, nullptr, nullptr,
                                                         nullptr)
                              == 0)
            return {};
        return read_frame(file, file_frame, index, pixels);
    }

    frame read_frame(const wxString& file, int file_frame, int index, std::size_t pixels = 0)
    {
        frame f;
        if (pixels == 0)
            pixels = std::size_t(res->buf_width->pending_value()) * std::size_t(res->buf_height->pending_value());
        f.samples.assign(pixels, 0);
        f.image.assign(pixels, 0);
        f.result = dicom_utility::read_dicom_data(wxFileName(file), index, file_frame, f.samples.data(),
                                                  f.image.data(), nullptr, f.pose);
        return f;
    }

    captured_log log;
};

// An import test whose questions and notices go to a `Ui` of its own, as File > Open has them,
// from an empty frame list.
template <class Base, class Ui>
class with_import_ui : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        install_import_ui(&ui);
        res->dicom_frame_list->current_value()->clear();
    }
    void TearDown() override
    {
        install_import_ui(nullptr);
        Base::TearDown();
    }

    Ui ui;
};
