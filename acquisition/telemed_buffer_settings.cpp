// The Telemed scanner's settings: how each RES_TMD_ resource reaches the SDK, the output
// size that the depth fixes, and the rescale of the frame size after a depth change.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <wx/log.h>

#include "acquisition/device_wait.h"
#include "acquisition/move_image_origin.h"
#include "acquisition/telemed_buffer.h"
#include "acquisition/telemed_geometry.h"
#include "resources/dynabuf.h"
#include "resources/resource_record.h"

namespace {

constexpr std::int32_t max_focal_zones = 8;
constexpr std::int32_t tgc_sliders = 5;

// The supported values of a control as integers, or as the 8-byte head of each record.
std::vector<com::variant> supported_values(usgfw::value_list* list)
{
    // An empty result covers a null list, a failed count and a count of zero alike; callers then
    // leave the setting as it was or fall back to a default.
    std::vector<com::variant> values;
    std::int32_t count = 0;
    if (!list || com::failed(list->count(&count)))
        return values;
    for (std::int32_t i = 0; i < count; ++i) {
        com::variant v;
        // An entry the SDK fails to deliver is skipped, so later entries move down one place and
        // an index counts delivered entries.
        if (com::succeeded(list->item(i, &v)))
            values.push_back(v);
    }
    return values;
}

// Call this after the last use of a pointer from chosen_entry, which points into the same vector.
void clear_values(std::vector<com::variant>& values)
{
    for (com::variant& v : values)
        com::variant_clear(&v);
}

// The entry at `index`, or the last one when the index is not below the count.
const com::variant* chosen_entry(const std::vector<com::variant>& values, std::int32_t index)
{
    // Without this test, size() - 1 would wrap to a huge unsigned value for an empty vector.
    if (values.empty())
        return nullptr;
    // A negative index becomes 0 before the cast to unsigned. With four entries, -3 gives entry 0,
    // 2 gives entry 2 and 9 gives entry 3.
    return &values[std::clamp<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), 0, values.size() - 1)];
}

// Converts into a fresh variant, so the source stays as it is; a value that has no integer form
// reads as 0.
std::int32_t integer_of(const com::variant& v)
{
    com::variant i4;
    if (com::failed(com::variant_change_type(&i4, &v, 0, com::vt_i4)))
        return 0;
    return i4.lVal;
}

struct scan_area {
    float x_min, x_max, y_min, y_max;
};

// Takes the bounding box of the four points reported for the first and last scan lines; the lines
// between are not asked. The arrays start at zero, so points that are never filled in give an
// empty box, which degenerate() catches.
scan_area area_of_lines(usgfw::scan_lines_control* lines)
{
    std::int32_t first = 0, last = 0;
    lines->line_range(&first, &last);
    float x[4] = {}, y[4] = {};
    lines->line_points(first, &x[0], &y[0], &x[1], &y[1], 0.0, 0.0);
    lines->line_points(last, &x[2], &y[2], &x[3], &y[3], 0.0, 0.0);
    return {*std::min_element(x, x + 4), *std::max_element(x, x + 4), *std::min_element(y, y + 4),
            *std::max_element(y, y + 4)};
}

bool degenerate(float x_min, float x_max, float y_min, float y_max)
{
    // Written as negated greater-than tests so that a NaN bound also counts as degenerate; a plain
    // less-or-equal test would be false for NaN and let it through.
    return !(x_max - x_min > 0.0f) || !(y_max - y_min > 0.0f);
}

} // namespace

