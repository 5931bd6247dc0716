#pragma once
// The landmark and fiducial list (RES_LANDMARKS), owned by the resource record. It never
// signals: callers raise LANDMARK or FIDUCIAL after changing it.
#include <wx/string.h>

#include <array>
#include <cstdint>
#include <vector>

// Landmark types.
inline constexpr std::int32_t landmark_3d = 0;
inline constexpr std::int32_t landmark_fiducial = 1;
inline constexpr std::int32_t landmark_in_frame = 2;
inline constexpr std::int32_t landmark_surface = 3;
inline constexpr std::int32_t landmark_spine = 4;

struct landmark {
    // Centimetres; a landmark in one frame keeps its x and y and, as third value, its frame.
    std::array<double, 3> position{};
    wxString name;
    std::int32_t type = landmark_3d;
    std::array<double, 3> normal{};  // unit surface normal of a surface landmark
    std::int32_t surface = 0;        // object whose surface carries a surface landmark
    std::int32_t spine_part = 0;     // 0 .. 2: a vertebra part, or a side for vertebra -1
    std::int32_t vertebra = -1;      // 0 .. 21, or -1 for a reference landmark of the spine

    // "%i:%s": the surface and the name, which tell surface landmarks apart.
    wxString surface_label() const;
    // How lists show it: the surface label of a surface landmark, else the name.
    wxString label() const;
};

struct landmarks {
    using position_t = std::vector<landmark>::iterator;
    using point = std::array<double, 3>;

    std::vector<landmark> entries;  // in insertion order; landmarks and fiducials share it

    // Appends with a zero normal and classifies the name; nothing for surface and spine types.
    void add(const point& position, const wxString& name, std::int32_t type);
    void add_surface(const point& position, const point& normal, std::int32_t surface, const wxString& name);
    // Appends under the lowest free "Landmark %i" ("Fiducial %i" for a fiducial).
    void add_landmark(const point& position, std::int32_t type);
    landmark& new_landmark(const point& position, std::int32_t type);
    // Appends under the lowest free "Surface %i" of that surface.
    void add_surface_landmark(const point& position, const point& normal, std::int32_t surface);
    // Moves the spine landmark of that part and vertebra, or appends it with its spine name.
    void set_spine_landmark(const point& position, std::int32_t part, std::int32_t vertebra);

    // The find operations set `found` to the end of the list when they fail.
    bool find_by_label(const wxString& label, position_t& found);
    bool find_surface_landmark(const wxString& name, std::int32_t surface, position_t& found);
    bool find_spine_landmark(std::int32_t part, std::int32_t vertebra, position_t& found);
    bool nth_on_surface(std::size_t n, std::int32_t surface, position_t& found);

    // Whether a typed name may be used for a landmark of that type; a refusal is logged.
    bool check_name(const wxString& name, std::int32_t type) const;
    // A data or spine landmark becomes a spine landmark when its name says so, else a data landmark.
    static void classify_spine_name(landmark& entry);

    void remove_data_landmarks();
    void remove_fiducials();

private:
    landmark& append_classified(const point& position, const wxString& name, std::int32_t type);
};
