// Reference solutions of weighted, regularised least-squares fields: the operator R
// with couplings c1 at distance 1 and c2 at distance 2 along each direction and zero row
// sums, built independently of the solvers under test.
#pragma once

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>

#include <array>
#include <random>
#include <vector>

struct reference_grid {
    int cols = 1, rows = 1, slices = 1;
    int count() const { return cols * rows * slices; }
};

// R over the grid; c1 and c2 per direction (columns, rows, slices).
inline Eigen::MatrixXd regularisation_operator(const reference_grid& g, const std::array<double, 3>& c1,
                                               const std::array<double, 3>& c2)
{
    Eigen::MatrixXd r = Eigen::MatrixXd::Zero(g.count(), g.count());
    const int n[3] = {g.cols, g.rows, g.slices};
    const int stride[3] = {1, g.cols, g.cols * g.rows};
    for (int sl = 0; sl < g.slices; ++sl)
        for (int row = 0; row < g.rows; ++row)
            for (int col = 0; col < g.cols; ++col) {
                const int p[3] = {col, row, sl};
                const int i = col + g.cols * (row + g.rows * sl);
                for (int d = 0; d < 3; ++d)
                    for (int offset : {-2, -1, 1, 2}) {
                        const int q = p[d] + offset;
                        if (q < 0 || q >= n[d])
                            continue;
                        const double c = (offset == 1 || offset == -1) ? c1[d] : c2[d];
                        r(i, i + offset * stride[d]) -= c;
                        r(i, i) += c;
                    }
            }
    return r;
}

// Solves (diag(w) + R) u = rhs directly, by a sparse Cholesky factorisation: R couples each
// point to at most twelve others, and a dense factorisation of a 3-D grid takes minutes
// unoptimised. A system left singular by lines of zero weight that R does not tie to others
// has no Cholesky factors; the dense, pivoted factorisation solves it.
inline std::vector<float> dense_solution(const Eigen::MatrixXd& r, const std::vector<float>& w,
                                         const std::vector<float>& rhs)
{
    Eigen::SparseMatrix<double> a = r.sparseView();
    Eigen::VectorXd b(rhs.size());
    for (size_t i = 0; i < rhs.size(); ++i) {
        const auto k = static_cast<Eigen::Index>(i);
        a.coeffRef(k, k) += w[i];
        b(k) = rhs[i];
    }
    const Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> factors(a);
    const Eigen::VectorXd u = factors.info() == Eigen::Success ? Eigen::VectorXd(factors.solve(b))
                                                               : Eigen::VectorXd(Eigen::MatrixXd(a).ldlt().solve(b));
    return std::vector<float>(u.data(), u.data() + u.size());
}

// Random weights in [0.2, 2] with every fifth one zero, and random data in [-1, 1].
inline void random_weights_and_data(int count, unsigned seed, std::vector<float>& w, std::vector<float>& d)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> weight(0.2f, 2.0f), value(-1.0f, 1.0f);
    w.resize(count);
    d.resize(count);
    for (int i = 0; i < count; ++i) {
        w[i] = i % 5 == 2 ? 0.0f : weight(random);
        d[i] = value(random);
    }
}

inline double max_abs_difference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(a[i]) - b[i]));
    return worst;
}

inline double max_abs(const std::vector<float>& a)
{
    double m = 0;
    for (float v : a)
        m = std::max(m, std::abs(static_cast<double>(v)));
    return m;
}
