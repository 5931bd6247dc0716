#pragma once
// Sampling a tall slab polygon column by column: each column's span is set up first, then the
// columns are sampled whole one after another when they are short, or band by band of output
// rows when they are long. A pixel lies in one column only, so the order changes no result.
// Every step is inlined into the caller: called as functions of their own, the accurate mode's
// walk measured a tenth slower.
#include "reslice/polygon_scan.h"
#include "reslice/span_sampler.h"

#include <algorithm>
#include <span>
#include <vector>

// Output rows sampled together when a polygon is walked by columns. A column walk steps a
// whole output row and a frame row per sample; done band by band, the rows (and memory pages)
// one band touches stay cached while its neighbouring columns are sampled. 16 measured
// fastest of 4 to 64: narrower bands pay the span set-up more often, wider ones miss more.
inline constexpr int band_rows = 16;

// Columns of at most this many rows are sampled whole, one after another, rather than band by
// band. At 512 output columns a column's depth entries lie 2 KB apart, all in two sets of the
// level-one cache: about 24 rows stay cached for the next column. On a slanted strip of 15-row
// columns whole columns took three quarters of the time of bands; on strips of longer columns
// bands stayed faster.
inline constexpr int short_column_rows = 24;

// Samples ahead whose frame pixel a column walk of the fast mode fetches into the cache. A
// column steps about a frame row per sample, a new cache line each time: the lines of the next
// band's piece, or of the next short columns below, are fetched while this one is sampled.
// 12 to 16 measured fastest of 4 to 24, about a seventh faster than none on a loaded machine;
// the accurate mode's two-row reads gained nothing from it.
inline constexpr int column_prefetch_samples = 14;

// The samples of a column up to (not including) output row `row_end`, or none.
template <bool Accurate, bool Smooth>
[[gnu::always_inline]] inline void sample_column_to(const frame_pixels& pixels, column_span& column,
                                                    const column_steps& steps, int row_end, bool zero_is_no_data,
                                                    const span_target& target)
{
    const int count = std::min(column.remaining, row_end - column.next_row);
    if (count <= 0)
        return;
    span_cursor cursor = to_cursor(column, steps);
    sample_piece<Accurate, Smooth, Accurate ? 0 : column_prefetch_samples>(pixels, cursor, count, zero_is_no_data,
                                                                           target);
    column = to_column(cursor, column.next_row + count);
}

// Whether a column has samples left that lie above output row `row_end`.
inline bool column_due(const column_span& column, int row_end)
{
    return column.remaining > 0 && column.next_row < row_end;
}

// The columns' spans, band by band of output rows. A slab polygon's cut is a slanted strip, so a
// band meets only a run of its many short columns: the columns of a convex polygon that have
// started by a row form a run that grows, those not yet finished one that shrinks, and only
// the columns where both overlap are visited. A sample's place in the order changes nothing
// (each pixel lies in one column), so whatever a run might miss is sampled at the end.
template <bool Accurate, bool Smooth>
[[gnu::always_inline]] inline void sample_columns_in_bands(const frame_pixels& pixels, std::span<column_span> columns, const column_steps& steps,
                             bool zero_is_no_data, const span_target& target)
{
    if (columns.empty())
        return;
    std::size_t first_started = 0;
    int end = columns.front().next_row;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].next_row < columns[first_started].next_row)
            first_started = i;
        end = std::max(end, columns[i].next_row + columns[i].remaining);
    }
    std::size_t low = first_started, high = first_started + 1;
    for (int band = columns[first_started].next_row; band < end; band += band_rows) {
        const int band_end = band + band_rows;
        while (low > 0 && column_due(columns[low - 1], band_end))
            --low;
        while (high < columns.size() && column_due(columns[high], band_end))
            ++high;
        for (std::size_t i = low; i < high; ++i)
            sample_column_to<Accurate, Smooth>(pixels, columns[i], steps, band_end, zero_is_no_data, target);
        while (low < high && columns[low].remaining == 0)
            ++low;
        while (high > low && columns[high - 1].remaining == 0)
            --high;
    }
    for (column_span& column : columns)
        sample_column_to<Accurate, Smooth>(pixels, column, steps, end, zero_is_no_data, target);
}

