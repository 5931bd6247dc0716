#include "reslice/recording_correction.h"

#include <wx/log.h>

namespace {

class correction_stand_in final : public recording_correction {
public:
    correction_stand_in()
    {
        static bool reported = false;
        if (!reported)
            wxLogWarning("Automatic position correction is not available in this build: positions are recorded uncorrected.");
        reported = true;
    }
    void correct_frame(std::int32_t) override {}
    void finish_and_apply() override {}
};

} // namespace

recording_correction_factory& installed_recording_correction_factory()
{
    static recording_correction_factory factory = [] { return std::make_unique<correction_stand_in>(); };
    return factory;
}
