/*
 * Builds one grey image from all frames that have a pose, by placing the frames side by side and
 * drawing a strip of each, and keeps it in step with the data. A change procedure registered on
 * the watched resources marks the image as outdated, rebuilds it and then raises the redisplay.
 * Poses and pixels come from the pending correction when its use is switched on, otherwise from
 * the frame buffer. `built_` guards the pixels: readers get null until a build has run to its end.
 */
#include "reslice/panorama_internals.h"

#include "reslice/colour_picture.h"
#include "reslice/image_correlation.h"
#include "reslice/multi_sweeps.h"
#include "resources/dynabuf.h"
#include "resources/late_bound_delete.h"
#include "resources/resource_record.h"

#include <wx/log.h>

#include <algorithm>
#include <new>

namespace {

// Handed to late_bound_delete in the constructor, so that code knowing only the class name can
// still delete a panorama through its real destructor.
void destroy_panorama(panorama_internals* panorama)
{
    delete panorama;
}

// The 19 resources whose changes the panorama follows.
std::vector<base_res_t*> watched_resources()
{
    // Used for both adding and removing the change procedure, so the two always match. The live
    // position event is not among them, because it is followed only while recording.
    return {res->toggle_live, res->buf_frames, res->rf_redraw,  res->corrected_pos, res->corrected_pressure,
            res->masked_data, res->cmap_changed, res->buf_width, res->buf_height,   res->xtrans,
            res->ytrans,      res->ztrans,     res->azimuth,    res->elevation,     res->roll,
            res->yscale,      res->xscale,     res->recording_now, res->pos_rec};
}

// Changes after which the panorama no longer shows the data; the live display toggle and
// the colour map alone do not change it.
bool data_changed()
{
    // The casts give the list a single element type, as the resources are of different classes.
    for (base_res_t* r : {static_cast<base_res_t*>(res->live_pos_capture_event), static_cast<base_res_t*>(res->buf_height),
                          static_cast<base_res_t*>(res->buf_width), static_cast<base_res_t*>(res->xtrans),
                          static_cast<base_res_t*>(res->ytrans), static_cast<base_res_t*>(res->ztrans),
                          static_cast<base_res_t*>(res->azimuth), static_cast<base_res_t*>(res->elevation),
                          static_cast<base_res_t*>(res->roll), static_cast<base_res_t*>(res->xscale),
                          static_cast<base_res_t*>(res->yscale), static_cast<base_res_t*>(res->pos_rec),
                          static_cast<base_res_t*>(res->buf_frames), static_cast<base_res_t*>(res->rf_redraw),
                          static_cast<base_res_t*>(res->corrected_pos), static_cast<base_res_t*>(res->corrected_pressure),
                          static_cast<base_res_t*>(res->masked_data)})
        if (r->has_changed())
            return true;
    return false;
}

// Null when the correction is switched off or none is pending; callers then use the recorded data.
const image_correlation* correction_in_use(bool use_correction)
{
    return use_correction ? res->correlation->read() : nullptr;
}

} // namespace

// The change procedure is registered before the first build.
panorama_internals::panorama_internals(bool keep_size) : keep_size_(keep_size)
{
    late_bound_delete<panorama_internals>::install(destroy_panorama);
    change_procedure_ = std::make_unique<pmf_functor<panorama_internals>>(this, &panorama_internals::settings_changed);
    for (base_res_t* resource : watched_resources())
        resource->add_proc(change_procedure_.get());
    build_panorama();
}

panorama_internals::~panorama_internals()
{
    for (base_res_t* resource : watched_resources())
        resource->remove_proc(change_procedure_.get());
    // The live event holds the procedure only if recording was being followed. Every registration
    // must be gone before the procedure is destroyed below, or a later change would call into a
    // deleted object.
    if (following_live_)
        res->live_pos_capture_event->remove_proc(change_procedure_.get());
    change_procedure_.reset();
    release_buffers();
    // Clears the resource only if it still points here, so that a panorama already put in its
    // place is kept.
    if (res->panorama->read() == this) {
        res->panorama->write(nullptr);
        base_res_t::make_pending_writes_happen();
    }
}

