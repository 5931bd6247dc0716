#pragma once
// Scan conversion of a convex polygon in (s, t): rows r from floor(t_low) + 1 while r < t_high,
// each covering the columns floor(min) + 1 .. floor(max) of the left and right chains at t = r.
// The chains are walked from the lowest vertex, the left with increasing and the right with
// decreasing index; along an edge s advances by its slope per row.
#include "reslice/slab_polygon.h"

#include <algorithm>

// floor() without a library call, for values well within the int range.
inline int floor_to_int(double v)
{
    const int i = static_cast<int>(v);
    return i - (v < i);
}

// One chain of the polygon: its current edge and s on it at the current row.
class polygon_chain {
public:
    polygon_chain(const plane_vertex* v, int count, int start, int direction)
        : v_(v), count_(count), from_(start), direction_(direction)
    {
    }

    // Moves to the edge that spans row r (stopping at `highest`) and gives s there.
    double s_at(int r, int highest)
    {
        int guard = count_;
        while (v_[next()].t < r && from_ != highest && guard-- > 0) {
            from_ = next();
            ready_ = false;
        }
        if (!ready_) {
            const plane_vertex& a = v_[from_];
            const plane_vertex& b = v_[next()];
            const double dt = b.t - a.t;
            slope_ = dt == 0 ? 0 : (b.s - a.s) / dt;
            s_ = dt == 0 ? b.s : a.s + slope_ * (r - a.t);
            row_ = r;
            ready_ = true;
        } else {
            s_ += slope_ * (r - row_);
            row_ = r;
        }
        return s_;
    }

private:
    int next() const { return (from_ + direction_ + count_) % count_; }

    const plane_vertex* v_;
    int count_;
    int from_;
    int direction_;
    bool ready_ = false;
    double slope_ = 0;
    double s_ = 0;
    int row_ = 0;
};

// Calls span(row, first column, last column) for each row that covers at least one column.
template <typename Span>
void scan_polygon(const plane_vertex* v, int count, Span&& span)
{
    int lowest = 0, highest = 0;
    polygon_y_extremes(v, count, lowest, highest);
    const double t_high = v[highest].t;
    polygon_chain left(v, count, lowest, 1);
    polygon_chain right(v, count, lowest, -1);
    for (int r = floor_to_int(v[lowest].t) + 1; r < t_high; ++r) {
        const double sl = left.s_at(r, highest);
        const double sr = right.s_at(r, highest);
        const int first = floor_to_int(std::min(sl, sr)) + 1;
        const int last = floor_to_int(std::max(sl, sr));
        if (first <= last)
            span(r, first, last);
    }
}
