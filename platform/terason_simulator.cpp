/*
 * Answers the automation calls of a Terason scanner inside the process, with all state kept in one
 * terason_simulator. register_classes installs a factory for each class identifier, and the
 * objects they create work on that simulator by reference. A client attaches through the
 * automation object, opens and starts a stream there under a name, opens the same name on a
 * receiver, and then takes, reads and releases one frame at a time. Frames come from the queues
 * filled by push_image_frame and push_rf_frame, and their data reaches the client as 32-bit
 * handles from publish_address.
 */
#include "platform/terason_simulator.h"

#include <filesystem>
#include <fstream>

#include "platform/com_registry.h"
#include "platform/dispatch_server.h"
#include "platform/shared_addresses.h"
#include "platform/terason_server.h"

using namespace com;
using namespace terason;

namespace {

// Joins the arguments with commas and no spaces: "dispid_31" with "1" and "2" becomes
// dispid_31(1,2). An empty list gives the bare name without parentheses. Text is neither quoted
// nor escaped.
std::string call_text(const char* name, std::initializer_list<std::string> args)
{
    std::string out = name;
    if (args.size() == 0)
        return out;
    out += '(';
    bool first = true;
    for (const std::string& a : args) {
        if (!first)
            out += ',';
        out += a;
        first = false;
    }
    return out + ')';
}

} // namespace

