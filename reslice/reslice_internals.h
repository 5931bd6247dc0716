#pragma once
// The engine behind one reslice description: places the entry's plane on the recorded data,
// owns the image buffers, rebuilds the image when data, calibration, display settings or the
// plane change, converts between reslice pixels and world points and answers the views'
// geometric queries. One engine exists per entry while the view page showing it is selected.
// GUI thread only.
#include "reslice/crossing_list.h"
#include "reslice/reslice_geometry.h"
#include "reslice/reslice_info.h"
#include "reslice/reslice_services.h"
#include "reslice/slab_polygon.h"
#include "reslice/slice_combining.h"
#include "resources/base_functor.h"
#include "resources/image_handle.h"
#include "resources/mtx.h"
#include "resources/pose_t.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct depth_pair;
struct column_span;
struct frame_pixels;

class reslice_internals {
public:
    // Width and height above 0 are written into the description; otherwise it keeps its size.
    reslice_internals(int entry, int width, int height);
    ~reslice_internals();
    reslice_internals(const reslice_internals&) = delete;
    reslice_internals& operator=(const reslice_internals&) = delete;

    // --- Setters: nothing for an equal value; otherwise stale, rebuild, raise the entry's flag.
    void set_width(std::int64_t width);
    void set_height(std::int64_t height);
    void set_thickness(double thickness);
    void set_frame_thickness(double frame_thickness);
    void set_compounding(int compounding);  // rebuilds only a thick reslice
    void set_plane(const std::array<double, 3>& normal, double plane_constant, const std::array<double, 3>& centre,
                   const std::array<double, 3>& up_point, bool raise);
    void set_up_point(const std::array<double, 3>& up_point);
    void set_centre(const std::array<double, 3>& centre);
    void set_normal(const std::array<double, 3>& normal, double plane_constant);
    void set_use_correction(bool use);
    void set_crop_surface(int object);
    void set_interpolate(bool interpolate);
    void set_keep_slices(bool keep, bool rebuild);  // never raises the flag

    // --- Plane operations.
    void reset_plane();
    void locate_for_minimum_voxels();
    void refresh();

    // --- Queries.
    const std::uint8_t* image() const;           // null unless valid
    const std::uint8_t* slice_image(int k) const;  // null unless the slice stack is valid
    point3 pixel_to_world(double x, double y, double z) const;
    // For each point: reslice x, y in pixels and the signed distance from the plane.
    void world_to_pixel(const point3* points, point3* out, std::size_t count) const;
    void frames_extent(int first, int last, point3& max, point3& min);
    bool frame_intersection(int frame, std::array<point3, 2>& out) const;
    int snap_to_frame(point3& point) const;

    // Saves the image in the colour map's colours as a picture, or as raw PPM; false, with a
    // message, when nothing or not all was written.
    bool reslice_file_name_chosen(const wxString& name, picture_type type) const;
    bool reslice_ppm_file_name_chosen(const wxString& name) const;

    // Builds the image from the recorded frames.
    void build_reslice();

    int entry() const { return entry_; }
    reslice_info& description() const { return *description_; }
    bool image_valid() const { return image_valid_; }
    bool stack_valid() const { return stack_valid_; }
    bool building() const { return building_; }
    int pixel_subsampling() const { return pixel_subsampling_; }
    bool use_correction() const { return use_correction_; }
    // Builds started, for tests of re-entry and of the change procedure.
    long builds_started() const { return builds_started_; }

private:
    // One frame in a build.
    struct frame_build {
        double half_thickness = 0.0;
        point3 x_step, y_step, slice_step, origin;
        bool used = false;
        image_handle image;   // held for the build, so a change procedure cannot free it meanwhile
        mtx transform{};      // frame to world
        mtx to_frame{};       // world to frame
        // The pose the transforms were made from, with the current calibration: a build after a
        // change of the plane alone (a drag) reuses them. Compared bit for bit, as poses may be
        // corrected in place.
        pose_t made_from{};
        bool made = false;
        bool finite = false;  // both transforms hold finite numbers only
    };
    // One sweep in a build.
    struct sweep_build {
        std::vector<plane_vertex> vertices;
        int count = 0;
    };

