/*
 * Finds the spatial order of the frames and applies an order to the data kept per frame. In an
 * order, entry k is the old index of the frame that moves to place k. sort_dicom_frames computes
 * one with spatial_order, asks the user and rebuilds the frame buffer as well as the tables;
 * reorder_dicom_frames takes an order from its caller and changes only the tables, the frame list
 * and the scales. Both replace the shared tables of dicom_utility, which must stay parallel to the
 * frames.
 */
#include "import/dicom_frame_order.h"

#include "import/dicom_utility.h"
#include "import/import_ui.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

#include <memory>

namespace dicom_frame_order {

namespace {

double position(const std::vector<float>& poses, int frame, int k)
{
    // Each frame has six values with the position in the first three: frame 2, k 1 is entry 13.
    return poses[std::size_t(frame) * 6 + std::size_t(k)];
}

// The direction from the first frame to the first frame elsewhere: with the second frame at
// the first one's place, the direction to it would be zero and every key alike.
int direction_frame(const std::vector<float>& poses, int frames)
{
    for (int i = 1; i < frames; ++i)
        for (int k = 0; k < 3; ++k)
            if (position(poses, i, k) != position(poses, 0, k))
                return i;
    // All frames lie at one place: every key is then 0 and content time alone decides.
    return 1;
}

// The projection is not divided by the direction's length, which scales all keys alike. Frames at
// z 0, 5 and -5 get the keys 0, 25 and -25 and so the order 2, 0, 1.
double key(const std::vector<float>& poses, int i, int towards)
{
    double d = 0;
    for (int k = 0; k < 3; ++k)
        d += (position(poses, i, k) - position(poses, 0, k)) * (position(poses, towards, k) - position(poses, 0, k));
    return d;
}

template <typename T>
std::vector<T> permuted(const std::vector<T>& table, const std::vector<std::int32_t>& order, std::size_t per_frame)
{
    std::vector<T> out;
    out.reserve(order.size() * per_frame);
    for (std::int32_t s : order)
        for (std::size_t k = 0; k < per_frame; ++k) {
            const std::size_t at = std::size_t(s) * per_frame + k;
            // An index outside the table yields zeros, so the result has per_frame entries for
            // each entry of the order.
            out.push_back(s >= 0 && at < table.size() ? table[at] : T{});
        }
    return out;
}

// Element k of the new frame list: the old element order[k], or order[k] itself without a list.
std::vector<std::int32_t> permuted_frame_list(const std::vector<std::int32_t>& list,
                                              const std::vector<std::int32_t>& order)
{
    std::vector<std::int32_t> out;
    // An index outside the list is passed through, so -1 stays -1.
    for (std::int32_t s : order)
        out.push_back(!list.empty() && s >= 0 && std::size_t(s) < list.size() ? list[std::size_t(s)] : s);
    return out;
}

} // namespace

std::vector<int> spatial_order(const std::vector<float>& poses, const std::vector<std::int32_t>& content_times,
                               int frames)
{
    std::vector<int> order(std::size_t(std::max(frames, 0)));
    for (int i = 0; i < frames; ++i)
        order[std::size_t(i)] = i;
    if (frames < 2 || poses.size() < std::size_t(frames) * 6)
        return order;
    std::vector<double> d(static_cast<std::size_t>(frames));
    const int towards = direction_frame(poses, frames);
    for (int i = 0; i < frames; ++i)
        d[std::size_t(i)] = key(poses, i, towards);
    auto time = [&](int i) { return std::size_t(i) < content_times.size() ? content_times[std::size_t(i)] : 0; };
    auto before = [&](int a, int b) {
        return d[std::size_t(a)] < d[std::size_t(b)] || (d[std::size_t(a)] == d[std::size_t(b)] && time(a) < time(b));
    };
    for (std::size_t i = 1; i < order.size(); ++i) {
        const int moving = order[i];
        std::size_t j = i;
        // A frame moves only past those it strictly precedes, which keeps equal keys and times in
        // file order.
        while (j > 0 && before(moving, order[j - 1])) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = moving;
    }
    return order;
}

} // namespace dicom_frame_order

bool dicom_utility::sort_dicom_frames()
{
    using namespace dicom_frame_order;
    const auto frames = static_cast<int>(frame_buffer->images.size());
    // Positions are rebuilt one to a frame below, so a buffer without exactly one for each image
    // is left alone.
    if (!dicom_utility::pose_valid || !res->buf_dicom->pending_value() || frames < 2
        || frame_buffer->positions.size() != std::size_t(frames))
        return false;
    const std::vector<int> order = spatial_order(dicom_utility::frame_pose, dicom_utility::content_time, frames);
    bool moved = false;
    for (int i = 0; i < frames; ++i)
        moved |= order[std::size_t(i)] != i;
    if (!moved)
        return false;
    if (!current_import_ui().ask_yes_no("The file names of these DICOM files are not in the same\n"
                                        "order as their locations.\n\nSort frames according to location (and content time)?",
                                        "Sort DICOM frames"))
        return false;
    // Copied before erase_frames, since the loop below reads the images by their old index.
    const std::vector<image_handle> images = frame_buffer->images;
    const std::vector<std::uint64_t> stamps = frame_buffer->timestamps;
    frame_buffer->erase_frames(0, 0);
    std::vector<std::int32_t> as_int(order.begin(), order.end());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t s = std::size_t(order[k]);
        frame_buffer->push_image(images[s]);
        const float* p = dicom_utility::frame_pose.data() + s * 6;
        frame_buffer->push_position(make_pose_handle(std::make_unique<pose_t>(pose_t{p[0], p[1], p[2], p[3], p[4], p[5]})));
        // Timestamps stay with the place, not with the frame: place k keeps the old stamp k.
        frame_buffer->push_timestamp(k < stamps.size() ? stamps[k] : 0);
    }
    auto* list = res->dicom_frame_list->current_value();
    *list = permuted_frame_list(*list, as_int);
    // The tables follow the frames, so that every later use (export, views) finds its frame's entries.
    dicom_utility::frame_pose = permuted(dicom_utility::frame_pose, as_int, 6);
    dicom_utility::x_spacing = permuted(dicom_utility::x_spacing, as_int, 1);
    dicom_utility::y_spacing = permuted(dicom_utility::y_spacing, as_int, 1);
    dicom_utility::content_time = permuted(dicom_utility::content_time, as_int, 1);
    return true;
}

void dicom_utility::reorder_dicom_frames(std::vector<std::int32_t>& order)
{
    using namespace dicom_frame_order;
    dicom_utility::frame_pose = permuted(dicom_utility::frame_pose, order, 6);
    dicom_utility::x_spacing = permuted(dicom_utility::x_spacing, order, 1);
    dicom_utility::y_spacing = permuted(dicom_utility::y_spacing, order, 1);
    dicom_utility::content_time = permuted(dicom_utility::content_time, order, 1);
    auto* list = res->dicom_frame_list->current_value();
    *list = permuted_frame_list(*list, order);
    // The tables are already permuted, so front() belongs to the new first frame, and a non-empty
    // order makes it exist. Spacing in mm becomes a scale in cm: 0.5 gives 0.05.
    if (dicom_utility::pose_valid && !order.empty()) {
        const double x = dicom_utility::x_spacing.front() / 10;
        const double y = dicom_utility::y_spacing.front() / 10;
        if (x != res->xscale->pending_value())
            res->xscale->write(x);
        if (y != res->yscale->pending_value())
            res->yscale->write(y);
    }
    // The caller's vector comes back empty, so the caller must copy the order first if it is used
    // afterwards.
    order.clear();
}