// The automation server that controls the scanner application.
class terason_automation_object : public dispatch_server {
public:
    explicit terason_automation_object(terason_simulator& sim) : sim_(sim) {}

protected:
    // Handles the methods that work in any attachment state and passes the rest to attached_call.
    // A refusal by the configuration travels in the result `r`, while the call itself still
    // returns s_ok.
    hresult call(dispid member, const call_arguments& a, variant* r) override
    {
        // Tested first, so that a lost server logs nothing and changes no state, even for attach
        // and detach.
        if (sim_.server_gone)
            return rpc_e_disconnected;
        terason_simulator::configuration& c = sim_.config;
        switch (member) {
        case id_attach:
            sim_.log("attach");
            // Attaching while `attachable` is false also ends an earlier attachment.
            sim_.attached_ = c.attachable;
            set_bool(r, sim_.attached_);
            return s_ok;
        case id_detach:
            sim_.log("detach");
            // The streams keep their name and started flag, so a receiver that is already open can
            // go on taking frames after a detach.
            sim_.attached_ = false;
            set_bool(r, true);
            return s_ok;
        case id_is_attached:
            set_bool(r, sim_.attached_);
            return s_ok;
        case id_server_version:
            set_text(r, c.version);
            return s_ok;
        default:
            break;
        }
        // The scanner answers nothing else until the server is attached to it.
        if (!sim_.attached_)
            return e_unexpected;
        return attached_call(member, a, r);
    }

private:
    // Reached only while attached, so an unknown identifier gives disp_e_membernotfound here but
    // e_unexpected before the attach.
    hresult attached_call(dispid member, const call_arguments& a, variant* r)
    {
        // A reference, not a copy: set_imaging_mode and set_rf_sampling_index write into the
        // configuration, and the matching queries then return the new value until reset.
        terason_simulator::configuration& c = sim_.config;
        switch (member) {
        case id_load_preset:
            sim_.log(call_text("load_preset", {narrow_text(a.text(0))}));
            // Any name is accepted without looking for a preset file; id_current_preset hands the
            // same text back.
            sim_.current_preset_ = a.text(0);
            set_bool(r, true);
            return s_ok;
        case id_start_live_imaging:
            sim_.log("start_live_imaging");
            // Reports the configured outcome and changes no state; the streams start independently
            // of it.
            set_bool(r, c.live_imaging_starts);
            return s_ok;
        case id_dispid_23:
            sim_.log(call_text("dispid_23", {narrow_text(a.text(0))}));
            set_bool(r, true);
            return s_ok;
        case id_dispid_24:
        case id_dispid_28:
        case id_dispid_142:
            // The three methods take one 16-bit argument and differ here only in the name that is
            // logged.
            sim_.log(call_text(member == id_dispid_24 ? "dispid_24" : member == id_dispid_28 ? "dispid_28" : "dispid_142",
                               {std::to_string(a.i2(0))}));
            set_bool(r, true);
            return s_ok;
        case id_dispid_31:
            sim_.log(call_text("dispid_31", {std::to_string(a.i4(0)), std::to_string(a.i4(1))}));
            set_i2(r, 0);
            return s_ok;
        case id_open_image_stream:
            sim_.log(call_text("open_image_stream", {narrow_text(a.text(0)), std::to_string(a.i2(1)),
                                                     std::to_string(a.i4(2)), narrow_text(a.text(3)),
                                                     std::to_string(a.i2(4))}));
            // Receivers compare their own name with this one. A refused open leaves an earlier
            // name in place, and the started flag is not touched either way.
            if (c.image_stream_opens)
                sim_.image_stream_.name = a.text(0);
            set_bool(r, c.image_stream_opens);
            return s_ok;
        case id_close_image_stream:
            return close_stream("image_stream", sim_.image_stream_, r);
        case id_start_image_stream:
            return start_stream("image_stream", sim_.image_stream_, r);
        case id_stop_image_stream:
            return stop_stream("image_stream", sim_.image_stream_, r);
        case id_image_stream_state:
            set_i2(r, stream_state_code(sim_.image_stream_));
            return s_ok;
        case id_dispid_38:
            sim_.log(call_text("dispid_38", {std::to_string(a.i2(0)), std::to_string(a.i2(1)), std::to_string(a.i2(2))}));
            set_bool(r, true);
            return s_ok;
        case id_dispid_49:
            set_i4(r, c.stream_setting);
            return s_ok;
        case id_current_preset:
            set_text(r, sim_.current_preset_);
            return s_ok;
        case id_set_imaging_mode:
            sim_.log(call_text("set_imaging_mode", {std::to_string(a.i2(0))}));
            c.imaging_mode = a.i2(0);
            set_bool(r, true);
            return s_ok;
        case id_imaging_mode:
            set_i2(r, c.imaging_mode);
            return s_ok;
        case id_probe_index:
            set_i2(r, c.probe_index);
            return s_ok;
        case id_probe_name:
            // The second argument is an output that the caller may omit: it is zeroed when
            // present, and its absence does not fail the call.
            if (std::int16_t* ignored = a.i2_ref(1))
                *ignored = 0;
            // Only the configured index has a probe: with probe_index 2, asking for 2 returns the
            // probe's name and asking for 0 returns "No Trans".
            set_text(r, a.i2(0) == c.probe_index ? c.probe : std::u16string(u"No Trans"));
            return s_ok;
        case id_scan_line_count:
            set_i2(r, c.scan_line_count);
            return s_ok;
        case id_scan_point_position:
            return scan_point_position(a, r);
        case id_set_rf_sampling_index:
            sim_.log(call_text("set_rf_sampling_index", {std::to_string(a.i2(0))}));
            c.rf_sampling_index = a.i2(0);
            set_bool(r, true);
            return s_ok;
        case id_rf_sampling_index:
            set_i2(r, c.rf_sampling_index);
            return s_ok;
        case id_open_rf_stream:
            sim_.log(call_text("open_rf_stream", {narrow_text(a.text(0)), std::to_string(a.i2(1)),
                                                  narrow_text(a.text(2)), std::to_string(a.i2(3))}));
            if (c.rf_stream_opens)
                sim_.rf_stream_.name = a.text(0);
            set_bool(r, c.rf_stream_opens);
            return s_ok;
        case id_close_rf_stream:
            return close_stream("rf_stream", sim_.rf_stream_, r);
        case id_start_rf_stream:
            return start_stream("rf_stream", sim_.rf_stream_, r);
        case id_stop_rf_stream:
            return stop_stream("rf_stream", sim_.rf_stream_, r);
        case id_rf_stream_state:
            set_i2(r, stream_state_code(sim_.rf_stream_));
            return s_ok;
        case id_dispid_179:
            set_bool(r, c.state_179);
            return s_ok;
        default:
            return disp_e_membernotfound;
        }
    }

    using stream_state = terason_simulator::stream_state;

    // The image and the RF stream answer close, start, stop and state alike.
    hresult close_stream(const std::string& stream, stream_state& s, variant* r)
    {
        sim_.log("close_" + stream);
        // Without a name, start_stream refuses and a receiver's open_stream answers false. A
        // receiver opened earlier keeps its open flag, so it delivers again once the stream has
        // been reopened and started.
        s.name.clear();
        s.started = false;
        set_bool(r, true);
        return s_ok;
    }

    // A stream starts only once it has been opened under a name.
    hresult start_stream(const std::string& stream, stream_state& s, variant* r)
    {
        sim_.log("start_" + stream);
        s.started = !s.name.empty();
        set_bool(r, s.started);
        return s_ok;
    }

