#pragma once
// Levenberg-Marquardt least-squares drivers over MINPACK, with fixed solver settings and
// their own work arrays. Two-dimensional arrays are stored column after column.
//
// Result codes (info) are MINPACK's: 0 improper input; 1 to 4 convergence by the reduction,
// step or orthogonality tests; 5 too many function evaluations; 6 and 7 tolerance too small;
// a negative code when the caller's function stopped the run. MINPACK's 8 (gradient
// orthogonal to machine precision) is reported as 4.

// The caller's function for qv_lmder: fills fvec (iflag 1) or the ldfjac x n Jacobian fjac
// (iflag 2) at x; returns a negative value to stop.
using lmder_function = int (*)(void* p, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac,
                               int iflag);
// The caller's function for qv_lmdif: fills fvec at x; returns a negative value to stop.
using lmdif_function = int (*)(void* p, int m, int n, const double* x, double* fvec, int iflag);

// Minimises the sum of squares of m residuals in n parameters with an analytic Jacobian. `tol`
// is both the relative-reduction and the relative-step tolerance. On return x holds the
// solution, fvec the residuals there, fjac MINPACK's factored form and ipvt (n entries) the
// column permutation. n <= 0, m < n, ldfjac < m or tol < 0 give info 0 with x unchanged.
void qv_lmder(lmder_function fcn, void* p, int m, int n, double* x, double* fvec, double* fjac, int ldfjac,
              double tol, int& info, int* ipvt);

// The same with a forward-difference Jacobian. When `covar` is not null it receives the n x n
// covariance of the parameters. Returns false when a covariance was asked for and cannot be
// given: improper input (info 0, not reported), or, each reported in the log, no memory, a run
// stopped before its first step, or no more residuals than parameters. Covar is then filled
// with NaN, except when n <= 0 or memory ran out (n x n may itself be beyond memory then).
bool qv_lmdif(lmdif_function fcn, void* p, int m, int n, double* x, double* fvec, double tol, int& info,
              double* covar);

extern "C" {
// Machine constants of double precision for MINPACK: 1 the relative precision, 2 the smallest
// magnitude, 3 the largest magnitude; any other argument is reported and gives -1.
double dpmpar_(const int* i);
}
