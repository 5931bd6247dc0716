/*
 * Tests two least-squares drivers on problems with known answers: qv_lmder, whose callback also
 * supplies the Jacobian, and qv_lmdif, which needs residuals alone. Each problem pairs a data
 * struct with a callback; the driver hands the struct back as a void pointer with the current
 * parameters, and a negative return stops the fit. The outcome arrives in info, and qv_lmdif
 * returns separately whether a requested covariance could be given. The remaining tests cover
 * improper input, early stops, failed allocation, the messages logged and the machine constants.
 */
#include "resources/qv_lmder.h"

#include "log_capture.h"

#include <cminpack.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <vector>

// The allocation-failure test asks for more memory than exists; the sanitizers must then
// return null as the C library does instead of stopping the program.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

const int precision_index = 1;
// The square root of about 2.22e-16, roughly 1.5e-8.
const double calibration_tolerance = std::sqrt(dpmpar_(&precision_index));

// y = a exp(b t), sampled without noise.
struct exponential_data {
    static constexpr double a = 2.5;
    static constexpr double b = -0.7;
    std::vector<double> t;
    std::vector<double> y;
    int evaluations = 0;

    exponential_data()
    {
        for (int k = 0; k < 10; ++k) {
            t.push_back(0.5 * k);
            y.push_back(a * std::exp(b * 0.5 * k));
        }
    }
};

// An iflag of 1 asks for residuals, anything else for the Jacobian. The Jacobian is stored by
// columns: the first m elements are the derivatives by x[0], and those by x[1] start at ldfjac.
int exponential_residuals(void* p, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag)
{
    auto* data = static_cast<exponential_data*>(p);
    // Counts requests of both kinds, so a count of 0 proves that the callback never ran.
    ++data->evaluations;
    for (int k = 0; k < m; ++k) {
        const double e = std::exp(x[1] * data->t[k]);
        if (iflag == 1) {
            fvec[k] = x[0] * e - data->y[k];
        } else {
            fjac[k] = e;
            fjac[k + ldfjac] = x[0] * data->t[k] * e;
        }
    }
    return 0;
}

// Points on the circle centred at (1, -2) with radius 3.
struct circle_data {
    std::vector<double> px;
    std::vector<double> py;
    int evaluations = 0;

    circle_data()
    {
        for (int k = 0; k < 12; ++k) {
            // Twelve steps of this angle, in radians, make one full circle, so the points are
            // evenly spread.
            const double angle = k * 0.5235987755982988;
            px.push_back(1 + 3 * std::cos(angle));
            py.push_back(-2 + 3 * std::sin(angle));
        }
    }
};

int circle_residuals(void* p, int m, int, const double* x, double* fvec, int)
{
    auto* data = static_cast<circle_data*>(p);
    ++data->evaluations;
    for (int k = 0; k < m; ++k) {
        // Distance from the trial centre (x[0], x[1]) less the trial radius x[2]; it is zero for a
        // point on the circle.
        fvec[k] = std::hypot(data->px[k] - x[0], data->py[k] - x[1]) - x[2];
    }
    return 0;
}

// y = a + b x with a fixed pattern of noise, so the covariance has a known closed form.
struct line_data {
    std::vector<double> x;
    std::vector<double> y;

    explicit line_data(int m)
    {
        const double noise[] = {0.1, -0.2, 0.15, 0.05, -0.1, 0.2, -0.05, -0.15, 0.1, 0.0};
        for (int k = 0; k < m; ++k) {
            x.push_back(k);
            // The noise repeats after ten points, so it is the same in each run and m may exceed
            // the table.
            y.push_back(1 + 2 * k + noise[k % 10]);
        }
    }
};

int line_residuals(void* p, int m, int, const double* x, double* fvec, int)
{
    auto* data = static_cast<line_data*>(p);
    for (int k = 0; k < m; ++k) {
        fvec[k] = x[0] + x[1] * data->x[k] - data->y[k];
    }
    return 0;
}