    // Keeps the name, so the stream can start again without being reopened. Frames still queued
    // stay there for the restart.
    hresult stop_stream(const std::string& stream, stream_state& s, variant* r)
    {
        sim_.log("stop_" + stream);
        s.started = false;
        set_bool(r, true);
        return s_ok;
    }

    static std::int16_t stream_state_code(const stream_state& s) { return s.started ? 2 : 0; }

    // Arguments 0 and 1 are scaled by line_pitch and depth into the outputs 2 and 3: with a pitch
    // of 0.5 and a depth of 80, the inputs 10 and 0.25 give x = 5 and y = 20. Both outputs are
    // checked before either is written.
    hresult scan_point_position(const call_arguments& a, variant* r)
    {
        double* x = a.r8_ref(2);
        double* y = a.r8_ref(3);
        if (!x || !y)
            return disp_e_typemismatch;
        *x = a.r8(0) * sim_.config.line_pitch;
        *y = a.r8(1) * sim_.config.depth;
        set_bool(r, true);
        return s_ok;
    }

    terason_simulator& sim_;
};

// What both frame receivers share: a receiver opens the stream by the name the scanner
// opened it under, and holds at most one frame at a time until it is released.
class terason_stream_receiver : public dispatch_server {
protected:
    // `stream` is kept by reference to the simulator's own member, so a start, stop, close or
    // reset made elsewhere takes effect at this receiver's next call.
    terason_stream_receiver(terason_simulator& sim, std::string name, const terason_simulator::stream_state& stream)
        : sim_(sim), name_(std::move(name)), stream_(stream)
    {
    }

    hresult call(dispid member, const call_arguments& a, variant* r) override
    {
        // This refuses release_frame too, so a held frame stays held until the server is back or
        // the receiver is destroyed.
        if (sim_.server_gone)
            return rpc_e_disconnected;
        switch (member) {
        case id_open_stream:
            sim_.log(name_ + ".open_stream(" + narrow_text(a.text(0)) + ")");
            // The test for an empty name keeps an empty argument from matching a closed stream. A
            // failed open also closes a receiver that was open before.
            open_ = !stream_.name.empty() && a.text(0) == stream_.name;
            set_bool(r, open_);
            return s_ok;
        case id_close_stream:
            sim_.log(name_ + ".close_stream");
            // A held frame is not released by this; it stays readable until release_frame.
            open_ = false;
            set_bool(r, true);
            return s_ok;
        case id_wait_frame:
            // Returns at once instead of waiting: 0 when a frame was taken, 258 when none could
            // be.
            set_i4(r, take_frame() ? 0 : 258);
            return s_ok;
        case id_release_frame:
            release_held();
            set_bool(r, true);
            return s_ok;
        default:
            return frame_call(member, a, r);
        }
    }

    // The calls that read the held frame.
    virtual hresult frame_call(dispid member, const call_arguments& a, variant* r) = 0;
    virtual bool take_frame() = 0;
    // Must do nothing when no frame is held, because release_frame and the destructors call it
    // without checking.
    virtual void release_held() = 0;

    // A frame may be taken from `queue` when none is held and the stream is open and started.
    template <class Frame>
    bool take_from(std::deque<Frame>& queue, Frame& frame)
    {
        // A second wait without a release fails here and leaves the queue as it is, so no frame is
        // lost.
        if (held_ || !open_ || !stream_.started || queue.empty())
            return false;
        frame = std::move(queue.front());
        queue.pop_front();
        held_ = true;
        // Counts held frames over all receivers. It must change together with held_, and reset
        // leaves it alone because receivers may still hold frames then.
        ++sim_.frames_held_;
        return true;
    }

    // Whether a held frame was let go of.
    bool let_go()
    {
        // Stops a repeated release from lowering the count twice or withdrawing an address again.
        if (!held_)
            return false;
        held_ = false;
        --sim_.frames_held_;
        return true;
    }

    // Not owned: the simulator must outlive the receiver, whose destruction can still change
    // frames_held_.
    terason_simulator& sim_;
    bool held_ = false;

private:
    std::string name_;
    const terason_simulator::stream_state& stream_;
    bool open_ = false;
};

