/*
 * Acts as an ultrasound SDK inside the process, so that a client can be driven without a device. A
 * registered class creates the main object, which leads to probe lists and a data view, and from
 * there to controls, a mixer and the plug-in that takes the image callback. These objects hold
 * little themselves: they log setting calls and keep depth, palette, output rectangle and callback
 * in the one simulator, under `lock_`. Once a callback is set and scanning is on, frames drawn
 * from the configuration go to it, from a thread of the simulator or by direct calls of
 * emit_frame().
 */
#include "platform/telemed_simulator.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/com_registry.h"

using namespace usgfw;
using com::s_ok;
using com::e_nointerface;
using com::e_fail;
using com::e_pointer;

// Gives the SDK objects below their way into the simulator's state.
class telemed_sim_access {
public:
    // These three forward without locking, because the simulator's own methods take `lock_`; the
    // accessors below touch the fields directly and so lock here.
    static void log(telemed_simulator& s, std::string c) { s.log(std::move(c)); }
    static void set_scanning(telemed_simulator& s, bool on) { s.set_scanning(on); }
    static void set_callback(telemed_simulator& s, plugin_callback* cb) { s.set_callback(cb); }
    static void set_output(telemed_simulator& s, const rect& r)
    {
        std::lock_guard guard(s.lock_);
        s.output_ = r;
    }
    static rect output(telemed_simulator& s)
    {
        std::lock_guard guard(s.lock_);
        return s.output_;
    }
    static void set_depth(telemed_simulator& s, int d)
    {
        std::lock_guard guard(s.lock_);
        s.depth_ = d;
    }
    static int depth(telemed_simulator& s)
    {
        std::lock_guard guard(s.lock_);
        return s.depth_;
    }
    static void set_palette(telemed_simulator& s, const palette_entry* e, int n)
    {
        std::lock_guard guard(s.lock_);
        s.palette_.assign(e, e + n);
    }
    // Hands out a copy, so the caller works on one unchanging set of options after the lock is
    // gone.
    static telemed_simulator::configuration config(telemed_simulator& s)
    {
        std::lock_guard guard(s.lock_);
        return s.config;
    }
};

namespace {

using access = telemed_sim_access;

// Reference counting and query_interface for an object with one interface besides unknown.
template <class Interface>
class sim_object : public Interface {
public:
    // `iid` is the identifier the object answers to besides unknown. Objects that a typed method
    // hands out directly, such as the mixer or the value list, pass iid_unknown here and answer to
    // nothing else.
    explicit sim_object(const guid& iid) : iid_(iid) {}
    virtual ~sim_object() = default;

