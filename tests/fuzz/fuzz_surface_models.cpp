// Imported surface models: the first byte chooses a PLY or a VRML model; the rest holds the
// model, its ".mtx" file and its ".euler" file, one after another (a missing piece is no
// file). A model that loads must keep its vertex indices within its points.
#include <cstdint>

#include <wx/log.h>

#include "surfaces/wrl_object.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_session.h"

namespace {

void check_indices(const wrl_object& model)
{
    for (const auto& triangle : model.triangles)
        for (const std::int32_t vertex : triangle)
            if (vertex < 0 || vertex >= model.n_points)
                fuzz_check_failed("a loaded model's triangle names a vertex it does not have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session(false);
    if (size < 1)
        return 0;
    wxLogNull quiet;
    const fuzz_input_scope input_scope(session);
    const bool ply = (data[0] & 1) == 0;
    const auto files = fuzz_files(data + 1, size - 1, 3);
    const wxString model_path = session.write_file(ply ? "model.ply" : "model.wrl", files[0]);
    const char* companions[] = {"model.mtx", "model.euler"};
    for (int i = 0; i < 2; ++i)
        if (!files[i + 1].empty())
            session.write_file(companions[i], files[i + 1]);
    wrl_object model;
    if (ply ? model.parse_ply_file(model_path) : model.parse_wrl_file(model_path))
        check_indices(model);
    return 0;
}
