// SPDX-License-Identifier: MIT
/* The C call the Python package's ufuncs are measured against: an export
 * called along an array, element by element, in a shared library of its own
 * (as the ufuncs' loops are in the extension), reaching the export through a
 * function pointer (as they do).  Built with gcc -O2 and nothing else. */
#include <stddef.h>
#include <stdint.h>

void corvasa_loop_d1(double (*f)(double), const double *x, double *y, size_t n) {
  for (size_t i = 0; i < n; ++i) y[i] = f(x[i]);
}

void corvasa_loop_d2(double (*f)(double, double), const double *a, const double *b, double *y, size_t n) {
  for (size_t i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
}

void corvasa_loop_i1(int32_t (*f)(double), const double *x, int32_t *y, size_t n) {
  for (size_t i = 0; i < n; ++i) y[i] = f(x[i]);
}

void corvasa_loop_i2(int32_t (*f)(int32_t, int32_t), const int32_t *a, const int32_t *b, int32_t *y, size_t n) {
  for (size_t i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
}
