/*
 * Plays the tracking library inside the process: load() hands out the object itself as the API,
 * and the TT_ functions answer from bodies and cameras read from a profile file. Each TT_ function
 * goes through enter() first, which counts the call, throws if the function is configured as
 * absent and notes a call out of order. Such a note does not stop the call, so the caller still
 * gets an answer. The working order is TT_Initialize, TT_LoadProfile, then TT_Update before each
 * round of locations, because TT_Update fills the frame they are read from.
 */
#include "platform/simulated_motive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Start-up codes after which the library is not started.
bool refused(int code)
{
    return code == 3 || code == 10 || code == 11 || code == 15;
}

// A pose (centimetres, degrees) as Motive reports it: metres with the x axis mirrored, and
// the quaternion of the turns about z, y and x.
void motive_location(const simulated_pose& pose, float* out)
{
    // Degrees to half radians, since a quaternion takes half angles. Mirroring x reverses the
    // turns about y and z but not the one about x, so azimuth and elevation change sign and roll
    // keeps its own. An azimuth of 90 alone gives qz = -0.7071 and qw = 0.7071.
    const double half = M_PI / 360.0;
    const double yaw = -pose.azimuth * half, pitch = -pose.elevation * half, roll = pose.roll * half;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    out[0] = static_cast<float>(-pose.x / 100.0);
    out[1] = static_cast<float>(pose.y / 100.0);
    out[2] = static_cast<float>(pose.z / 100.0);
    out[3] = static_cast<float>(sr * cp * cy - cr * sp * sy);
    out[4] = static_cast<float>(cr * sp * cy + sr * cp * sy);
    out[5] = static_cast<float>(cr * cp * sy - sr * sp * cy);
    out[6] = static_cast<float>(cr * cp * cy + sr * sp * sy);
}

}  // namespace

simulated_motive::simulated_motive(simulated_motive_config config, simulated_tracker_path path,
                                   std::function<std::uint64_t()> clock)
    : config_(std::move(config)), path_(std::move(path)), clock_(std::move(clock))
{
}

bool simulated_motive::found(const std::string& name)
{
    return config_.missing_libraries.count(name) == 0;
}

motive_api* simulated_motive::load()
{
    // The pointer is this object, so the caller must not delete it and may use it only while the
    // simulator lives.
    return config_.load_fails || !found(motive_api_library_name) ? nullptr : this;
}

int simulated_motive::calls(const std::string& function) const
{
    for (const auto& [name, count] : calls_)
        if (name == function)
            return count;
    return 0;
}

void simulated_motive::fault(const std::string& text)
{
    order_faults_.push_back(text);
}

// The count goes up before the throw, so a call to an absent function still shows in calls().
// After shutdown the fault is "after TT_Shutdown" even for TT_Initialize, as nothing clears
// shut_down_.
void simulated_motive::enter(const char* function)
{
    auto counted = std::find_if(calls_.begin(), calls_.end(), [function](const auto& c) { return c.first == function; });
    if (counted == calls_.end())
        calls_.emplace_back(function, 1);
    else
        ++counted->second;
    if (config_.missing_functions.count(function))
        throw motive_binding_error(motive_binding_error::function_missing, motive_api_library_name, function);
    if (shut_down_)
        fault(std::string(function) + " after TT_Shutdown");
    else if (!initialised_ && std::strcmp(function, "TT_Initialize") != 0)
        fault(std::string(function) + " before TT_Initialize");
}

// The result depends on the index alone; a missing profile is noted but does not refuse the body.
// One call can therefore leave two faults, and callers must test the result before indexing
// bodies_.
bool simulated_motive::body_ok(int body, const char* function)
{
    if (!profile_loaded_)
        fault(std::string(function) + " before a profile");
    const bool exists = body >= 0 && body < static_cast<int>(bodies_.size());
    if (!exists)
        fault(std::string(function) + " of body " + std::to_string(body) + ", which does not exist");
    return exists;
}