    hresult query_interface(const guid& iid, void** out) override
    {
        if (!out)
            return e_pointer;
        if (iid == com::iid_unknown || iid == iid_) {
            *out = static_cast<Interface*>(this);
            this->add_ref();
            return s_ok;
        }
        *out = nullptr;
        return e_nointerface;
    }
    std::uint32_t add_ref() override { return refs_.increment(); }
    std::uint32_t release() override { return com::release_counted(this, refs_); }

private:
    guid iid_;
    com::ref_count refs_;
};

// Creates an object and adds the reference that belongs to the caller. Whoever receives the
// pointer must release it; a method that passes the result on through an out parameter must not
// add another reference.
template <class T, class... Args>
T* make(Args&&... args)
{
    T* t = new T(std::forward<Args>(args)...);
    t->add_ref();
    return t;
}

std::string text(std::int32_t v) { return std::to_string(v); }

// One entry of a probe or source list. It answers to the identifier it was made with and also to
// the named-element one, so a probe can be asked for its name.
class sim_element : public sim_object<named_element> {
public:
    sim_element(const guid& iid, std::u16string name) : sim_object(iid), name_(std::move(name)) {}
    hresult query_interface(const guid& iid, void** out) override
    {
        if (iid == iid_named_element && out) {
            *out = static_cast<named_element*>(this);
            add_ref();
            return s_ok;
        }
        return sim_object::query_interface(iid, out);
    }
    // The string is newly allocated on each call and belongs to the caller.
    hresult name(com::bstr* out) override
    {
        *out = com::sys_alloc_string(std::u16string_view(name_));
        return s_ok;
    }

private:
    std::u16string name_;
};

// A list of `count_` entries that share one name and identifier. Entries are made on request, so
// asking twice for the same index gives two separate objects.
class sim_collection : public sim_object<collection> {
public:
    sim_collection(const guid& element_iid, std::u16string name, int count)
        : sim_object(iid_collection), element_iid_(element_iid), name_(std::move(name)), count_(count) {}
    hresult count(std::int32_t* n) override
    {
        *n = count_;
        return s_ok;
    }
    hresult item(std::int32_t index, unknown** out) override
    {
        *out = nullptr;
        // With a count of 2, indices 0 and 1 are valid; for others `out` stays null and the call
        // fails.
        if (index < 0 || index >= count_)
            return com::e_invalidarg;
        *out = static_cast<named_element*>(make<sim_element>(element_iid_, name_));
        return s_ok;
    }

private:
    guid element_iid_;
    std::u16string name_;
    int count_;
};

// An object that only answers query_interface for the collection interface.
class sim_collection_holder : public sim_object<unknown> {
public:
    sim_collection_holder(const guid& element_iid, std::u16string name, int count)
        : sim_object(com::iid_unknown), element_iid_(element_iid), name_(std::move(name)), count_(count) {}
    hresult query_interface(const guid& iid, void** out) override
    {
        // The new collection already carries the caller's reference from make(), so none is added
        // here. Each query makes another collection, independent of this holder's lifetime.
        if (iid == iid_collection && out) {
            *out = static_cast<collection*>(make<sim_collection>(element_iid_, name_, count_));
            return s_ok;
        }
        return sim_object::query_interface(iid, out);
    }

private:
    guid element_iid_;
    std::u16string name_;
    int count_;
};

class sim_value_list : public sim_object<value_list> {
public:
    sim_value_list(std::vector<int> values, bool records)
        : sim_object(com::iid_unknown), values_(std::move(values)), records_(records) {}
    hresult count(std::int32_t* n) override
    {
        *n = static_cast<std::int32_t>(values_.size());
        return s_ok;
    }
    hresult item(std::int32_t index, com::variant* out) override
    {
        // Initialised before the index check, so that even after a failure the caller holds a
        // variant it can clear.
        com::variant_init(out);
        if (index < 0 || index >= static_cast<std::int32_t>(values_.size()))
            return com::e_invalidarg;
        if (records_) {
            // A frequency record: the frequency in kHz, then its index, then more fields.
            out->vt = com::vt_record;
            // The first eight bytes match what frequency_value carries: entry 2 of the simulated
            // frequencies stores 7000 and then 2. A caller can copy them into set_value(), which
            // reads the frequency back from the first four.
            out->record.pvRecord = com::record_alloc(16);
            const std::int32_t fields[2] = {values_[index], index};
            std::memcpy(out->record.pvRecord, fields, sizeof fields);
        } else {
            out->vt = com::vt_i4;
            out->lVal = values_[index];
        }
        return s_ok;
    }

private:
    std::vector<int> values_;
    bool records_;
};

// Every control kind in one object; it answers query_interface only for its own kind.
class sim_control final : public value_control, public frequency_control, public focus_control,
                          public tgc_control, public palette_control, public scan_lines_control,
                          public processing_control, public resolution_control,
                          public scan_converter_control {
public:
    // The simulator is held by plain reference and is not kept alive by the control, so it must
    // outlive every control made for it.
    sim_control(telemed_simulator& sim, const guid& kind, std::string name)
        : sim_(sim), kind_(kind), name_(std::move(name)) {}
    virtual ~sim_control() = default;

    hresult query_interface(const guid& iid, void** out) override
    {
        if (!out)
            return e_pointer;
        *out = nullptr;
        if (!(iid == kind_) && !(iid == com::iid_unknown))
            return e_nointerface;
        // The object has a separate base part for each control interface, and the caller will
        // treat the untyped pointer as the interface it asked for. The pointer must therefore be
        // converted to the base that fits `kind_`; any other base would send calls to the wrong
        // methods. A query for unknown gets the same base, so both answers are the same pointer.
        if (kind_ == iid_frequency) *out = static_cast<frequency_control*>(this);
        else if (kind_ == iid_focus) *out = static_cast<focus_control*>(this);
        else if (kind_ == iid_tgc) *out = static_cast<tgc_control*>(this);
        else if (kind_ == iid_palette) *out = static_cast<palette_control*>(this);
        else if (kind_ == iid_scan_lines) *out = static_cast<scan_lines_control*>(this);
        else if (kind_ == iid_image_enhancement || kind_ == iid_second_processing) *out = static_cast<processing_control*>(this);
        else if (kind_ == iid_image_resolution) *out = static_cast<resolution_control*>(this);
        else if (kind_ == iid_scan_converter) *out = static_cast<scan_converter_control*>(this);
        else *out = static_cast<value_control*>(this);
        add_ref();
        return s_ok;
    }
    std::uint32_t add_ref() override { return refs_.increment(); }
    std::uint32_t release() override { return com::release_counted(this, refs_); }

    // Shared by the integer settings; the name tells them apart in the log, as in
    // "depth.set_value(120)". Depth is also stored, because line_points() draws its lines down to
    // it.
    hresult set_value(std::int32_t value) override
    {
        access::log(sim_, name_ + ".set_value(" + text(value) + ")");
        if (kind_ == iid_depth)
            access::set_depth(sim_, value);
        return s_ok;
    }
    // The frequency is the first four bytes of the record, copied out because a byte array need
    // not be aligned for an integer. The remaining bytes are ignored.
    hresult set_value(frequency_value value) override
    {
        std::int32_t khz = 0;
        std::memcpy(&khz, value.bytes, sizeof khz);
        access::log(sim_, name_ + ".set_value(" + text(khz) + ")");
        return s_ok;
    }
    hresult supported_values(value_list** out) override
    {
        const telemed_simulator::configuration& c = sim_.config;
        if (kind_ == iid_frequency) {
            std::vector<int> khz;
            // A configured count of 3 offers 5000, 6000 and 7000 kHz; a count of 0 gives an empty
            // list.
            for (int i = 0; i < c.frequencies; ++i)
                khz.push_back(5000 + 1000 * i);
            *out = make<sim_value_list>(khz, true);
        } else {
            *out = make<sim_value_list>(kind_ == iid_depth ? c.depths : c.densities, false);
        }
        return s_ok;
    }
    hresult set_focus_mode(std::int32_t mode) override
    {
        access::log(sim_, name_ + ".set_focus_mode(" + text(mode) + ")");
        return s_ok;
    }
    hresult select_focus_set(std::int32_t mode, std::int32_t) override
    {
        access::log(sim_, name_ + ".select_focus_set(" + text(mode) + ")");
        return s_ok;
    }
    hresult focus_set(std::int32_t, std::int32_t* set) override
    {
        if (set)
            *set = 0;
        return s_ok;
    }
    hresult zone_count(std::int32_t, std::int32_t, std::int32_t* n) override
    {
        *n = sim_.config.focal_zones;
        return s_ok;
    }
    // `flags` must point to at least eight entries whatever `n` says, as eight are read for the
    // log. Mode 0 with n = 2 and the first and third flags set is logged as
    // "focus.set_focal_zones(0,2,10100000)".
    hresult set_focal_zones(std::int32_t mode, std::int32_t, std::int32_t n, const std::int32_t* flags) override
    {
        std::string bits;
        for (int i = 0; i < 8; ++i)
            bits += flags[i] ? '1' : '0';
        access::log(sim_, name_ + ".set_focal_zones(" + text(mode) + "," + text(n) + "," + bits + ")");
        return s_ok;
    }
    hresult set_point(std::int32_t index, std::int32_t value) override
    {
        access::log(sim_, name_ + ".set_point(" + text(index) + "," + text(value) + ")");
        return s_ok;
    }
    hresult point_count(std::int32_t* n) override
    {
        *n = sim_.config.tgc_points;
        return s_ok;
    }
    // `entries` must hold `count` entries. They replace the whole stored palette, while `first`
    // goes into the log alone.
    hresult set_palette(std::int32_t first, std::int32_t count, const palette_entry* entries) override
    {
        access::log(sim_, name_ + ".set_palette(" + text(first) + "," + text(count) + ")");
        access::set_palette(sim_, entries, count);
        return s_ok;
    }
    hresult line_points(std::int32_t line, float* x1, float* y1, float* x2, float* y2, double, double) override
    {
        const float w = sim_.config.probe_width;
        const float x = -w / 2 + w * static_cast<float>(line) / 127.0f;
        *x1 = *x2 = x;
        *y1 = 0.0f;
        *y2 = static_cast<float>(access::depth(sim_));
        return s_ok;
    }
    hresult line_range(std::int32_t* first, std::int32_t* last) override
    {
        *first = 0;
        *last = 127;
        return s_ok;
    }
    hresult set_option(std::int32_t value) override
    {
        access::log(sim_, name_ + ".set_option(" + text(value) + ")");
        return s_ok;
    }
    hresult resolution(std::int32_t* x, std::int32_t* y, std::int32_t) override
    {
        *x = sim_.config.resolution[0];
        *y = sim_.config.resolution[1];
        return s_ok;
    }
    // Defined further down, because it creates a sim_plugin and needs that class complete.
    hresult plugin_object(unknown** out) override;

private:
    telemed_simulator& sim_;
    guid kind_;
    std::string name_;
    com::ref_count refs_;
};

class sim_plugin : public sim_object<scan_converter_plugin> {
public:
    explicit sim_plugin(telemed_simulator& sim) : sim_object(iid_plugin), sim_(sim) {}
    // A null callback is accepted and removes the installed one. The simulator takes its own
    // reference, so the callback outlives this plug-in object if need be.
    hresult set_callback(plugin_callback* callback, std::int32_t mode) override
    {
        access::log(sim_, std::string("plugin.set_callback(") + (callback ? "callback" : "null") + "," + text(mode) + ")");
        access::set_callback(sim_, callback);
        return s_ok;
    }
    hresult current_media_type(std::int32_t which, media_type* out) override;

private:
    telemed_simulator& sim_;
};

hresult sim_control::plugin_object(unknown** out)
{
    if (sim_.config.no_plugin_object) {
        *out = nullptr;
        return e_fail;
    }
    *out = static_cast<scan_converter_plugin*>(make<sim_plugin>(sim_));
    return s_ok;
}

struct format_info {
    guid subtype;
    int bits;
};

format_info info_of(telemed_simulator::image_format f)
{
    using fmt = telemed_simulator::image_format;
    switch (f) {
    case fmt::rgb32: return {subtype_rgb32, 32};
    case fmt::argb32: return {subtype_argb32, 32};
    case fmt::rgb24: return {subtype_rgb24, 24};
    case fmt::rgb565: return {subtype_rgb565, 16};
    case fmt::rgb555: return {subtype_rgb555, 16};
    case fmt::rgb8: return {subtype_rgb8, 8};
    case fmt::a2r10g10b10: return {subtype_a2r10g10b10, 32};
    }
    // Reached for a value outside the enumerators, which is then treated as rgb32.
    return {subtype_rgb32, 32};
}

// Describes the frames emit_frame() will send, from the same rectangle and options: a 512 by 512
// output with extra_width 4 and top_down set reports 516 by -512. The sign changes this header
// alone; make_image() lays out its rows the same way in both cases.
hresult sim_plugin::current_media_type(std::int32_t, media_type* out)
{
    const rect r = access::output(sim_);
    const telemed_simulator::configuration c = access::config(sim_);
    const format_info info = info_of(c.format);
    video_info_header vih;
    vih.bmi.width = r.right - r.left + c.extra_width;
    const std::int32_t height = r.bottom - r.top;
    vih.bmi.height = c.top_down ? -height : height;
    vih.bmi.bit_count = static_cast<std::uint16_t>(info.bits);
    out->major_type = com::guid_from_text("{73646976-0000-0010-8000-00AA00389B71}");
    out->sub_type = info.subtype;
    out->format_type = format_video_info;
    out->unk = nullptr;
    out->format_size = sizeof(video_info_header);
    // Allocated with new[] to match the delete[] in free_media_type(), which the caller uses to
    // free it.
    out->format = new std::uint8_t[sizeof(video_info_header)];
    std::memcpy(out->format, &vih, sizeof(video_info_header));
    return s_ok;
}

class sim_mixer : public sim_object<mixer> {
public:
    explicit sim_mixer(telemed_simulator& sim) : sim_object(com::iid_unknown), sim_(sim) {}
    hresult set_output_window(std::int32_t) override
    {
        access::log(sim_, "mixer.set_output_window");
        return s_ok;
    }
    // `r` must not be null. The log shows the right and bottom edges, but the full rectangle is
    // stored and sets the size of later frames.
    hresult set_output_rect(const rect* r) override
    {
        access::log(sim_, "mixer.set_output_rect(" + text(r->right) + "," + text(r->bottom) + ")");
        access::set_output(sim_, *r);
        return s_ok;
    }
    hresult set_output_flags(std::int32_t flags) override
    {
        access::log(sim_, "mixer.set_output_flags(" + text(flags) + ")");
        return s_ok;
    }

private:
    telemed_simulator& sim_;
};

class sim_scan_mode : public sim_object<scan_mode> {
public:
    explicit sim_scan_mode(telemed_simulator& sim) : sim_object(com::iid_unknown), sim_(sim) {}
    hresult get_mixer(std::int32_t, std::int32_t, mixer** out) override
    {
        *out = sim_.config.no_mixer ? nullptr : make<sim_mixer>(sim_);
        return *out ? s_ok : e_fail;
    }

private:
    telemed_simulator& sim_;
};

// Gives the prefix for a control's log lines. An identifier outside the table still gets a working
// control, logged as "unknown_control".
std::string control_name(const guid& iid)
{
    static const std::pair<guid, const char*> names[] = {
        {iid_gain, "gain"}, {iid_power, "power"}, {iid_dynamic_range, "range"},
        {iid_frame_average, "average"}, {iid_rejection, "reject"}, {iid_line_density, "density"},
        {iid_frequency, "frequency"}, {iid_focus, "focus"}, {iid_tgc, "tgc"}, {iid_palette, "palette"},
        {iid_depth, "depth"}, {iid_scan_lines, "scan_lines"}, {iid_image_enhancement, "enhancement"},
        {iid_second_processing, "processing"}, {iid_image_resolution, "resolution"},
        {iid_scan_converter, "scan_converter"}};
    for (const auto& [id, name] : names)
        if (id == iid)
            return name;
    return "unknown_control";
}

class sim_data_view : public sim_object<data_view> {
public:
    explicit sim_data_view(telemed_simulator& sim) : sim_object(com::iid_unknown), sim_(sim) {}
    hresult set_scan_mode(std::int32_t mode) override
    {
        access::log(sim_, "data_view.set_scan_mode(" + text(mode) + ")");
        return s_ok;
    }
    // State 3 starts scanning and any other value stops it. Stopping also waits for the image
    // thread to end, so a frame under way on it is finished when this returns.
    hresult set_scan_state(std::int32_t state) override
    {
        access::log(sim_, "data_view.set_scan_state(" + text(state) + ")");
        access::set_scanning(sim_, state == 3);
        return s_ok;
    }
    hresult get_scan_mode(std::int32_t, scan_mode** out) override
    {
        *out = sim_.config.no_scan_mode ? nullptr : make<sim_scan_mode>(sim_);
        return *out ? s_ok : e_fail;
    }
    // Identifiers listed in missing_controls are refused, which lets a client meet a device that
    // lacks them. The cast goes through value_control because sim_control inherits unknown along
    // several paths, and a direct conversion would be ambiguous. For the interface it wants, the
    // caller must therefore use query_interface().
    hresult create_control(const guid& iid, std::int32_t, std::int32_t, unknown** out) override
    {
        *out = nullptr;
        const auto& missing = sim_.config.missing_controls;
        if (std::find(missing.begin(), missing.end(), iid) != missing.end())
            return e_nointerface;
        *out = static_cast<value_control*>(make<sim_control>(sim_, iid, control_name(iid)));
        return s_ok;
    }

private:
    telemed_simulator& sim_;
};

class sim_sdk : public sim_object<sdk> {
public:
    explicit sim_sdk(telemed_simulator& sim) : sim_object(iid_sdk), sim_(sim) {}
    // A probe count of 0 still succeeds and gives an empty list, unlike no_probes_object, where
    // the call itself fails.
    hresult probes_object(unknown** out) override
    {
        if (sim_.config.no_probes_object) {
            *out = nullptr;
            return e_fail;
        }
        *out = make<sim_collection_holder>(iid_probe, u"Simulated probe", sim_.config.probe_count);
        return s_ok;
    }
    hresult sources_object(unknown** out) override
    {
        *out = make<sim_collection_holder>(iid_named_element, sim_.config.source_name, 1);
        return s_ok;
    }
    // A null probe is refused; which probe is passed makes no difference to the view.
    hresult create_data_view(unknown* probe, data_view** out) override
    {
        access::log(sim_, "sdk.create_data_view");
        *out = (!probe || sim_.config.no_data_view) ? nullptr : make<sim_data_view>(sim_);
        return *out ? s_ok : e_fail;
    }

private:
    telemed_simulator& sim_;
};

} // namespace

