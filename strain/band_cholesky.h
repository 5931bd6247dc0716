// Cholesky factorisation of a symmetric banded matrix stored by rows: row i holds `width`
// floats, entry m being the matrix entry (i, i - m) (entry 0 the diagonal). The factor L
// (A = L L^T) overwrites the band with the same indexing. No pivot is tested: a matrix
// that is not positive definite gives non-finite values.
#pragma once

// Left-looking, by columns; square roots in double precision rounded to single.
void factorise_band(float* band, long rows, long width);

// Solves L L^T x = b in place: x holds b on entry; its entries are `stride` floats apart.
void solve_band(const float* band, long rows, long width, float* x, long stride);