bool simulated_motive::camera_ok(int camera, const char* function)
{
    const bool exists = camera >= 0 && camera < static_cast<int>(cameras_.size());
    if (!exists)
        fault(std::string(function) + " of camera " + std::to_string(camera) + ", which does not exist");
    return exists;
}

int simulated_motive::TT_Initialize()
{
    enter("TT_Initialize");
    if (initialised_)
        fault("TT_Initialize after it was accepted");
    // Only the refused codes keep the library closed: 3 leaves later calls faulted as too early,
    // while a nonzero code outside that list, such as 1, still counts as started.
    initialised_ = !refused(config_.init_code);
    return config_.init_code;
}

int simulated_motive::TT_BuildNumber()
{
    enter("TT_BuildNumber");
    return config_.build_number;
}

bool simulated_motive::read_profile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return false;
    // Parsed into locals and moved over at the end, so a malformed line leaves the earlier bodies
    // and cameras as they were.
    std::vector<body> bodies;
    std::vector<camera> cameras;
    std::string line;
    while (std::getline(file, line)) {
        // Without a '#', find gives npos and substr keeps the whole line. Lines left blank are
        // skipped below.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string item;
        if (!(words >> item))
            continue;
        if (item == "body") {
            body b;
            std::string sensor;
            if (!(words >> b.name >> b.markers >> sensor))
                return false;
            // Words are split at spaces, so an empty name could not be written directly; "-"
            // stands for it.
            if (b.name == "-")
                b.name.clear();
            b.path_sensor = sensor == "-" ? -1 : std::atoi(sensor.c_str());
            bodies.push_back(b);
        } else if (item == "camera") {
            camera c;
            std::string option;
            if (!(words >> c.name >> c.width >> c.height >> c.markers) || c.width <= 0 || c.height <= 0)
                return false;
            // A failed read of the option means there was none, so frames stays true; only the
            // exact word "noframe" turns it off.
            c.frames = !(words >> option && option == "noframe");
            cameras.push_back(c);
        } else {
            return false;
        }
    }
    bodies_ = std::move(bodies);
    cameras_ = std::move(cameras);
    return true;
}

int simulated_motive::TT_LoadProfile(const std::string& path)
{
    enter("TT_LoadProfile");
    if (!read_profile(path))
        return 1;
    // With a nonzero profile_result the bodies have already been replaced, yet the profile counts
    // as not loaded. An unreadable file returns earlier and leaves the flag unchanged.
    profile_loaded_ = config_.profile_result == 0;
    return config_.profile_result;
}

int simulated_motive::TT_LoadCalibration(const std::string& path)
{
    enter("TT_LoadCalibration");
    if (!profile_loaded_)
        fault("TT_LoadCalibration before a profile");
    // The file only has to open; its contents are not read.
    return std::ifstream(path) ? config_.calibration_result : 1;
}

int simulated_motive::TT_RigidBodyCount()
{
    enter("TT_RigidBodyCount");
    if (!profile_loaded_)
        fault("TT_RigidBodyCount before a profile");
    return static_cast<int>(bodies_.size());
}

std::string simulated_motive::TT_RigidBodyName(int body)
{
    enter("TT_RigidBodyName");
    return body_ok(body, "TT_RigidBodyName") ? bodies_[body].name : std::string();
}

void simulated_motive::TT_SetRigidBodyEnabled(int body, bool enabled)
{
    enter("TT_SetRigidBodyEnabled");
    if (body_ok(body, "TT_SetRigidBodyEnabled"))
        bodies_[body].enabled = enabled;
}

int simulated_motive::TT_Update()
{
    enter("TT_Update");
    updated_ = true;
    frame_.clear();
    // The clock is read once, so the bodies of a frame share one moment.
    const std::uint64_t now = clock_();
    for (auto& b : bodies_) {
        b.tracked = b.enabled && b.path_sensor >= 0;
        // An untracked body still gets an entry, a default pose, because frame_ is indexed by body
        // number.
        frame_.push_back(b.tracked ? path_(b.path_sensor, now) : simulated_pose{});
    }
    return 0;
}

