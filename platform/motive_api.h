#pragma once
// The Motive tracking API of the Optitrack camera system: the operations the program calls,
// and the library that provides them as the system's loader sees it. The vendor's library
// does not exist on Linux: nothing is present unless one is installed here (the simulated
// Motive API when QUORVANE_SIMULATE names optitrack, or a test's).
#include <stdexcept>
#include <string>

// A failure to bind the library or one of its functions on first call.
struct motive_binding_error : std::runtime_error {
    enum kind_t { library_missing, function_missing, ordinal_missing };

    motive_binding_error(kind_t kind, std::string library, std::string function = {}, int ordinal = 0)
        : std::runtime_error("Motive API binding failed"), kind(kind), library(std::move(library)),
          function(std::move(function)), ordinal(ordinal)
    {
    }

    kind_t kind;
    std::string library;
    std::string function;
    int ordinal;
};

// Rigid bodies and cameras are 0-based; an unnamed body has an empty name. Any call may throw
// motive_binding_error.
class motive_api {
public:
    virtual ~motive_api() = default;

    // 0 when started.
    virtual int TT_Initialize() = 0;
    virtual int TT_BuildNumber() = 0;
    // 0 when loaded (the profile's rigid bodies are then defined).
    virtual int TT_LoadProfile(const std::string& path) = 0;
    virtual int TT_LoadCalibration(const std::string& path) = 0;
    virtual int TT_RigidBodyCount() = 0;
    virtual std::string TT_RigidBodyName(int body) = 0;
    // Only enabled bodies are tracked.
    virtual void TT_SetRigidBodyEnabled(int body, bool enabled) = 0;
    // Takes the newest camera frame; the result is not used.
    virtual int TT_Update() = 0;
    // Location of a rigid body in the last frame: x, y, z in metres and the unit quaternion
    // qx, qy, qz, qw; the yaw, pitch and roll outputs are not used by the program.
    virtual int TT_RigidBodyLocation(int body, float* x, float* y, float* z, float* qx, float* qy, float* qz,
                                     float* qw, float* yaw, float* pitch, float* roll) = 0;
    // True when the last location of the body is valid.
    virtual bool TT_IsRigidBodyTracked(int body) = 0;
    virtual bool TT_RigidBodyEnabled(int body) = 0;
    virtual int TT_RigidBodyMarkerCount(int body) = 0;
    virtual int TT_CameraCount() = 0;
    virtual std::string TT_CameraName(int camera) = 0;
    // Markers the camera sees, and markers in the last frame.
    virtual int TT_CameraMarkerCount(int camera) = 0;
    virtual int TT_FrameMarkerCount() = 0;
    // The sensor size; the result is not used.
    virtual int TT_CameraPixelResolution(int camera, int& width, int& height) = 0;
    // True when the camera's latest grey image was copied into `buffer` (rows `span` bytes
    // apart, `bits` per pixel).
    virtual bool TT_CameraFrameBuffer(int camera, int width, int height, int span, int bits,
                                      unsigned char* buffer) = 0;
    // Ends the library's use.
    virtual void TT_Shutdown() = 0;
};

// The library as files on the loader's search path.
class motive_library {
public:
    virtual ~motive_library() = default;

    // A library of this name can be found (loaded as a data file and released at once).
    virtual bool found(const std::string& name) = 0;
    // Loads the tracking API for use; null when it cannot be loaded. The library keeps
    // ownership; it stays loaded for the rest of the run.
    virtual motive_api* load() = 0;
};

inline constexpr const char* motive_api_library_name = "NPTrackingToolsx64.dll";

// The installed library, else null. The installer keeps ownership.
motive_library* installed_motive_library();
void install_motive_library(motive_library* library);
