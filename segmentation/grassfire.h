#pragma once
// Grassfire segmentation of one frame: a region grown from one click over the pixels the
// colour map marks as in range, narrow gaps bridged, holes filled or kept, and the region's
// boundaries traced into closed contours with sub-pixel vertices.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "segmentation/contour_object.h"

// What the colour map's threshold mode paints a pixel value as.
enum class pixel_class : std::uint8_t { neutral, in_range, excluded };
using pixel_class_table = std::array<pixel_class, 256>;

// The classes of the colour map's threshold mode, from the threshold settings.
struct threshold_settings {
    int grey_lo = 0;
    int grey_hi = 0;
    int grey_anti = 0;
    int blue_lo = 0;
    int blue_hi = 0;
    int red_lo = 0;
    int red_hi = 0;
    bool doppler = false;  // colour-flow data: grey 0-127, blue 128-191, red 192-255

    pixel_class_table classes() const;
};

// Region selection after the growth.
inline constexpr int segment_all = 0;
inline constexpr int segment_hole = 1;
inline constexpr int segment_body = 2;

struct grassfire_settings {
    int width = 0;
    int height = 0;
    bool connected = true;  // grow from the clicked pixel only
    bool ridges = true;     // 8-connected, bridging gaps along ridges
    int type = segment_body;
    int grey_lo = 0;
    int grey_hi = 0;
    bool doppler = false;
    pixel_class_table classes{};

    // The settings of the resources, with the caller's pixel classes.
    static grassfire_settings from_resources(const pixel_class_table& classes);
};

struct pixel {
    int x = 0;
    int y = 0;
    bool operator==(const pixel&) const = default;
};

// A ridge walk across a gap that was accepted: from Q, the in-range neighbour it left, along
// the path to its last point.
struct ridge_path {
    pixel from;
    std::vector<pixel> path;
};

class grassfire {
public:
    // State-image labels.
    static constexpr std::uint8_t unlabelled = 0;
    static constexpr std::uint8_t queued = 1;
    static constexpr std::uint8_t object = 2;
    static constexpr std::uint8_t outside = 8;
    static constexpr std::uint8_t outside_queued = 16;
    // During growth only: a neutral pixel whose ridge walk failed. The walk does not depend
    // on the labels, so it would fail again from any other neighbour.
    static constexpr std::uint8_t walk_failed = 64;
    static constexpr int no_response = -4096;
    static constexpr int in_range_bonus = 8192;

    explicit grassfire(const grassfire_settings& settings);

    // The contours found from seed (x, y), or from every in-range region for x = -1; empty
    // when the seed is not in range or the state image cannot be had.
    frame_contours segment(const std::uint8_t* image, int x, int y, int gap);

    bool is_in_range(const std::uint8_t* image, std::size_t index) const
    {
        return s.classes[image[index]] == pixel_class::in_range;
    }
    bool is_excluded(const std::uint8_t* image, std::size_t index) const
    {
        return s.classes[image[index]] == pixel_class::excluded;
    }
    // The ridge response of pixel (x, y), reached by `step` when one is given.
    int ridge_response(const std::uint8_t* image, int x, int y, std::optional<pixel> step) const;
    // Sub-pixel position of the threshold crossing between an object and a background value.
    float edge_offset(int object_value, int background_value) const;
    // Traces the boundaries of the object label of a state image into `result`; changes the
    // state image's border and edge flags.
    void extract_contours(const std::uint8_t* image, std::uint8_t* state, frame_contours& result) const;

    // The walk from neutral pixel p along a ridge to an in-range pixel, when accepted.
    // Failures are not remembered here: see walk_failed.
    std::optional<ridge_path> ridge_walk(const std::uint8_t* image, pixel p, int gap) const;
    // Whether neutral pixel p lies in a gap of at most `gap` pixels between supporting pixels
    // along a line; `across` is tried after the horizontal line (the 3-D segmenter's line
    // across slices).
    bool bridges_gap(const std::uint8_t* image, const std::uint8_t* state, pixel p, int gap,
                     const std::function<bool()>& across = {}) const;

    const grassfire_settings& settings() const { return s; }

private:
    void grow(const std::uint8_t* image, std::uint8_t* state, std::optional<pixel> seed, int gap) const;
    void visit(std::uint8_t* state, const std::uint8_t* image, pixel p, int gap, std::vector<pixel>& queue) const;
    void select_regions(std::uint8_t* state) const;

    grassfire_settings s;
};