// Frame receiver of the image stream "TTSample" (both receiver classes behave alike).
class terason_image_receiver_object : public terason_stream_receiver {
public:
    // `name` is just the prefix of the log entries. Both receiver classes draw on the same queue,
    // so each frame goes to one receiver only.
    terason_image_receiver_object(terason_simulator& sim, const char* name)
        : terason_stream_receiver(sim, name, sim.image_stream_)
    {
    }
    // Called here and not in the base destructor, where the override could no longer be reached.
    // It withdraws the address if the client drops the object while holding a frame.
    ~terason_image_receiver_object() override { release_held(); }

protected:
    hresult frame_call(dispid member, const call_arguments&, variant* r) override
    {
        switch (member) {
        case id_dispid_5:
            set_i4(r, 0);
            return s_ok;
        case id_frame_address:
            // A configured address failure leaves the frame held: its size and spacing can still
            // be read, and it still has to be released.
            set_i4(r, held_ && !sim_.config.frame_address_fails ? address_ : 0);
            return s_ok;
        // frame_ keeps the old values after a release, so testing held_ is what makes these
        // queries answer zero between frames.
        case id_image_width: set_i2(r, held_ ? frame_.width : 0); return s_ok;
        case id_image_height: set_i2(r, held_ ? frame_.height : 0); return s_ok;
        case id_spacing_x: set_r8(r, held_ ? frame_.spacing_x : 0.0); return s_ok;
        case id_spacing_y: set_r8(r, held_ ? frame_.spacing_y : 0.0); return s_ok;
        case id_origin_x: set_r8(r, held_ ? frame_.origin_x : 0.0); return s_ok;
        case id_origin_y: set_r8(r, held_ ? frame_.origin_y : 0.0); return s_ok;
        default:
            return disp_e_membernotfound;
        }
    }

    bool take_frame() override
    {
        if (!take_from(sim_.images_, frame_))
            return false;
        // Published after the move into frame_, whose pixel buffer must then stay in place until
        // release_held withdraws the address.
        address_ = publish_address(frame_.pixels.data(), frame_.pixels.size());
        return true;
    }

    void release_held() override
    {
        if (!let_go())
            return;
        withdraw_address(address_);
        address_ = 0;
    }

private:
    terason_simulator::image_frame frame_;
    std::int32_t address_ = 0;
};

// Frame receiver of the RF stream "TTRFSample".
class terason_rf_receiver_object : public terason_stream_receiver {
public:
    explicit terason_rf_receiver_object(terason_simulator& sim)
        : terason_stream_receiver(sim, "rf_receiver", sim.rf_stream_)
    {
    }
    ~terason_rf_receiver_object() override { release_held(); }

protected:
    hresult frame_call(dispid member, const call_arguments& a, variant* r) override
    {
        switch (member) {
        case id_vector_count:
            set_i2(r, held_ ? frame_.vectors_sent : 0);
            // The count comes from the frame's own vectors_sent, not from the number of stored
            // lines; vector_address checks against the latter.
            return s_ok;
        case id_zone_count:
            set_i2(r, held_ ? static_cast<std::int16_t>(frame_.zones.size()) : 0);
            return s_ok;
        case id_zone_parameters:
            return zone_parameters(a, r);
        case id_vector_address:
            return vector_address(a, r);
        default:
            return disp_e_membernotfound;
        }
    }

    // Publishes nothing yet: vector_address publishes each line when it is asked for.
    bool take_frame() override { return take_from(sim_.rf_frames_, frame_); }

    void release_held() override
    {
        if (!let_go())
            return;
        // Covers every handle given out for this frame, including several for the same line.
        for (std::int32_t h : handles_)
            withdraw_address(h);
        handles_.clear();
    }

private:
    hresult zone_parameters(const call_arguments& a, variant* r)
    {
        std::int16_t* first = a.i2_ref(1);
        std::int16_t* samples = a.i2_ref(2);
        double* spacing = a.r8_ref(3);
        double* fourth = a.r8_ref(4);
        double* focal = a.r8_ref(5);
        if (!first || !samples || !spacing || !fourth || !focal)
            return disp_e_typemismatch;
        const int zone = a.i2(0);
        // An unknown zone or a missing frame is answered with false and s_ok, and the five outputs
        // keep their old contents.
        if (!held_ || zone < 0 || zone >= static_cast<int>(frame_.zones.size())) {
            set_bool(r, false);
            return s_ok;
        }
        const terason_simulator::rf_zone& z = frame_.zones[zone];
        *first = static_cast<std::int16_t>(zone);
        *samples = z.samples;
        *spacing = z.sample_spacing;
        *fourth = 0.0;
        *focal = z.focal_depth;
        set_bool(r, true);
        return s_ok;
    }