void panorama_internals::release_buffers()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<panorama_frame>().swap(frame_records_);
    std::vector<std::uint8_t>().swap(pixels_);
    built_ = false;
}

const std::uint8_t* panorama_internals::image() const
{
    return built_ ? pixels_.data() : nullptr;
}

void panorama_internals::get_size(int& width, int& height) const
{
    width = static_cast<int>(width_);
    height = static_cast<int>(height_);
}

bool panorama_internals::frame_corners(int k, std::array<point3, 4>& corners) const
{
    // Bounded by the records of the last build: the frame buffer may hold more frames by now.
    if (k < 0 || k >= static_cast<int>(frame_records_.size()))
        return false;
    corners = frame_records_[k].corners;
    return true;
}

void panorama_internals::set_use_correction(bool flag)
{
    if (flag == use_correction_)
        return;
    use_correction_ = flag;
    rebuild_and_raise();
}

void panorama_internals::toggle_alignment()
{
    // Steps through the three alignments: 0, 1, 2 and back to 0.
    alignment_ = (alignment_ + 1) % 3;
    rebuild_and_raise();
}

void panorama_internals::rebuild_and_raise()
{
    // Built first, so that whoever reacts to the redisplay finds the new image.
    build_panorama();
    res->redisplay_panorama->write();
    base_res_t::make_pending_writes_happen();
}

void panorama_internals::settings_changed()
{
    // Following starts only for a recording with positions. `following_live_` keeps the procedure
    // from being added twice, and from being removed when it was never added.
    if (res->recording_now->has_changed()) {
        const bool recording = res->recording_now->read();
        if (recording && res->pos_rec->read() && !following_live_) {
            res->live_pos_capture_event->add_proc(change_procedure_.get());
            following_live_ = true;
        } else if (!recording && following_live_) {
            res->live_pos_capture_event->remove_proc(change_procedure_.get());
            following_live_ = false;
        }
    }
    if (data_changed())
        built_ = false;
    // Also true when an earlier build gave no image, so any watched change, even of the colour
    // map, tries again.
    if (!built_)
        rebuild_and_raise();
}

// The result has one entry per frame, at the frame's own index; a frame without a pose leaves its
// entry empty.
std::vector<std::optional<frame_pixel_transforms>> panorama_internals::frame_transforms(int frames) const
{
    const double xt = res->xtrans->read(), yt = res->ytrans->read(), zt = res->ztrans->read();
    const double az = res->azimuth->read(), el = res->elevation->read(), ro = res->roll->read();
    const mtx C = mtx_from_pose(xt, yt, zt, az, el, ro);
    const mtx C_inverse = mtx_inverse_from_pose(xt, yt, zt, az, el, ro);
    const double xs = res->xscale->read(), ys = res->yscale->read();
    const image_correlation* correction = correction_in_use(use_correction_);
    std::vector<std::optional<frame_pixel_transforms>> out(frames);
    for (int i = 0; i < frames; ++i) {
        const pose_handle pose = correction != nullptr ? correction->corrected_pose(i) : frame_buffer->positioncp(i);
        if (pose)
            out[i] = pixel_transforms(C, C_inverse, *pose.pose(), xs, ys);
    }
    return out;
}

// The returned pixels belong to `held` or to `corrected`, so the caller must keep both until the
// strip is drawn. Null means that the frame is left out.
const std::uint8_t* panorama_internals::source_image(int i, image_handle& held, std::vector<std::uint8_t>& corrected)
{
    const image_correlation* correction = correction_in_use(use_correction_);
    if (correction != nullptr && correction->correct_pressure) {
        correction->corrected_image(i, corrected.data());
        return corrected.data();
    }
    held = frame_buffer->imagecp(i);
    if (!held)
        return nullptr;
    const auto stamp = static_cast<std::int32_t>(res->rf_redraw->raise_count_value());
    // A stamp differing from the current redraw count marks a frame whose image still has to be
    // converted. The first such frame opens the progress window and later ones update it; while
    // live data are followed no window appears. After a cancel these frames are skipped, but those
    // with a current stamp are still drawn.
    if (!following_live_ && held.rf() != nullptr && held.rf_stamp() != stamp) {
        const long frames = res->buf_frames->read();
        const wxString message = wxString::Format("Currently converting frame %li of %li.", long(i), frames);
        if (conversion_cancelled_)
            return nullptr;
        if (!conversion_progress_)
            conversion_progress_ = installed_reslice_services().open_progress("Converting RF data", message,
                                                                             static_cast<int>(frames));
        else if (!conversion_progress_->update(i, message)) {
            conversion_cancelled_ = true;
            return nullptr;
        }
    }
    return held.image();
}