// Scanning stops while a setting is applied to a started scanner, and runs again
// afterwards on every path, also when the control is missing.
class telemed_buffer::scan_pause {
public:
    // The constructor uses data_view_ unchecked, so callers return on a null one before they
    // create the pause.
    explicit scan_pause(telemed_buffer& source) : source_(source)
    {
        if (source_.started_) {
            source_.data_view_->set_scan_state(0);
            device_wait_ms(100);
        }
    }
    // As the first local of a setting method, the pause ends after the method has released its
    // control, so scanning resumes with the new value already set.
    ~scan_pause()
    {
        if (source_.started_ && source_.data_view_) {
            source_.data_view_->set_scan_state(3);
            device_wait_ms(100);
        }
    }
    // A copy would restart the scan a second time, so one pause stands for one stop and one
    // restart.
    scan_pause(const scan_pause&) = delete;
    scan_pause& operator=(const scan_pause&) = delete;

private:
    telemed_buffer& source_;
};

// Asks the SDK for a control of the current imaging mode. The caller owns the returned reference
// and must release it; null stands for no data view, no such control or a failed query.
template <class Control>
Control* telemed_buffer::control(const com::guid& iid) const
{
    if (!data_view_)
        return nullptr;
    usgfw::unknown* object = nullptr;
    if (com::failed(data_view_->create_control(iid, imaging_mode_, 0, &object)) || !object)
        return nullptr;
    Control* typed = nullptr;
    if (com::failed(object->query_interface(iid, reinterpret_cast<void**>(&typed))))
        typed = nullptr;
    // Gives back the reference from create_control; the one from query_interface goes to the
    // caller and keeps the control alive.
    object->release();
    return typed;
}

// The template's body is in this source file, so other source files can link only to the
// instantiations named here. A further control type used elsewhere needs its own line.
template usgfw::processing_control* telemed_buffer::control<usgfw::processing_control>(const com::guid&) const;
template usgfw::scan_converter_control* telemed_buffer::control<usgfw::scan_converter_control>(const com::guid&) const;
template usgfw::resolution_control* telemed_buffer::control<usgfw::resolution_control>(const com::guid&) const;

// Each setting opens its own scan_pause. On a started scanner the eleven settings therefore stop
// and restart the scan eleven times, with two 100 ms waits each, about 2.2 seconds in all.
void telemed_buffer::apply_all_settings()
{
    using step = void (telemed_buffer::*)();
    // With false, a differing output size raises no request to rescale the frame.
    change_depth(false);
    std::this_thread::yield();
    for (step s : {&telemed_buffer::change_gain, &telemed_buffer::change_power, &telemed_buffer::change_range,
                   &telemed_buffer::change_average, &telemed_buffer::change_tgc, &telemed_buffer::change_focus,
                   &telemed_buffer::change_reject, &telemed_buffer::change_gamma, &telemed_buffer::change_frequency,
                   &telemed_buffer::change_density}) {
        (this->*s)();
        std::this_thread::yield();
    }
}

// Common route for settings whose resource holds the value itself. Density and frequency hold an
// index into the SDK's list instead and have their own methods.
void telemed_buffer::set_value_setting(const com::guid& iid, std::int32_t value, const char* warning)
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* setting = control<usgfw::value_control>(iid);
    if (!setting) {
        // The text goes through a format of its own, so a percent sign in it would not be read as
        // a conversion.
        wxLogWarning("%s", warning);
        return;
    }
    setting->set_value(value);
    setting->release();
}

void telemed_buffer::change_gain()
{
    set_value_setting(usgfw::iid_gain, res->tmd_gain->read(), "Unable to set gain value for scanning");
}

void telemed_buffer::change_power()
{
    set_value_setting(usgfw::iid_power, res->tmd_power->read(), "Unable to set power value for scanning");
}

void telemed_buffer::change_range()
{
    set_value_setting(usgfw::iid_dynamic_range, res->tmd_range->read(), "Unable to set dynamic range value for scanning");
}

void telemed_buffer::change_average()
{
    set_value_setting(usgfw::iid_frame_average, res->tmd_average->read(), "Unable to set frame averaging value for scanning");
}

void telemed_buffer::change_reject()
{
    set_value_setting(usgfw::iid_rejection, res->tmd_reject->read(), "Unable to set noise rejection value for scanning");
}

