// Shape models: a PLY template whose comments name its landmark vertices, then its ".ssm"
// file of mean shape, eigenvalues and modes (a missing piece is no file), loaded as the Fit
// shape model page loads them. A model that loads must hold what its fits index. One record
// serves the run: a load clears the model first, and returning the record to its start drops
// the model's surface and object colour.
#include <cstdint>

#include <wx/log.h>

#include "resources/resource_record.h"
#include "surfaces/fit_model.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_session.h"

namespace {

void check_loaded(const fit_model& model)
{
    const auto count = static_cast<std::size_t>(model.model.count);
    if (model.model.vertices.size() != count || model.model.normals.size() != count)
        fuzz_check_failed("a loaded model's vertex tables differ from its vertex count");
    for (const auto& triangle : model.model.triangles)
        for (const std::int32_t vertex : triangle)
            if (vertex < 0 || static_cast<std::size_t>(vertex) >= count)
                fuzz_check_failed("a loaded model's triangle names a vertex it does not have");
    for (const model_landmark& mark : model.model_landmarks)
        if (mark.vertex < 0 || static_cast<std::size_t>(mark.vertex) >= count)
            fuzz_check_failed("a loaded model's landmark names a vertex it does not have");
    const auto modes = static_cast<std::size_t>(model.mode_count);
    if (modes > 0 && (model.ssm_mean.size() != 3 * count || model.ssm_eigenvalues.size() != modes ||
                      model.ssm_basis.size() != 3 * count * modes))
        fuzz_check_failed("a loaded model's shape modes differ from its counts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_session session(false);
    wxLogNull quiet;
    const fuzz_input_scope input_scope(session, fuzz_input_scope::data_set::returned_to_start);
    const auto files = fuzz_files(data, size, 2);
    const wxString path = session.write_file("model.ply", files[0]);
    if (!files[1].empty())
        session.write_file("model.ssm", files[1]);
    fit_model& model = *res->fit_model->current_value();
    if (model.parse_ply_and_ssm_files(path) == 0)
        check_loaded(model);
    return 0;
}