// At x = 0 the residuals (x + 1e-16, 1 - k x^2) are orthogonal to the Jacobian to machine
// precision, yet a step reduces them far more than the linear model predicts: MINPACK ends
// with code 8.
int orthogonal_residuals(void*, int, int, const double* x, double* fvec, double* fjac, int, int iflag)
{
    const double k = 1e20;
    if (iflag == 1) {
        // At x = 0 the residuals are (1e-16, 1) and the Jacobian is (1, 0), so their product is
        // just 1e-16. A step to x = -1e-16 lowers the second residual by 1e20 times 1e-32, or
        // 1e-12, far more than the linear model expects.
        fvec[0] = x[0] + 1e-16;
        fvec[1] = 1 - k * x[0] * x[0];
    } else {
        fjac[0] = 1;
        fjac[1] = -2 * k * x[0];
    }
    return 0;
}

int stop_at_once(void*, int, int, const double*, double*, int)
{
    // A negative value tells MINPACK to end the fit, and info then comes back negative.
    return -1;
}

// Zero means improper input, a negative code a stop by the callback, and codes above 4 a fit that
// ended without meeting its tolerances.
bool converged(int info)
{
    return info >= 1 && info <= 4;
}

} // namespace

TEST(QvLmder, FitsAnExponentialFromSeveralStarts)
{
    // The last start is the solution itself, so the driver must also cope with residuals that are
    // zero from the outset.
    const std::array<std::array<double, 2>, 4> starts = {{{1, -0.1}, {5, -2}, {0.5, 0.3}, {2.5, -0.7}}};
    for (const auto& start : starts) {
        SCOPED_TRACE(testing::Message() << "start " << start[0] << ", " << start[1]);
        exponential_data data;
        const int m = static_cast<int>(data.t.size());
        double x[2] = {start[0], start[1]};
        std::vector<double> fvec(m);
        std::vector<double> fjac(2 * m);
        int ipvt[2];
        // Lies outside the accepted codes, so a driver that left info untouched would fail the
        // check.
        int info = -99;
        qv_lmder(exponential_residuals, &data, m, 2, x, fvec.data(), fjac.data(), m, calibration_tolerance, info, ipvt);
        EXPECT_TRUE(converged(info)) << "info " << info;
        EXPECT_NEAR(x[0], exponential_data::a, 1e-6);
        EXPECT_NEAR(x[1], exponential_data::b, 1e-6);
        // The data carry no noise, so at the true parameters the residuals vanish up to rounding.
        EXPECT_LT(enorm(m, fvec.data()), 1e-8);
    }
}

TEST(QvLmder, MinpackCodeEightIsReportedAsFour)
{
    double x[1] = {0};
    double fvec[2], fjac[2], diag[1], qtf[1], wa1[1], wa2[1], wa3[1], wa4[2];
    int ipvt[1], nfev = 0, njev = 0;
    // Calls MINPACK directly to prove that this problem does end with code 8; without that, the 4
    // below would say nothing about the mapping. The gradient tolerance is 0, so the ordinary
    // orthogonality test, which gives code 4, cannot end the fit first.
    const int raw = lmder(orthogonal_residuals, nullptr, 2, 1, x, fvec, fjac, 2, calibration_tolerance,
                          calibration_tolerance, 0, 200, diag, 1, 100, 0, &nfev, &njev, ipvt, qtf, wa1, wa2, wa3, wa4);
    ASSERT_EQ(raw, 8);

    // The fit works on x in place, so the start has to be set again.
    x[0] = 0;
    int info = 0;
    qv_lmder(orthogonal_residuals, nullptr, 2, 1, x, fvec, fjac, 2, calibration_tolerance, info, ipvt);
    EXPECT_EQ(info, 4);
}