// The resource holds a position in the list of supported densities, not a density. With supported
// values 1, 2 and 4, position 1 sets 2 and position 7 sets 4.
void telemed_buffer::change_density()
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* density = control<usgfw::value_control>(usgfw::iid_line_density);
    if (!density) {
        wxLogWarning("Unable to set line density for scanning");
        return;
    }
    usgfw::value_list* list = nullptr;
    density->supported_values(&list);
    std::vector<com::variant> values = supported_values(list);
    if (const com::variant* entry = chosen_entry(values, res->tmd_density->read()))
        density->set_value(integer_of(*entry));
    // The chosen entry points into this vector, so it is cleared after set_value has been called.
    clear_values(values);
    com::release_and_clear(list);
    density->release();
}

// Works like change_density, but a frequency is an opaque record whose leading bytes are handed
// back to the SDK unchanged.
void telemed_buffer::change_frequency()
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* frequency = control<usgfw::frequency_control>(usgfw::iid_frequency);
    if (!frequency) {
        wxLogWarning("Unable to set probe frequency for scanning");
        return;
    }
    usgfw::value_list* list = nullptr;
    frequency->supported_values(&list);
    std::vector<com::variant> values = supported_values(list);
    const com::variant* entry = chosen_entry(values, res->tmd_frequency->read());
    // pvRecord is meaningful only in a variant of record type; for another type the union holds
    // something else, and the frequency is left alone.
    if (entry && entry->vt == com::vt_record && entry->record.pvRecord) {
        usgfw::frequency_value value;
        // The bytes are copied out so that the value no longer depends on the record when the
        // variants are cleared.
        std::memcpy(value.bytes, entry->record.pvRecord, sizeof value.bytes);
        frequency->set_value(value);
    }
    clear_values(values);
    com::release_and_clear(list);
    frequency->release();
}

// Selects one focal zone in focus set 0 of the chosen mode. The mode comes first, because the zone
// count, the set and the flags are all addressed by it.
void telemed_buffer::change_focus()
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* focus = control<usgfw::focus_control>(usgfw::iid_focus);
    if (!focus) {
        wxLogWarning("Unable to set focus for scanning");
        return;
    }
    const std::int32_t mode = res->tmd_dynamic->read() ? 2 : 1;
    focus->set_focus_mode(mode);
    std::int32_t zones = 0;
    focus->zone_count(mode, 0, &zones);
    std::int32_t unused = 0;
    focus->focus_set(mode, &unused);
    focus->select_focus_set(mode, 0);
    // With 4 zones a wish for 6 gives zone 3; with 12 zones the highest is 7, the last place in
    // the flags array.
    const std::int32_t zone = clamp_focal_zone(res->tmd_focus->read(), zones, max_focal_zones);
    if (zone < 0) {
        wxLogWarning("Unable to set focus for scanning: the probe reports no focal zone");
    } else {
        std::int32_t flags[max_focal_zones] = {};
        flags[zone] = 1;
        // The count passed is limited to the array's length, so the SDK is not told of more flags
        // than there are.
        focus->set_focal_zones(mode, 0, std::min(zones, max_focal_zones), flags);
    }
    focus->release();
}

void telemed_buffer::change_tgc()
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* tgc = control<usgfw::tgc_control>(usgfw::iid_tgc);
    if (!tgc) {
        wxLogWarning("Unable to set time gain compensation for scanning");
        return;
    }
    std::int32_t points = 0;
    tgc->point_count(&points);
    // Stops at the smaller of the two counts: with 8 points the last three keep their values, and
    // with 3 points the last two sliders go unused.
    for (std::int32_t i = 0; i < points && i < tgc_sliders; ++i)
        tgc->set_point(i, res->tmd_tgc(i)->read());
    tgc->release();
}

