#pragma once
// An import test with the toolkit's plain-image loader and a quiet import UI installed, as
// File > Open has them, for plain images, sequences and TIFF files.
#include "import/gui/toolkit_grey_image_loader.h"
#include "resources/dynabuf.h"
#include "tests/import/dicom_import_fixture.h"
#include "tests/import/quiet_import_ui.h"

class plain_image_import_test : public with_import_ui<dicom_import_test, quiet_import_ui> {
protected:
    void SetUp() override
    {
        with_import_ui::SetUp();
        install_toolkit_image_loader(&loader);
    }
    void TearDown() override
    {
        install_toolkit_image_loader(nullptr);
        with_import_ui::TearDown();
    }
    std::string file(const char* name) { return path(name).utf8_string(); }

    toolkit_grey_image_loader loader;
};