telemed_simulator& telemed_simulator::instance()
{
    static telemed_simulator sim;
    return sim;
}

telemed_simulator::~telemed_simulator()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    stop_thread();
}

void telemed_simulator::register_class()
{
    // `installed` is read at each creation, so it can change after registration. make() leaves one
    // reference and a successful query adds another; the release then drops the first, so the
    // caller holds exactly one, and after a failed query none remains. The simulator must outlive
    // the registration, as the function keeps a pointer to it.
    com::register_class(clsid_sdk, u"Usgfw2.Usgfw2", [this](const guid& iid, void** out) -> hresult {
        if (!config.installed)
            return com::regdb_e_classnotreg;
        sim_sdk* object = make<sim_sdk>(*this);
        const hresult hr = object->query_interface(iid, out);
        object->release();
        return hr;
    });
}

void telemed_simulator::unregister_class()
{
    com::unregister_class(clsid_sdk);
}

void telemed_simulator::reset()
{
    // Comes before the lock: the image thread needs `lock_` to finish, so joining it with the lock
    // held would hang.
    stop_thread();
    std::lock_guard guard(lock_);
    config = configuration();
    calls_.clear();
    scanning_ = false;
    com::release_and_clear(callback_);
    output_ = {0, 0, 512, 512};
    depth_ = 0;
    palette_.clear();
    frames_emitted_ = 0;
}