void telemed_buffer::change_gamma()
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* palette = control<usgfw::palette_control>(usgfw::iid_palette);
    if (!palette) {
        wxLogWarning("Unable to set palette values for scanning");
        return;
    }
    const auto entries = gamma_palette(res->tmd_gamma->read());
    palette->set_palette(0, static_cast<std::int32_t>(entries.size()), entries.data());
    palette->release();
}

// Sets the depth and fits the output rectangle to the aspect of the scan area, starting from 512 x
// 512. For an area of ratio 0.75 the first pass computes 384 x 512 and narrows the rectangle to
// 384; the second computes the same size, finds nothing to shrink and ends.
void telemed_buffer::change_depth(bool rescale)
{
    if (!sdk_available_ || !data_view_)
        return;
    scan_pause pause(*this);
    auto* depth = control<usgfw::value_control>(usgfw::iid_depth);
    if (!depth) {
        wxLogWarning("Unable to set depth value for scanning");
        return;
    }
    usgfw::rect output{0, 0, 512, 512};
    // The size to fall back on if the scanner reports an empty area: the one in use, or 512 x 512
    // before there is one.
    const usgfw::rect previous = stream_.expected_width > 0 && stream_.expected_height > 0
                                   ? usgfw::rect{0, 0, stream_.expected_width, stream_.expected_height}
                                   : output;
    usgfw::value_list* list = nullptr;
    depth->supported_values(&list);
    std::vector<com::variant> values = supported_values(list);
    std::vector<std::int32_t> depths;
    for (const com::variant& v : values)
        depths.push_back(integer_of(v));
    clear_values(values);
    com::release_and_clear(list);
    // The resource holds a wished depth, not an index, so the nearest suitable supported value is
    // looked up.
    const std::int32_t chosen = choose_supported_depth(depths, res->tmd_depth->read());

    auto* lines = control<usgfw::scan_lines_control>(usgfw::iid_scan_lines);
    if (!lines) {
        wxLogWarning("Unable to get scan line properties for scanning");
        depth->release();
        return;
    }
    std::int32_t width = output.right, height = output.bottom;
    // A repeated pass needs one side to have become strictly smaller, and sides never fall below
    // 2, so the loop ends. The area is read again in each pass, after the rectangle and the depth
    // are set.
    for (;;) {
        if (mixer_)
            mixer_->set_output_rect(&output);
        depth->set_value(chosen);
        const scan_area area = area_of_lines(lines);
        // Leaves before the division below and before the stored area is overwritten, so x_min_ to
        // y_max_ keep the last usable area.
        if (degenerate(area.x_min, area.x_max, area.y_min, area.y_max)) {
            wxLogWarning("The scanner reports an empty scan area; the image size is kept.");
            output = previous;
            if (mixer_)
                mixer_->set_output_rect(&output);
            width = output.right;
            height = output.bottom;
            break;
        }
        x_min_ = area.x_min;
        x_max_ = area.x_max;
        y_min_ = area.y_min;
        y_max_ = area.y_max;
        output_size_for_ratio((x_max_ - x_min_) / (y_max_ - y_min_), width, height);
        wxLogDebug("Rect (%li, %li), range (%li, %li), image (%li, %li), depth (%li)", static_cast<long>(output.right),
                   static_cast<long>(output.bottom), static_cast<long>(width), static_cast<long>(height),
                   static_cast<long>(res->buf_width->read()), static_cast<long>(res->buf_height->read()),
                   static_cast<long>(res->tmd_depth->read()));
        if (height < output.bottom)
            output.bottom = height;
        else if (width < output.right)
            output.right = width;
        else
            break;
    }
    // Only raises the flag; the frame size resources are not written here but in
    // rescale_telemed_buffer.
    if (rescale && (height != res->buf_height->read() || width != res->buf_width->read()))
        rescale_pending_ = true;
    lines->release();
    depth->release();
    resolution_x_ = resolution_y_ = 0;
    // Incoming images are matched against this size, so it must equal the rectangle last given to
    // the mixer.
    stream_.expected_width = output.right;
    stream_.expected_height = output.bottom;
}

