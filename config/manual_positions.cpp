/*
 * Turns a manual_motion into one pose per frame by stepping a transform matrix. The axis codes
 * select a translation step, a rotation step and a fixed offset, and each is the identity for an
 * unlisted code. The loop in manual_poses builds up the running transform from the two steps but
 * applies the offset afresh to each frame, so the offset never accumulates.
 */
#include "config/manual_positions.h"

#include "resources/mtx.h"

namespace {

mtx translation_step(std::int64_t axis, double step_cm)
{
    switch (axis) {
    case 1: return mtx_translation(0, 0, step_cm);
    case 2: return mtx_translation(step_cm, 0, 0);
    case 3: return mtx_translation(0, step_cm, 0);
    default: return mtx_identity();
    }
}

mtx rotation_step(std::int64_t axis, double step_degrees)
{
    switch (axis) {
    case 1: return mtx_from_pose(0, 0, 0, 0, 0, step_degrees);
    case 2: return mtx_from_pose(0, 0, 0, 0, step_degrees, 0);
    case 3: return mtx_from_pose(0, 0, 0, step_degrees, 0, 0);
    default: return mtx_identity();
    }
}

// Case 2 takes half the width off the radius: a 10 mm radius and a 4 cm width give 1 - 2 = -1 cm.
mtx rotation_offset(std::int64_t axis, double radius_cm, double image_width_cm)
{
    switch (axis) {
    case 1: return mtx_translation(0, radius_cm, 0);
    case 2: return mtx_translation(radius_cm - image_width_cm / 2, 0, 0);
    case 3: return mtx_translation(-image_width_cm / 2, 0, radius_cm);
    default: return mtx_identity();
    }
}

pose_t pose_of(const mtx& transform)
{
    double x, y, z, azimuth, elevation, roll;
    mtx_to_pose(transform, x, y, z, azimuth, elevation, roll);
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
            static_cast<float>(azimuth), static_cast<float>(elevation), static_cast<float>(roll)};
}

} // namespace

std::vector<pose_t> manual_poses(const manual_motion& motion, std::int64_t frames, double image_width_cm, double spacing_mm)
{
    std::vector<pose_t> poses;
    if (frames < 1)
        return poses;
    // With one frame there is no step to spread anything over.
    const double steps = frames > 1 ? static_cast<double>(frames - 1) : 0;
    // A span of 30 mm over 4 frames is 3 steps of 1 cm.
    const double span_step_cm = steps > 0 ? static_cast<double>(motion.span_mm) * 0.1 / steps : 0;
    const double step_cm = spacing_mm != 0 ? spacing_mm * 0.1 : span_step_cm;
    const double angle_step = steps > 0 ? static_cast<double>(motion.angle_degrees) / steps : 0;
    const mtx S = translation_step(motion.translate_axis, step_cm);
    const mtx R = rotation_step(motion.rotate_axis, angle_step);
    const mtx O = rotation_offset(motion.rotate_axis, static_cast<double>(motion.radius_mm) * 0.1, image_width_cm);
    poses.reserve(static_cast<std::size_t>(frames));
    mtx A = mtx_identity();
    for (std::int64_t i = 0; i < frames; ++i) {
        poses.push_back(pose_of(mtx_multiply(A, O)));
        // S multiplies on the left and R on the right, so A is i rotations followed by i
        // translations. Multiplying both on one side would make the rotation act on the
        // translation too.
        A = mtx_multiply(S, mtx_multiply(A, R));
    }
    return poses;
}
