#include "resources/qv_lmder.h"

#include <cminpack.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

constexpr double lm_factor = 100;  // initial step bound
constexpr int lm_scaled_mode = 1;  // variables scaled internally
constexpr int lm_no_printing = 0;
constexpr int gradient_code = 8;   // reported as the orthogonality code
constexpr int orthogonality_code = 4;

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using malloc_array = std::unique_ptr<T[], free_deleter>;

// Null when the size does not fit in memory or the memory cannot be had.
template <class T>
malloc_array<T> allocate(std::uint64_t count)
{
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        return nullptr;
    }
    return malloc_array<T>(static_cast<T*>(std::malloc(static_cast<std::size_t>(count) * sizeof(T))));
}

// The work vectors both routines take, laid one after another in one array of at least
// 5 * n + m doubles: diag, qtf, wa1, wa2, wa3 (n each), then wa4 (m); `end` follows wa4.
struct lm_work {
    double* diag;
    double* qtf;
    double* wa1;
    double* wa2;
    double* wa3;
    double* wa4;
    double* end;
};

lm_work split_work(double* work, int m, int n)
{
    lm_work w{};
    w.diag = work;
    w.qtf = w.diag + n;
    w.wa1 = w.qtf + n;
    w.wa2 = w.wa1 + n;
    w.wa3 = w.wa2 + n;
    w.wa4 = w.wa3 + n;
    w.end = w.wa4 + m;
    return w;
}

int reported_code(int info)
{
    return info == gradient_code ? orthogonality_code : info;
}

// A covariance that cannot be given is marked unknown, so no caller reads stale values.
void mark_covariance_unknown(int n, double* covar)
{
    const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::fill(covar, covar + count, std::numeric_limits<double>::quiet_NaN());
}

// Scales inverse(J transposed J), left by MINPACK's covar in fjac, by the residual variance.
bool write_covariance(int m, int n, int info, const double* fvec, double* fjac, const int* ipvt, double tol,
                      double* work, double* covar)
{
    // Only a run that reached its first step has factored the Jacobian and set ipvt.
    if (info <= 0) {
        wxLogWarning("qv_lmdif: no covariance: the fit stopped before its first step.");
        return false;
    }
    if (m <= n) {
        wxLogWarning("qv_lmdif: no covariance with %d residuals for %d parameters.", m, n);
        return false;
    }
    const double fnorm = enorm(m, fvec);
    const double scale = fnorm * fnorm / (m - n);
    if (!std::isfinite(scale)) {
        wxLogWarning("qv_lmdif: no covariance: the residuals are not finite.");
        return false;
    }
    ::covar(n, fjac, m, ipvt, tol, work);
    const auto un = static_cast<std::size_t>(n);
    const auto um = static_cast<std::size_t>(m);
    for (std::size_t i = 0; i < un; ++i) {
        for (std::size_t j = 0; j < un; ++j) {
            covar[i * un + j] = scale * fjac[i * um + j];
        }
    }
    return true;
}

} // namespace

void qv_lmder(lmder_function fcn, void* p, int m, int n, double* x, double* fvec, double* fjac, int ldfjac,
              double tol, int& info, int* ipvt)
{
    info = 0;
    if (n <= 0 || m < n || ldfjac < m || tol < 0) {
        return;
    }
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    malloc_array<double> work = allocate<double>(5 * un + static_cast<std::uint64_t>(m));
    if (!work) {
        wxLogError("qv_lmder: Cannot allocate work array for lmder routine.");
        return;
    }
    const lm_work w = split_work(work.get(), m, n);
    const double gtol = 0;
    const int maxfev = 100 * (n + 1);
    int nfev = 0;
    int njev = 0;
    info = lmder(fcn, p, m, n, x, fvec, fjac, ldfjac, tol, tol, gtol, maxfev, w.diag, lm_scaled_mode, lm_factor,
                 lm_no_printing, &nfev, &njev, ipvt, w.qtf, w.wa1, w.wa2, w.wa3, w.wa4);
    info = reported_code(info);
}

bool qv_lmdif(lmdif_function fcn, void* p, int m, int n, double* x, double* fvec, double tol, int& info,
              double* covar)
{
    info = 0;
    const bool covariance_wanted = covar != nullptr;
    if (n <= 0 || m < n || tol < 0) {
        if (covariance_wanted && n > 0) {
            mark_covariance_unknown(n, covar);
        }
        return !covariance_wanted;
    }
    malloc_array<int> ipvt = allocate<int>(static_cast<std::uint64_t>(n));
    if (!ipvt) {
        wxLogError("Cannot malloc integer work array for lmdif routine.");
        return !covariance_wanted;
    }
    const std::uint64_t um = static_cast<std::uint64_t>(m);
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    malloc_array<double> work = allocate<double>(um * un + 5 * un + um);
    if (!work) {
        wxLogError("Cannot malloc doublereal work array for lmdif routine.");
        return !covariance_wanted;
    }
    const lm_work w = split_work(work.get(), m, n);
    double* fjac = w.end;
    const double gtol = 0;
    const double epsfcn = 0;  // difference steps from the machine precision
    const int maxfev = 200 * (n + 1);
    int nfev = 0;
    info = lmdif(fcn, p, m, n, x, fvec, tol, tol, gtol, maxfev, epsfcn, w.diag, lm_scaled_mode, lm_factor,
                 lm_no_printing, &nfev, fjac, m, ipvt.get(), w.qtf, w.wa1, w.wa2, w.wa3, w.wa4);
    info = reported_code(info);
    if (!covariance_wanted) {
        return true;
    }
    if (write_covariance(m, n, info, fvec, fjac, ipvt.get(), tol, w.wa1, covar)) {
        return true;
    }
    mark_covariance_unknown(n, covar);
    return false;
}

double dpmpar_(const int* i)
{
    switch (*i) {
    case 1:
        return 2.22044604926e-16;
    case 2:
        return 2.22507385852e-308;
    case 3:
        return 1.79769313485e+308;
    default:
        wxLogError("Strange argument to dpmpar.");
        return -1;
    }
}

// MINPACK's C routines ask `dpmpar` for their machine constants; this definition takes
// precedence over the library's, so they work with the program's constants above.
extern "C" double dpmpar(int i)
{
    return dpmpar_(&i);
}