void telemed_simulator::log(std::string call)
{
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
}

std::vector<std::string> telemed_simulator::calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

void telemed_simulator::clear_calls()
{
    std::lock_guard guard(lock_);
    calls_.clear();
}

bool telemed_simulator::scanning() const
{
    std::lock_guard guard(lock_);
    return scanning_;
}

bool telemed_simulator::callback_installed() const
{
    std::lock_guard guard(lock_);
    return callback_ != nullptr;
}

std::vector<palette_entry> telemed_simulator::palette() const
{
    std::lock_guard guard(lock_);
    return palette_;
}

int telemed_simulator::frames_emitted() const
{
    std::lock_guard guard(lock_);
    return frames_emitted_;
}

void telemed_simulator::set_callback(plugin_callback* cb)
{
    std::lock_guard guard(lock_);
    // The new reference is taken before the old one is released, so installing the same callback
    // again cannot drop its last reference in between.
    if (cb)
        cb->add_ref();
    com::release_and_clear(callback_);
    callback_ = cb;
}

void telemed_simulator::set_scanning(bool on)
{
    {
        std::lock_guard guard(lock_);
        scanning_ = on;
        // A second start while the thread exists leaves it running instead of adding another.
        // Without `threaded`, frames come from direct calls of emit_frame().
        if (on && config.threaded && !thread_.joinable()) {
            thread_stop_ = false;
            thread_ = std::thread([this] { image_loop(); });
        }
    }
    // Outside the block above, because stop_thread() takes `lock_` itself.
    if (!on)
        stop_thread();
}

