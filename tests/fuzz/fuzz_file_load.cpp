// The whole File > Open load of DICOM, NRRD and MetaImage data: the header and every frame,
// into a fresh data set. The first byte chooses what is opened; the rest holds two files,
// one after another:
//   0  a folder of two DICOM files          3  an NRRD header and its detached data file
//   1  a folder of a DICOMDIR and one image 4  a MetaImage header and its data file
//   2  the first of a numbered run of two DICOM files
// One record serves the run: a load fills values, frames and the DICOM frame list, which
// return to their start after each input.
#include <cstdint>

#include <wx/filefn.h>
#include <wx/log.h>

#include "files/data_set_io.h"
#include "import/dicom_import_services.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_session.h"

namespace {

struct opened_files {
    const char* first;
    const char* second;
    const char* opened;
};

const opened_files kinds[] = {
    {"series/IM1", "series/IM2", "series"},     {"series/DICOMDIR", "series/IM1", "series"},
    {"series/im1.dcm", "series/im2.dcm", "series/im1.dcm"}, {"series/v.nrrd", "series/v.raw", "series/v.nrrd"},
    {"series/v.mhd", "series/v.raw", "series/v.mhd"},
};

fuzz_session& session_with_import()
{
    static fuzz_session session;
    static dicom_import_services services;
    static const bool installed = [] {
        install_dicom_import(&services);
        wxMkdir(session.path("series"));
        return true;
    }();
    (void)installed;
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_session& session = session_with_import();
    if (size < 1)
        return 0;
    wxLogNull quiet;
    const fuzz_input_scope input_scope(session, fuzz_input_scope::data_set::returned_to_start);
    const opened_files& kind = kinds[data[0] % std::size(kinds)];
    const auto files = fuzz_files(data + 1, size - 1, 2);
    session.write_file(kind.first, files[0]);
    session.write_file(kind.second, files[1]);
    open_dicom(session.path(kind.opened));
    return 0;
}