TEST(QvLmdif, FitsACircleFromSeveralStarts)
{
    const std::array<std::array<double, 3>, 4> starts = {{{0, 0, 1}, {5, 5, 10}, {-3, 1, 0.5}, {1, -2, 3}}};
    for (const auto& start : starts) {
        SCOPED_TRACE(testing::Message() << "start " << start[0] << ", " << start[1] << ", " << start[2]);
        circle_data data;
        const int m = static_cast<int>(data.px.size());
        double x[3] = {start[0], start[1], start[2]};
        std::vector<double> fvec(m);
        int info = -99;
        // A null covariance pointer asks for none, and the call then returns true.
        EXPECT_TRUE(qv_lmdif(circle_residuals, &data, m, 3, x, fvec.data(), 1e-10, info, nullptr));
        EXPECT_TRUE(converged(info)) << "info " << info;
        EXPECT_NEAR(x[0], 1, 1e-6);
        EXPECT_NEAR(x[1], -2, 1e-6);
        EXPECT_NEAR(std::fabs(x[2]), 3, 1e-6);
    }
}

TEST(QvLmdif, CovarianceOfALineFitMatchesTheClosedForm)
{
    const int m = 10;
    line_data data(m);
    double x[2] = {0, 0};
    std::vector<double> fvec(m);
    double covar[4] = {};
    int info = 0;
    ASSERT_TRUE(qv_lmdif(line_residuals, &data, m, 2, x, fvec.data(), 1e-12, info, covar));
    ASSERT_TRUE(converged(info)) << "info " << info;

    // s^2 (X^T X)^-1 with s^2 the residual variance.
    double sx = 0, sxx = 0, rss = 0;
    for (int k = 0; k < m; ++k) {
        sx += data.x[k];
        sxx += data.x[k] * data.x[k];
        const double r = x[0] + x[1] * data.x[k] - data.y[k];
        rss += r * r;
    }
    // Two parameters are fitted, so 10 residuals leave 8 degrees of freedom.
    const double s2 = rss / (m - 2);
    // For x from 0 to 9 the sums are 45 and 285, so this is 10 * 285 - 45 * 45 = 825.
    const double det = m * sxx - sx * sx;
    const double expected[4] = {s2 * sxx / det, -s2 * sx / det, -s2 * sx / det, s2 * m / det};
    for (int i = 0; i < 4; ++i) {
        // The tolerance scales with the element, since the four differ in size.
        EXPECT_NEAR(covar[i], expected[i], 1e-6 * std::fabs(expected[i])) << "element " << i;
    }
}

namespace {

// A covariance that could not be given holds NaN in every element, never old values.
void expect_unknown_covariance(const double (&covar)[4])
{
    for (double c : covar) {
        EXPECT_TRUE(std::isnan(c)) << c;
    }
}

} // namespace

TEST(QvLmdif, NoCovarianceWithoutMoreResidualsThanParameters)
{
    log_capture log;
    // Two points fix a line exactly, so the residual variance would be 0 divided by 0. The samples
    // are 1.1 and 2.8, which gives a slope of 1.7.
    line_data data(2);
    double x[2] = {0, 0};
    double fvec[2];
    double covar[4] = {42, 42, 42, 42};
    int info = 0;
    EXPECT_FALSE(qv_lmdif(line_residuals, &data, 2, 2, x, fvec, 1e-12, info, covar));
    EXPECT_TRUE(converged(info)) << "info " << info;  // the fit itself is fine
    EXPECT_NEAR(x[1], data.y[1] - data.y[0], 1e-9);
    expect_unknown_covariance(covar);
    EXPECT_EQ(log.count(wxLOG_Warning, "qv_lmdif: no covariance with 2 residuals for 2 parameters."), 1);
}

TEST(QvLmdif, NoCovarianceWhenTheCallerStopsBeforeTheFirstStep)
{
    log_capture log;
    double x[2] = {0, 0};
    double fvec[5];
    double covar[4] = {42, 42, 42, 42};
    int info = 0;
    // The data pointer may be null because this callback never reads it.
    EXPECT_FALSE(qv_lmdif(stop_at_once, nullptr, 5, 2, x, fvec, 1e-8, info, covar));
    EXPECT_LT(info, 0);
    expect_unknown_covariance(covar);
    EXPECT_EQ(log.count(wxLOG_Warning, "qv_lmdif: no covariance: the fit stopped before its first step."), 1);
}