void telemed_simulator::stop_thread()
{
    // The handle is moved out under the lock and joined without it, so image_loop() can take the
    // lock, see the flag and end. A second call finds nothing to join. The image thread must not
    // come here itself, for instance from within the callback, since a thread cannot join itself.
    std::thread finished;
    {
        std::lock_guard guard(lock_);
        thread_stop_ = true;
        finished = std::move(thread_);
    }
    wake_.notify_all();
    if (finished.joinable())
        finished.join();
}

void telemed_simulator::image_loop()
{
    std::unique_lock guard(lock_);
    while (!thread_stop_) {
        const auto interval = std::chrono::milliseconds(config.frame_interval_ms);
        // Sleeps one interval but wakes at once when told to stop; the first frame thus comes one
        // interval after the start. The interval is read again on each pass.
        wake_.wait_for(guard, interval, [this] { return thread_stop_; });
        if (thread_stop_)
            break;
        // emit_frame() takes `lock_` itself, and the callback may call back into the simulator, so
        // the lock is let go meanwhile.
        guard.unlock();
        emit_frame();
        guard.lock();
    }
}

bool telemed_simulator::emit_frame()
{
    plugin_callback* cb = nullptr;
    rect out;
    configuration c;
    {
        // Copies what the frame needs under the lock and holds an extra reference to the callback,
        // so it stays alive if another thread replaces it during delivery. A frame can thus still
        // reach a callback that has just been removed. The count goes up before delivery; without
        // scanning or a callback nothing is counted.
        std::lock_guard guard(lock_);
        if (!scanning_ || !callback_)
            return false;
        cb = callback_;
        cb->add_ref();
        out = output_;
        c = config;
        ++frames_emitted_;
    }
    const std::vector<std::uint8_t> image = make_image(c, out.right - out.left + c.extra_width, out.bottom - out.top);
    cb->buffer_cb(0.0, 0, image.data(), static_cast<std::int32_t>(image.size()));
    cb->release();
    return true;
}

