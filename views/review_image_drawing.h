#pragma once
// The review view's drawing in image pixels (rows counted from the bottom of the image), with
// which the calibration code draws its detections while the review view is current.
class review_image_drawing {
public:
    virtual ~review_image_drawing() = default;
    virtual void draw_image_line(int x1, int y1, int x2, int y2, int kind) = 0;
    // A filled square from (x - half, y - half) to (x + half, y + half).
    virtual void draw_image_marker(int x, int y, int half, int kind) = 0;
};
