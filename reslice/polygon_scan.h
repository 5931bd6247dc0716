#pragma once
// Scan conversion of a convex polygon in (s, t): rows r from floor(t_low) + 1 while r < t_high,
// each covering the columns floor(min) + 1 .. floor(max) of the left and right chains at t = r.
// The chains are walked from the lowest vertex, the left with increasing and the right with
// decreasing index; along an edge s advances by its slope per row.
//
// A tall, narrow polygon (the usual cut of a thin frame slab) has many rows of a few pixels
// each; scanning it column by column gives the same pixels in a few long runs. The column
// scan keeps the row scan's rule at the polygon's extremes: a pixel on the lowest or highest
// t, or on the smallest s, is out; one on the largest s is in.
#include "reslice/slab_polygon.h"

#include <algorithm>
#include <limits>

// floor() without a library call, for values well within the int range.
inline int floor_to_int(double v)
{
    const int i = static_cast<int>(v);
    return i - (v < i);
}

// One chain of the polygon, from the lowest vertex to the highest: its current edge and s on it
// at the current row.
class polygon_chain {
public:
    polygon_chain(const plane_vertex* v, int count, int start, int direction, int highest)
        : v_(v), count_(count), from_(start), direction_(direction), highest_(highest)
    {
        until_ = end_of_current_edge();
    }

    // Moves to the edge that spans row r and gives s there. Inline only for a row on the
    // current edge: the other case comes once an edge.
    [[gnu::always_inline]] double s_at(int r)
    {
        if (until_ < r || !ready_)
            return enter_edge_at(r);
        s_ += slope_ * (r - row_);
        row_ = r;
        return s_;
    }

    // Change of s per unit of t along the current edge.
    double slope() const { return slope_; }

    // The t where the current edge ends: rows up to it need no move to another edge. None past
    // the highest vertex.
    double edge_end() const { return until_; }

    // Takes over s at row r, stepped there by the caller one slope a row along the current edge
    // from the row last asked: what s_at would have given.
    void stepped_to(int r, double s)
    {
        row_ = r;
        s_ = s;
    }

private:
    // The neighbouring vertex, wrapping round without a division.
    int next() const
    {
        const int n = from_ + direction_;
        return n < 0 ? n + count_ : (n >= count_ ? n - count_ : n);
    }

    // Kept in until_, so that the usual row, on the same edge, costs one comparison.
    double end_of_current_edge() const
    {
        return from_ == highest_ ? std::numeric_limits<double>::infinity() : v_[next()].t;
    }

    [[gnu::noinline]] double enter_edge_at(int r)
    {
        int guard = count_;
        while (v_[next()].t < r && from_ != highest_ && guard-- > 0) {
            from_ = next();
            ready_ = false;
        }
        until_ = end_of_current_edge();
        if (ready_) {
            s_ += slope_ * (r - row_);
        } else {
            const plane_vertex& a = v_[from_];
            const plane_vertex& b = v_[next()];
            const double dt = b.t - a.t;
            slope_ = dt == 0 ? 0 : (b.s - a.s) / dt;
            s_ = dt == 0 ? b.s : a.s + slope_ * (r - a.t);
            ready_ = true;
        }
        row_ = r;
        return s_;
    }

    const plane_vertex* v_;
    int count_;
    int from_;
    int direction_;
    int highest_;
    double until_ = 0;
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
    polygon_chain left(v, count, lowest, 1, highest);
    polygon_chain right(v, count, lowest, -1, highest);
    for (int r = floor_to_int(v[lowest].t) + 1; r < t_high; ++r) {
        const double sl = left.s_at(r);
        const double sr = right.s_at(r);
        const int first = floor_to_int(std::min(sl, sr)) + 1;
        const int last = floor_to_int(std::max(sl, sr));
        if (first <= last)
            span(r, first, last);
    }
}

// Calls run(column, first row, last row) for each column that covers at least one row: the
// columns c with s_low < c <= s_high, each covering the rows between its lower and upper
// chain. A pixel exactly on a slanted chain is in where the row scan would find it on its
// right-hand chain: a lower edge rising with s, or an upper edge falling with s.
template <typename Run>
[[gnu::always_inline]] inline void scan_polygon_by_columns(const plane_vertex* v, int count, Run&& run)
{
    plane_vertex swapped[polygon_capacity];
    for (int i = 0; i < count; ++i)
        swapped[i] = {v[i].t, v[i].s};
    int lowest = 0, highest = 0;
    polygon_y_extremes(swapped, count, lowest, highest);
    const double s_high = swapped[highest].t;
    polygon_chain one(swapped, count, lowest, 1, highest);
    polygon_chain other(swapped, count, lowest, -1, highest);
    for (int c = floor_to_int(swapped[lowest].t) + 1; c <= s_high;) {
        double a = one.s_at(c);
        double b = other.s_at(c);
        const double slope_a = one.slope(), slope_b = other.slope();
        // Until either chain's edge ends, both step by their slopes, with no call per column.
        // (Compared so that a NaN end, which s_at never moves past, leaves the limit as it is.)
        double end = s_high;
        if (one.edge_end() < end)
            end = one.edge_end();
        if (other.edge_end() < end)
            end = other.edge_end();
        for (;;) {
            const bool a_lower = a <= b;
            const double t_low = std::min(a, b);
            const double t_high = std::max(a, b);
            const double lower_slope = a_lower ? slope_a : slope_b;
            const double upper_slope = a_lower ? slope_b : slope_a;
            const int first = lower_slope > 0 ? -floor_to_int(-t_low) : floor_to_int(t_low) + 1;
            const int last = upper_slope < 0 ? floor_to_int(t_high) : -floor_to_int(-t_high) - 1;
            if (first <= last)
                run(c, first, last);
            if (!(c + 1 <= end))
                break;
            ++c;
            a += slope_a;
            b += slope_b;
        }
        one.stepped_to(c, a);
        other.stepped_to(c, b);
        ++c;
    }
}

// At least the number of columns scan_polygon_by_columns visits: those c with s_low < c <= s_high.
inline int polygon_column_count(const plane_vertex* v, int count)
{
    double s_min = v[0].s, s_max = v[0].s;
    for (int i = 1; i < count; ++i) {
        s_min = std::min(s_min, v[i].s);
        s_max = std::max(s_max, v[i].s);
    }
    return std::max(0, floor_to_int(s_max) - floor_to_int(s_min));
}

// True when the polygon spans more rows than columns.
inline bool polygon_is_tall(const plane_vertex* v, int count)
{
    double s_min = v[0].s, s_max = v[0].s, t_min = v[0].t, t_max = v[0].t;
    for (int i = 1; i < count; ++i) {
        s_min = std::min(s_min, v[i].s);
        s_max = std::max(s_max, v[i].s);
        t_min = std::min(t_min, v[i].t);
        t_max = std::max(t_max, v[i].t);
    }
    return t_max - t_min > s_max - s_min;
}