// The columns' spans one whole column after another, for a polygon whose columns are short: the
// frame rows and output rows one column reads are still cached when its neighbour reads them.
// The columns are taken in the order in which their first rows descend, so that the fetch ahead
// down a column reaches the pixels of the columns that come next.
template <bool Accurate, bool Smooth>
[[gnu::always_inline]] inline void sample_columns_in_turn(const frame_pixels& pixels, std::span<column_span> columns, const column_steps& steps,
                            bool zero_is_no_data, const span_target& target)
{
    if (columns.empty())
        return;
    auto sample_whole = [&](const column_span& column) __attribute__((always_inline)) {
        span_cursor cursor = to_cursor(column, steps);
        sample_piece<Accurate, Smooth, Accurate ? 0 : column_prefetch_samples>(pixels, cursor, cursor.remaining,
                                                                               zero_is_no_data, target);
    };
    if (columns.back().next_row < columns.front().next_row) {
        for (std::size_t i = columns.size(); i-- > 0;)
            sample_whole(columns[i]);
    } else {
        for (const column_span& column : columns)
            sample_whole(column);
    }
}

// The spans of a tall polygon's columns, in column order, written from `out` on; `longest` is
// set to the most rows a column has. First the scan finds each column's rows, then each column's
// start is worked out on its own: no column waits for the one before.
template <bool Accurate>
[[gnu::always_inline]] inline std::span<column_span> start_columns(const point3& origin, const point3& x_step, const point3& y_step,
                                     const frame_pixels& pixels, const plane_vertex* polygon, int count, int sub,
                                     const column_steps& steps, column_span* out, int& longest)
{
    std::size_t used = 0;
    int most = 0;
    scan_polygon_by_columns(polygon, count, [&](int c, int first, int last) __attribute__((always_inline)) {
        most = std::max(most, last - first + 1);
        column_span& column = out[used++];
        column.index = std::size_t(c);
        column.next_row = first;
        column.remaining = last - first + 1;
    });
    longest = most;
    // Frame values sit at pixel centres: the accurate mode samples half a pixel back.
    const double shift = Accurate ? 0.5 : 0.0;
    // Copied, so that the stores into `out` (which might alias them) do not reload them.
    const point3 o = origin, u = x_step, v = y_step;
    const frame_pixels frame = pixels;
    const column_steps column = steps;
    for (std::size_t i = 0; i < used; ++i) {
        column_span& span = out[i];
        const int c = static_cast<int>(span.index);
        const int first = span.next_row;
        const span_walk walk{o.x + first * v.x + c * u.x - shift, o.y + first * v.y + c * u.y - shift,
                             o.z + first * v.z + c * u.z, v.x, v.y, v.z, span.remaining};
        const std::size_t start = std::size_t(first) * column.stride + std::size_t(c) * sub;
        span = to_column(start_span(frame, walk, column.dx, column.dy, start, column.stride), first);
    }
    return {out, used};
}

// Samples a tall polygon's pixels column by column into the target: what sampling its rows
// gives, but in long runs. `columns` is working room, grown as needed.
template <bool Accurate, bool Smooth>
[[gnu::always_inline]] inline void sample_polygon_by_columns(const point3& origin, const point3& x_step, const point3& y_step,
                               const frame_pixels& pixels, const plane_vertex* polygon, int count, int sub, int width,
                               bool zero_is_no_data, const span_target& target, std::vector<column_span>& columns)
{
    // Room for every column first: the stores of the set-up then stay in its loop, without a call.
    columns.resize(std::max(columns.size(), std::size_t(polygon_column_count(polygon, count))));
    const column_steps steps{to_fixed(y_step.x), to_fixed(y_step.y), y_step.z, sub * width};
    int longest = 0;
    const std::span<column_span> spans =
        start_columns<Accurate>(origin, x_step, y_step, pixels, polygon, count, sub, steps, columns.data(), longest);
    if (longest <= short_column_rows)
        sample_columns_in_turn<Accurate, Smooth>(pixels, spans, steps, zero_is_no_data, target);
    else
        sample_columns_in_bands<Accurate, Smooth>(pixels, spans, steps, zero_is_no_data, target);
}
