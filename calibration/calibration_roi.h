#pragma once
// The region of interest of image-based calibration: a polygon of at most 20 vertices in
// review coordinates (x the column, y = height - 1 - row), its rasterisation into one vertical
// span per column, and the layout of the analysis stripes over it.
#include <vector>

class review_image_drawing;

struct column_span {
    int max_y = -1;
    int min_y = -1;  // -1 / -1: the column lies outside the region
};

struct roi_vertex {
    int x = 0;
    int y = 0;
};

class calibration_roi {
public:
    static constexpr int max_vertices = 20;

    enum class click_outcome { ignored, placed, only_final_left, closed };

    // The image rectangle of width x height, rasterised; any definition in progress ends.
    void resize(int width, int height);
    void reset_to_image();

    // Rasterises the edge between two vertices into the spans; with a drawing, draws it too.
    void fill_edge(int from, int to, review_image_drawing* drawing);
    // Rasterises the whole polygon (nothing below three vertices) and ends a definition.
    void fill_spans();

    void start_definition();
    // One click in review coordinates (button 1 left, 3 right), clamped to the image. The
    // final vertex is placed with the right button once two or more are placed; twenty
    // vertices at most, the twentieth only with the right button.
    click_outcome add_point(int x, int y, int button, review_image_drawing* drawing);
    void draw(review_image_drawing* drawing, int colour) const;

    // Spreads `stripes` analysis stripes over the region's columns.
    void update_stripes(int stripes);

    int width() const { return width_; }
    int height() const { return height_; }
    bool defining() const { return defining_; }
    int vertex_counter() const { return counter_; }
    const roi_vertex& vertex(int i) const { return vertices_[static_cast<std::size_t>(i)]; }
    const std::vector<column_span>& spans() const { return spans_; }
    int first_column() const { return first_column_; }
    int right_margin() const { return right_margin_; }
    int stripe_spacing() const { return stripe_spacing_; }
    int stripe_count() const { return stripe_count_; }
    int stripe_capacity() const { return stripe_capacity_; }

private:
    void place_vertex(int x, int y, review_image_drawing* drawing);

    roi_vertex vertices_[max_vertices];
    int counter_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stripe_spacing_ = 0;
    int stripe_count_ = 0;
    int stripe_capacity_ = 0;
    int first_column_ = 0;
    int right_margin_ = 0;
    std::vector<column_span> spans_;
    bool defining_ = false;
};
