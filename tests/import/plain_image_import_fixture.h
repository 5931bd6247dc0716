#pragma once
// An import test with the toolkit's plain-image loader and a quiet import UI installed, as
// File > Open has them, for plain images, sequences and TIFF files.
#include "import/gui/toolkit_grey_image_loader.h"
#include "resources/dynabuf.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/quiet_import_ui.h"

class plain_image_import_test : public dicom_import_test {
protected:
    void SetUp() override
    {
        dicom_import_test::SetUp();
        install_toolkit_image_loader(&loader);
        install_import_ui(&ui);
        res->dicom_frame_list->current_value()->clear();
    }
    void TearDown() override
    {
        install_import_ui(nullptr);
        install_toolkit_image_loader(nullptr);
        dicom_import_test::TearDown();
    }
    std::string file(const char* name) { return path(name).utf8_string(); }

    toolkit_grey_image_loader loader;
    quiet_import_ui ui;
};
