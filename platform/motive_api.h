#pragma once
// The Motive tracking API of the Optitrack camera system, as far as the position layer calls
// it while polling. The vendor's library does not exist on Linux: no library is present
// unless one is installed here (tests install a scripted one).

class motive_api {
public:
    virtual ~motive_api() = default;

    // Takes the newest camera frame; the result is not used.
    virtual int TT_Update() = 0;
    // Location of a rigid body in the last frame: x, y, z in metres and the unit quaternion
    // qx, qy, qz, qw; the yaw, pitch and roll outputs are not used by the program.
    virtual int TT_RigidBodyLocation(int body, float* x, float* y, float* z, float* qx, float* qy, float* qz,
                                     float* qw, float* yaw, float* pitch, float* roll) = 0;
    // True when the last location of the body is valid.
    virtual bool TT_IsRigidBodyTracked(int body) = 0;
    // Ends the library's use.
    virtual void TT_Shutdown() = 0;
};

// The library when present, else null. The installer keeps ownership.
motive_api* installed_motive_api();
void install_motive_api(motive_api* api);