std::vector<std::uint8_t> telemed_simulator::make_image(const configuration& config, int width, int height)
{
    const image_format format = config.format;
    const int bits = info_of(format).bits;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 120 bits, which round
    // up to 128, so a row has 16 bytes.
    const int row = ((width * bits + 31) & ~31) / 8;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(row) * std::max(height, 0));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.data() + static_cast<std::size_t>(y) * row;
        for (int x = 0; x < width; ++x) {
            std::uint8_t r = config.colour[0], g = config.colour[1], b = config.colour[2];
            // The gradient replaces the configured colour with a grey that wraps at 256: x = 10, y
            // = 3 gives 16.
            if (config.gradient)
                r = g = b = static_cast<std::uint8_t>((x + 2 * y) & 0xFF);
            switch (format) {
            case image_format::rgb32:
            case image_format::argb32:
            case image_format::a2r10g10b10:
                p[4 * x] = b; p[4 * x + 1] = g; p[4 * x + 2] = r; p[4 * x + 3] = 0xFF;
                break;
            case image_format::rgb24:
                p[3 * x] = b; p[3 * x + 1] = g; p[3 * x + 2] = r;
                break;
            case image_format::rgb565: {
                // Keeps the top 5, 6 and 5 bits of red, green and blue: 255, 128 and 8 pack to
                // 0xFC01.
                const std::uint16_t w = static_cast<std::uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
                std::memcpy(p + 2 * x, &w, 2);
                break;
            }
            case image_format::rgb555: {
                // Keeps the top 5 bits of each colour and leaves the highest bit clear: 255, 128
                // and 8 pack to 0x7E01.
                const std::uint16_t w = static_cast<std::uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
                std::memcpy(p + 2 * x, &w, 2);
                break;
            }
            case image_format::rgb8:
                // The sum is formed as an int, so it cannot overflow a byte: 200, 100 and 30 give
                // 110.
                p[x] = static_cast<std::uint8_t>((r + g + b) / 3);
                break;
            }
        }
    }
    return image;
}