    // Lines are numbered line = first * zones + second, zone after zone.
    hresult vector_address(const call_arguments& a, variant* r)
    {
        std::int16_t* count = a.i2_ref(2);
        if (!count)
            return disp_e_typemismatch;
        const long zones = static_cast<long>(frame_.zones.size());
        const long line = static_cast<long>(a.i2(0)) * zones + a.i2(1);
        // held_ is needed besides the range check, since frame_.lines still contains the last
        // frame after a release.
        if (!held_ || sim_.config.vector_address_fails || line < 0 || line >= static_cast<long>(frame_.lines.size())) {
            *count = 0;
            set_i4(r, 0);
            return s_ok;
        }
        const std::vector<std::int16_t>& samples = frame_.lines[line];
        *count = static_cast<std::int16_t>(samples.size());
        // The size is in bytes, whereas *count is in samples. Each call publishes anew, even for a
        // line already asked for.
        const std::int32_t handle = publish_address(samples.data(), samples.size() * sizeof(std::int16_t));
        handles_.push_back(handle);
        set_i4(r, handle);
        return s_ok;
    }

    terason_simulator::rf_frame frame_;
    std::vector<std::int32_t> handles_;
};

namespace {

template <class Object, class... Args>
hresult make_object(bool installed, const guid& iid, void** out, Args&&... args)
{
    if (!installed)
        return regdb_e_classnotreg;
    auto* object = new Object(std::forward<Args>(args)...);
    // This reference keeps the object alive during query_interface. After the release the caller's
    // reference is the one left, or, if the interface was refused, the object is destroyed.
    object->add_ref();
    const hresult hr = object->query_interface(iid, out);
    object->release();
    return hr;
}

} // namespace

terason_simulator& terason_simulator::instance()
{
    static terason_simulator sim;
    return sim;
}

// The factories read the installed flags at each creation, so a test can change the configuration
// after registering. They capture `this`, so they must not be called after the simulator is gone.
void terason_simulator::register_classes()
{
    register_class(clsid_automate, u"TTAutomate.TTAutomate", [this](const guid& iid, void** out) {
        return make_object<terason_automation_object>(config.server_installed, iid, out, *this);
    });
    register_class(clsid_frame_receiver, u"TTFrameReceiver.TTFrameReceiver", [this](const guid& iid, void** out) {
        return make_object<terason_image_receiver_object>(config.frame_receiver_installed, iid, out, *this, "receiver");
    });
    register_class(clsid_frame_receiver2, u"TTFrameReceiver2.TTFrameReceiver2", [this](const guid& iid, void** out) {
        return make_object<terason_image_receiver_object>(config.frame_receiver2_installed, iid, out, *this, "receiver2");
    });
    register_class(clsid_rf_receiver, u"TTRFReceiver.TTRFReceiver", [this](const guid& iid, void** out) {
        return make_object<terason_rf_receiver_object>(config.rf_receiver_installed, iid, out, *this);
    });
}

void terason_simulator::unregister_classes()
{
    unregister_class(clsid_automate);
    unregister_class(clsid_frame_receiver);
    unregister_class(clsid_frame_receiver2);
    unregister_class(clsid_rf_receiver);
}

// Registrations and existing objects are left alone: a receiver keeps its held frame, which was
// moved out of the queue, and its open flag.
void terason_simulator::reset()
{
    config = configuration();
    server_gone = false;
    attached_ = false;
    current_preset_.clear();
    image_stream_ = stream_state();
    rf_stream_ = stream_state();
    images_.clear();
    rf_frames_.clear();
    calls_.clear();
}

void terason_simulator::push_image_frame(image_frame frame)
{
    // Accepted in any stream state; a frame pushed early waits in order until a receiver may take
    // it.
    images_.push_back(std::move(frame));
}

void terason_simulator::push_rf_frame(rf_frame frame)
{
    rf_frames_.push_back(std::move(frame));
}

// Writes one file per name, such as AdvSet/Cardiac.uas under `root` for "Cardiac". Files of the
// same name are overwritten and others stay; a failure ends the loop and leaves the files written
// so far.
bool terason_simulator::write_preset_folder(const std::string& root, const std::vector<std::string>& names)
{
    const std::filesystem::path folder = std::filesystem::path(root) / "AdvSet";
    std::error_code error;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is not an error.
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    for (const std::string& name : names) {
        std::ofstream file(folder / (name + ".uas"));
        file << "[Preset]\nName=" << name << "\n";
        // Also catches a file that could not be opened, because writing to it leaves the stream in
        // a failed state.
        if (!file)
            return false;
    }
    return true;
}