TEST(QvLmdif, WorkArrayTooLargeForMemoryIsReported)
{
    log_capture log;
    double x[1] = {0};
    double fvec[1] = {0};
    double covar[1] = {42};
    int info = -99;
    // m n doubles of work: about 2^58 bytes, more than any address space.
    EXPECT_FALSE(qv_lmdif(stop_at_once, nullptr, INT_MAX, 1 << 24, x, fvec, 1e-8, info, covar));
    EXPECT_EQ(info, 0);
    // Left as it was, unlike the other failures, which fill the matrix with NaN. A matrix for n =
    // 2^24 would run far past this one-element array.
    EXPECT_EQ(covar[0], 42);
    EXPECT_EQ(log.count(wxLOG_Error, "Cannot malloc doublereal work array for lmdif routine."), 1);
}

TEST(LeastSquaresDrivers, ImproperInputEvaluatesNothing)
{
    struct input_case {
        int m, n, ldfjac;
        double tol;
    };
    // Each row breaks one rule: n is zero, n is negative, m is less than n, ldfjac is less than m,
    // or the tolerance is negative.
    const input_case cases[] = {{10, 0, 10, 1e-8}, {10, -1, 10, 1e-8}, {1, 2, 2, 1e-8}, {10, 2, 9, 1e-8},
                                {10, 2, 10, -1e-8}};
    for (const input_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " n " << c.n << " ldfjac " << c.ldfjac << " tol " << c.tol);
        exponential_data data;
        double x[2] = {7, 8};
        std::vector<double> fvec(20);
        std::vector<double> fjac(40);
        int ipvt[2];
        int info = -99;
        qv_lmder(exponential_residuals, &data, c.m, c.n, x, fvec.data(), fjac.data(), c.ldfjac, c.tol, info, ipvt);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(data.evaluations, 0);
        EXPECT_EQ(x[0], 7);
        EXPECT_EQ(x[1], 8);

        // Only the row with ldfjac 9 and m 10 ends here; the other rows are improper for both
        // drivers.
        if (c.ldfjac < c.m && c.n > 0 && c.m >= c.n && c.tol >= 0) {
            continue;  // qv_lmdif has no ldfjac: that input is proper for it
        }
        circle_data circle;
        info = -99;
        double covar[4] = {42, 42, 42, 42};
        EXPECT_FALSE(qv_lmdif(circle_residuals, &circle, c.m, c.n, x, fvec.data(), c.tol, info, covar));
        // True although info is 0: the return value speaks of the covariance alone, so the state
        // of the fit must be read from info.
        EXPECT_TRUE(qv_lmdif(circle_residuals, &circle, c.m, c.n, x, fvec.data(), c.tol, info, nullptr));
        EXPECT_EQ(info, 0);
        EXPECT_EQ(circle.evaluations, 0);
        // Without a positive n there is no n by n matrix to fill. In the other rows n is 2, which
        // accounts for all four elements.
        if (c.n > 0) {
            expect_unknown_covariance(covar);
        }
    }
}

TEST(Dpmpar, ProgramConstantsAndStrangeArguments)
{
    log_capture log;
    const int indices[] = {1, 2, 3, 4, 0};
    // The comparison is exact, so the constants must be these shortened decimals; the full machine
    // epsilon 2.220446049250313e-16 would not match.
    EXPECT_EQ(dpmpar_(&indices[0]), 2.22044604926e-16);
    EXPECT_EQ(dpmpar_(&indices[1]), 2.22507385852e-308);
    EXPECT_EQ(dpmpar_(&indices[2]), 1.79769313485e+308);
    EXPECT_EQ(dpmpar_(&indices[3]), -1);
    EXPECT_EQ(dpmpar_(&indices[4]), -1);
    // One message for index 4 and one for index 0.
    EXPECT_EQ(log.count(wxLOG_Error, "Strange argument to dpmpar."), 2);
    // MINPACK's own routines get the same constants.
    EXPECT_EQ(dpmpar(1), 2.22044604926e-16);
}
