/*
 * Wraps an image_correlation job as a recording_correction and installs a factory that makes a new
 * job on each call.
 */
#include "reslice/recording_position_correction.h"

#include "reslice/image_correlation.h"

namespace {

class recording_position_correction final : public recording_correction {
public:
    void correct_frame(std::int32_t frame) override { job_.correct_frame(frame); }
    void finish_and_apply() override
    {
        // Both outputs share one variable: given equal pointers, adjust_positions writes a single
        // maximum over all four corners.
        double movement = 0;
        if (job_.finish_correction(&movement, &movement))
            job_.apply_corrections();
    }

private:
    image_correlation job_{false, false};
};

} // namespace

void install_recording_position_correction()
{
    installed_recording_correction_factory() = [] {
        return std::unique_ptr<recording_correction>(new recording_position_correction);
    };
}