// Takes one of two paths. A new frame size or Doppler setting on a started scanner restarts the
// source; otherwise the changed settings are applied one by one.
void telemed_buffer::telemed_settings_changed()
{
    if (res->recording_now->has_changed())
        recording_switched();
    copy_shared_settings();
    if (res->vid_rate->has_changed()) {
        // Rate, interval and next due time change together, so the SDK's thread must not see them
        // half updated.
        std::lock_guard guard(stream_.lock);
        stream_.set_rate(res->vid_rate->read());
    }
    if (res->vid_group_delay->has_changed()) {
        group_delay_ms_ = res->vid_group_delay->read();
        // Ticks are 10,000 to the millisecond: a delay of 25 gives 250,000. A negative delay
        // counts as 0, as the cast to unsigned would make it enormous.
        group_delay_ticks_ = static_cast<std::uint64_t>(std::max(group_delay_ms_, 0)) * 10'000;
    }
    const bool frame_changed = res->buf_doppler->has_changed() || res->buf_width->has_changed()
                            || res->buf_height->has_changed();
    if (!started_ || !frame_changed) {
        // Held through all the changes, so the SDK's thread, which only tries the lock, stores no
        // image while they are under way.
        std::lock_guard guard(stream_.lock);
        if (res->tmd_gain->has_changed()) change_gain();
        if (res->tmd_power->has_changed()) change_power();
        if (res->tmd_depth->has_changed()) change_depth(true);
        if (res->tmd_range->has_changed()) change_range();
        if (res->tmd_average->has_changed()) change_average();
        if (res->tmd_focus->has_changed() || res->tmd_dynamic->has_changed()) change_focus();
        if (res->tmd_reject->has_changed()) change_reject();
        if (res->tmd_gamma->has_changed()) change_gamma();
        if (res->tmd_density->has_changed()) change_density();
        if (res->tmd_frequency->has_changed()) change_frequency();
        bool tgc_changed = false;
        for (int i = 0; i < tgc_sliders; ++i)
            tgc_changed = tgc_changed || res->tmd_tgc(i)->has_changed();
        // One moved slider sends all the sliders again, as change_tgc has no notion of which one
        // moved.
        if (tgc_changed) change_tgc();
        return;
    }
    if (sdk_available_) {
        stop_telemed_buffer();
        start_telemed_buffer();
    }
}

// Carries the new scale and frame size into the resources. It does nothing while the frame buffer
// holds images, whose size and scale would no longer agree with the resources.
void telemed_buffer::rescale_telemed_buffer()
{
    std::lock_guard guard(stream_.lock);
    if (!sdk_available_ || (frame_buffer && !frame_buffer->images.empty()))
        return;
    double sx = 0.0, sy = 0.0;
    get_image_scale(sx, sy);
    // Zeros mean that no scan area or scale is known yet, so there is nothing to derive a size
    // from.
    if (x_max_ == 0.0f || y_max_ == 0.0f || sx == 0.0 || sy == 0.0)
        return;
    if (degenerate(x_min_, x_max_, y_min_, y_max_)) {
        wxLogWarning("The scanner reports an empty scan area; the image size is kept.");
        return;
    }
    std::int32_t width = 0, height = 0;
    rescaled_frame_size((x_max_ - x_min_) / (y_max_ - y_min_), width, height);
    // Written without change procedures, so these writes do not themselves set off
    // telemed_settings_changed and a restart of the scanner.
    res->xscale->write_no_changeprocs(sx);
    res->yscale->write_no_changeprocs(sy);
    res->buf_width->write_no_changeprocs(width);
    res->buf_height->write_no_changeprocs(height);
    // Comes last, so that it runs with the new scale and size in place.
    move_image_origin(0, 0);
}