int simulated_motive::TT_RigidBodyLocation(int body, float* x, float* y, float* z, float* qx, float* qy, float* qz,
                                           float* qw, float* yaw, float* pitch, float* roll)
{
    enter("TT_RigidBodyLocation");
    if (!updated_)
        fault("TT_RigidBodyLocation before TT_Update");
    // frame_ can be shorter than bodies_: it is empty before the first update, and a longer
    // profile may be loaded after one. On this return the outputs are not written. An untracked
    // body does answer 0, with the default pose, so callers need TT_IsRigidBodyTracked to tell.
    if (!body_ok(body, "TT_RigidBodyLocation") || body >= static_cast<int>(frame_.size()))
        return 1;
    float location[7];
    motive_location(frame_[body], location);
    *x = location[0], *y = location[1], *z = location[2];
    *qx = location[3], *qy = location[4], *qz = location[5], *qw = location[6];
    *yaw = *pitch = *roll = 0;
    return 0;
}

bool simulated_motive::TT_IsRigidBodyTracked(int body)
{
    enter("TT_IsRigidBodyTracked");
    // The flag dates from the last TT_Update; disabling a body shows here only after the next one.
    return body_ok(body, "TT_IsRigidBodyTracked") && bodies_[body].tracked;
}

bool simulated_motive::TT_RigidBodyEnabled(int body)
{
    enter("TT_RigidBodyEnabled");
    return body_ok(body, "TT_RigidBodyEnabled") && bodies_[body].enabled;
}

int simulated_motive::TT_RigidBodyMarkerCount(int body)
{
    enter("TT_RigidBodyMarkerCount");
    return body_ok(body, "TT_RigidBodyMarkerCount") ? bodies_[body].markers : 0;
}

int simulated_motive::TT_CameraCount()
{
    enter("TT_CameraCount");
    return static_cast<int>(cameras_.size());
}

std::string simulated_motive::TT_CameraName(int camera)
{
    enter("TT_CameraName");
    return camera_ok(camera, "TT_CameraName") ? cameras_[camera].name : std::string();
}

int simulated_motive::TT_CameraMarkerCount(int camera)
{
    enter("TT_CameraMarkerCount");
    return camera_ok(camera, "TT_CameraMarkerCount") ? cameras_[camera].markers : 0;
}

int simulated_motive::TT_FrameMarkerCount()
{
    enter("TT_FrameMarkerCount");
    int markers = 0;
    // With bodies of 4, 5 and 3 markers and the second untracked, the sum is 7.
    for (const auto& b : bodies_)
        markers += b.tracked ? b.markers : 0;
    return markers;
}

int simulated_motive::TT_CameraPixelResolution(int camera, int& width, int& height)
{
    enter("TT_CameraPixelResolution");
    if (!camera_ok(camera, "TT_CameraPixelResolution"))
        return 1;
    width = cameras_[camera].width;
    height = cameras_[camera].height;
    return 0;
}

unsigned char simulated_motive::frame_pixel(int camera, int x, int y)
{
    // The sum wraps at 256: camera 2 at (10, 100) gives 10 + 200 + 80 = 290, stored as 34.
    return static_cast<unsigned char>((x + 2 * y + 40 * camera) & 0xFF);
}

bool simulated_motive::TT_CameraFrameBuffer(int camera, int width, int height, int span, int bits,
                                            unsigned char* buffer)
{
    enter("TT_CameraFrameBuffer");
    // A request smaller than the camera's image is allowed and gets its top left part. Rows start
    // span bytes apart, so bytes between width and span keep what they held.
    if (!camera_ok(camera, "TT_CameraFrameBuffer") || !cameras_[camera].frames || bits != 8 || span < width
        || width > cameras_[camera].width || height > cameras_[camera].height || buffer == nullptr)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer[static_cast<std::size_t>(y) * span + x] = frame_pixel(camera, x, y);
    return true;
}

void simulated_motive::TT_Shutdown()
{
    enter("TT_Shutdown");
    // Only the flag changes: later calls still answer from the same data, but each is noted as a
    // fault.
    shut_down_ = true;
}
