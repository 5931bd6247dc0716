#pragma once
// The simulated Motive tracking API: rigid bodies and cameras described by a profile of its
// own simple format, bodies following a path on a clock, and settable start-up answers and
// binding failures. It notes every call made out of the API's order.
//
// Profile, one item a line ('#' starts a comment):
//   body <name, or - for none> <markers> <path sensor, or - for a body never seen>
//   camera <name> <width> <height> <markers it sees> [noframe]
#include "platform/motive_api.h"
#include "platform/simulated_tracker.h"

#include <functional>
#include <set>
#include <vector>

struct simulated_motive_config {
    int init_code = 0;
    int build_number = 59339;
    // Answers of TT_LoadProfile and TT_LoadCalibration for readable files (a profile that
    // cannot be read answers 1 whatever this says).
    int profile_result = 0;
    int calibration_result = 0;
    // Library names the loader does not find (companions, or the API itself).
    std::set<std::string> missing_libraries;
    // The API is found but cannot be loaded for use.
    bool load_fails = false;
    // Functions the library lacks: calling one throws the binding error.
    std::set<std::string> missing_functions;
};

class simulated_motive final : public motive_api, public motive_library {
public:
    struct body {
        std::string name;
        int markers = 0;
        int path_sensor = -1;  // -1: never seen
        bool enabled = true;
        bool tracked = false;
    };
    struct camera {
        std::string name;
        int width = 0, height = 0;
        int markers = 0;
        bool frames = true;
    };

    simulated_motive(simulated_motive_config config, simulated_tracker_path path,
                     std::function<std::uint64_t()> clock);

    // motive_library
    bool found(const std::string& name) override;
    motive_api* load() override;

    // motive_api
    int TT_Initialize() override;
    int TT_BuildNumber() override;
    int TT_LoadProfile(const std::string& path) override;
    int TT_LoadCalibration(const std::string& path) override;
    int TT_RigidBodyCount() override;
    std::string TT_RigidBodyName(int body) override;
    void TT_SetRigidBodyEnabled(int body, bool enabled) override;
    int TT_Update() override;
    int TT_RigidBodyLocation(int body, float* x, float* y, float* z, float* qx, float* qy, float* qz, float* qw,
                             float* yaw, float* pitch, float* roll) override;
    bool TT_IsRigidBodyTracked(int body) override;
    bool TT_RigidBodyEnabled(int body) override;
    int TT_RigidBodyMarkerCount(int body) override;
    int TT_CameraCount() override;
    std::string TT_CameraName(int camera) override;
    int TT_CameraMarkerCount(int camera) override;
    int TT_FrameMarkerCount() override;
    int TT_CameraPixelResolution(int camera, int& width, int& height) override;
    bool TT_CameraFrameBuffer(int camera, int width, int height, int span, int bits, unsigned char* buffer) override;
    void TT_Shutdown() override;

    simulated_motive_config& config() { return config_; }
    std::vector<body>& bodies() { return bodies_; }
    std::vector<camera>& cameras() { return cameras_; }
    // Calls made out of order, one line each; the count of each function's calls.
    const std::vector<std::string>& order_faults() const { return order_faults_; }
    int calls(const std::string& function) const;
    // The grey value camera `camera` shows at sensor pixel (x, y).
    static unsigned char frame_pixel(int camera, int x, int y);

private:
    void enter(const char* function);
    void fault(const std::string& text);
    bool body_ok(int body, const char* function);
    bool camera_ok(int camera, const char* function);
    bool read_profile(const std::string& path);

    simulated_motive_config config_;
    simulated_tracker_path path_;
    std::function<std::uint64_t()> clock_;
    std::vector<body> bodies_;
    std::vector<camera> cameras_;
    std::vector<simulated_pose> frame_;
    bool initialised_ = false;
    bool profile_loaded_ = false;
    bool shut_down_ = false;
    bool updated_ = false;
    std::vector<std::string> order_faults_;
    std::vector<std::pair<std::string, int>> calls_;
};
