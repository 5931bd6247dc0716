#pragma once
// Where an RF sample of an RF vector lies in the displayed image, and back, for the current
// probe definition and RF display settings: linear, steered linear, curved and full-circle
// probes.
#include "views/review_gestures.h"

#include <optional>
#include <vector>

struct rf_image_geometry {
    double radius = 0.0;        // cm; 0 for a linear probe
    double start_angle = 0.0;   // degrees
    int vectors = 0;
    std::vector<double> steering_angles;  // radians; empty without steering
    double vector_scale = 0.0;            // cm, as read
    double effective_vector_scale = 0.0;  // cm per acquired vector
    double sample_rate = 0.0;             // MHz
    double rf_scale = 0.0;                // cm per image pixel
    double vid_x = 0.0, vid_y = 0.0;      // the crop origin
    double vector_offset = 0.0, sample_offset = 0.0;
    int focal_zones = 1;  // RES_RF_FOCII
    int focus = 0;        // RES_RF_FOCUS
    int samples = 0;      // RES_RF_SAMPLES
    double image_width = 0.0, image_height = 0.0;

    // From the current probe definition and settings; nothing, with a warning, when the
    // sample rate, the vector scale or the RF scale is not a positive number.
    static std::optional<rf_image_geometry> current();

    // RF samples per image pixel of depth, for sound at 154,000 cm/s on the two-way path.
    double samples_per_pixel() const;
    // Image point of sample s of vector v, moved across by o vectors.
    image_point to_image(double vector, double sample, double offset) const;
    // RF position (x vector, y sample) of an image point; for probes without steering.
    image_point to_rf(const image_point& point) const;

private:
    // Half the field angle of a curved probe at vector spacing `scale`, and its apex row.
    double half_angle(double scale) const;
    double apex_row(double half) const;
    bool full_circle(double half) const;
};