    void settings_changed();
    void copy_calibration();
    bool calibration_usable() const;
    void place_plane();
    void place_through_current_frame(const mtx& T);
    void place_isocentre();
    void place_along_sweep();
    // Plane along the mean of the frames' axes (row normal_row of their transforms) and
    // their mean y axis, sized to their extent times the factors plus a margin (pixels).
    void place_along_mean_axes(int first, int last, int normal_row, double width_factor, double height_factor,
                               double margin);
    void finish_placement();
    void centre_on_extent(int first, int last, const point3& up, double width_factor, double height_factor,
                          double margin);
    bool new_buffers(std::int64_t width, std::int64_t height);
    void free_buffers();
    void raise_redisplay() const;
    void rebuild_and_raise();
    // Stores a changed value, rebuilds and raises the redisplay flag; nothing for an equal one.
    template <typename T>
    void change_and_rebuild(T& field, const T& value);
    // Frame to world with the recorded pose, or with the pending correction's pose when
    // `corrected` is asked and the engine uses corrections; false without a usable pose.
    bool frame_transform(int frame, mtx& T, bool corrected = false) const;
    plane_axes axes() const;
    // The image in packed RGB for saving under `name`; null after the refusal was logged.
    std::unique_ptr<std::uint8_t[]> colour_picture_for(const wxString& name, const char* allocation_failure) const;

    // Build steps.
    bool prepare_frames(int frames, const plane_axes& axes, int sub, double spacing, int K);
    // The frame's transforms for the pose, made again only when the pose or calibration changed.
    void update_frame_transforms(frame_build& frame, const pose_t& pose) const;
    void prepare_sweeps(int frames);
    void convert_rf_frames(int frames);
    void draw_slice(int k, double spacing, int sub, const plane_axes& axes);
    void gather_crop_list(double offset, int sub);
    void draw_frame(int f, int sub, const plane_vertex* rectangle);
    void rasterise(const frame_build& frame, const frame_pixels& pixels, const plane_vertex* polygon, int count,
                   int sub);
    void blend_accurate(int sub);
    // Combines the work image of slice k (of -K .. K) into the image and the slice stack.
    void combine_slice(int k, int K, combine_mode mode, bool strain, bool keep_stack);

    int entry_;
    reslice_info* description_;
    mtx calibration_inverse_{};
    double y_scale_ = 0.0;
    double x_scale_ = 0.0;
    mtx calibration_{};
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> work_image_;
    std::uint8_t* target_ = nullptr;  // where a slice's samples go: the image, or the work image when thick
    std::vector<std::uint8_t> slice_stack_;
    std::vector<float> depth_;          // fast mode
    std::vector<depth_pair> depths_;    // accurate mode
    std::vector<std::uint8_t> behind_image_;
    std::vector<column_span> columns_;  // a tall polygon's columns, being sampled
    bool buffers_ready_ = false;
    bool image_valid_ = false;
    bool stack_valid_ = false;
    bool building_ = false;
    int pixel_subsampling_ = 1;
    int slice_subsampling_ = 1;
    bool dynamic_update_ = false;
    std::unique_ptr<pmf_functor<reslice_internals>> change_procedure_;
    bool use_correction_ = false;
    long builds_started_ = 0;

    std::vector<frame_build> frames_;
    std::vector<sweep_build> sweeps_;
    int sweep_count_ = 0;          // sweeps taking part in this build (0: no partition)
    point3 sweep_direction_{};     // the cells' projection direction
    bool sweeps_reversed_ = false;
    crossing_list crop_;
    std::vector<std::uint8_t> corrected_image_;
    std::unique_ptr<build_progress> conversion_progress_;
};
