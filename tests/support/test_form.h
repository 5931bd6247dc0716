#pragma once
// How many cases a slow table draws. The unit test runs under the sanitizers, which take 10 to
// 30 times as long, so it draws a few cases; the same source built as the test's full form
// (qv_add_test FULL_FORM, optimised) draws them all.

#if defined(QV_TEST_FULL_FORM)
inline constexpr bool full_form = true;
#else
inline constexpr bool full_form = false;
#endif

// The full count in the full form, the light one in the unit test.
constexpr int draws(int full, int light) { return full_form ? full : light; }