void panorama_internals::build_panorama()
{
    ++builds_started_;
    const bool zero_is_no_data = res->buf_rf->read() || res->masked_data->read() > 0;
    // Saved before the size is reset, because the placement needs the last size when `keep_size_`
    // is set.
    const std::int64_t previous_width = width_;
    const std::int64_t previous_height = height_;
    built_ = false;
    panoramic_ = false;
    width_ = height_ = 0;
    release_buffers();
    // Limited to the images really in the buffer, so a frame count that runs ahead of them cannot
    // index past the end.
    const int frames = static_cast<int>(
        std::clamp<long>(res->buf_frames->read(), 0, static_cast<long>(frame_buffer->images.size())));
    const int Wf = static_cast<int>(res->buf_width->read());
    const int Hf = static_cast<int>(res->buf_height->read());
    // Written as !(x > 0) so that a scale that is not a number is refused too.
    if (frames == 0 || Wf <= 0 || Hf <= 0 || !(res->xscale->read() > 0.0) || !(res->yscale->read() > 0.0))
        return;
    panorama_placement_input input;
    input.frame_width = Wf;
    input.frame_height = Hf;
    input.x_scale = res->xscale->read();
    input.alignment = static_cast<panorama_alignment>(alignment_);
    // With two or more recorded sweeps the frames are not tested for being panoramic.
    input.test_panoramic = res->sweeps->read()->sweeps.size() <= 1;
    input.keep_size = keep_size_;
    input.previous_width = previous_width;
    input.previous_height = previous_height;
    panorama_placement placement = place_panorama(frame_transforms(frames), input);
    // Stored before the size is checked, so frame_corners can answer even when no image results.
    frame_records_ = std::move(placement.frames);
    panoramic_ = placement.panoramic;
    if (placement.width == 0)
        return;
    try {
        pixels_.assign(std::size_t(placement.width) * std::size_t(placement.height), 0);
    } catch (const std::bad_alloc&) {
        wxLogError("Error allocating the panorama image of %lld x %lld pixels.", static_cast<long long>(placement.width),
                   static_cast<long long>(placement.height));
        return;
    }
    // Set only once the pixels exist, so a failed allocation leaves a reported size of 0 x 0.
    width_ = placement.width;
    height_ = placement.height;
    std::vector<std::uint8_t> corrected;
    const image_correlation* correction = correction_in_use(use_correction_);
    // The buffer is needed only for a correction that changes images, and one serves all frames in
    // turn.
    if (correction != nullptr && correction->correct_pressure)
        corrected.resize(std::size_t(Wf) * std::size_t(Hf));
    // A cancel counts for one build only; the next one offers the conversion again.
    conversion_cancelled_ = false;
    for (int i = 0; i < frames; ++i) {
        if (!frame_records_[i].valid)
            continue;
        image_handle held;
        if (const std::uint8_t* image = source_image(i, held, corrected))
            draw_panorama_strip(frame_records_[i], image, Wf, Hf, pixels_.data(), width_, height_, zero_is_no_data);
    }
    conversion_progress_.reset();
    // Also set after a cancelled conversion: the image is then shown with the skipped frames
    // missing.
    built_ = true;
}

bool panorama_internals::panorama_file_name_chosen(const wxString& name, picture_type type) const
{
    // Without a built image the picture would hold whatever the buffer held.
    if (image() == nullptr) {
        wxLogError("There is no panorama to save in \"%s\".", name);
        return false;
    }
    const auto rgb =
        colour_picture(pixels_.data(), int(width_), int(height_), "Error allocating buffer for saving panorama image file.\n");
    if (!rgb)
        return false;
    // The picture is a colour copy, so the grey pixels stay unchanged; the result tells whether
    // the file was saved.
    return installed_reslice_services().save_picture(rgb.get(), int(width_), int(height_), name, type);
}
