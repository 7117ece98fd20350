// SPDX-License-Identifier: MIT
/* The functions of the benchmark's reference library (least_cost.c). */
#ifndef CORVASA_BENCH_LEAST_COST_H
#define CORVASA_BENCH_LEAST_COST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Pastes each name into a double(double) prototype, so OptSin declares least_OptSin. The benchmark
// calls every name listed here, so each needs its LEAST definition in least_cost.c or the link
// fails.
#define CORVASA_BENCH_LEAST(E) double least_##E(double x);
CORVASA_BENCH_LEAST(OptExp) CORVASA_BENCH_LEAST(OptLN) CORVASA_BENCH_LEAST(OptLog10) CORVASA_BENCH_LEAST(OptSin)
CORVASA_BENCH_LEAST(OptCos) CORVASA_BENCH_LEAST(OptTan) CORVASA_BENCH_LEAST(OptArcSin)
CORVASA_BENCH_LEAST(OptArcCos) CORVASA_BENCH_LEAST(OptArcTan) CORVASA_BENCH_LEAST(OptSinH)
CORVASA_BENCH_LEAST(OptCosH) CORVASA_BENCH_LEAST(OptTanH) CORVASA_BENCH_LEAST(OptCot) CORVASA_BENCH_LEAST(OptCsc)
CORVASA_BENCH_LEAST(OptSec) CORVASA_BENCH_LEAST(OptCotH) CORVASA_BENCH_LEAST(OptCscH)
CORVASA_BENCH_LEAST(OptSecH) CORVASA_BENCH_LEAST(OptArcCot) CORVASA_BENCH_LEAST(OptArcCsc)
CORVASA_BENCH_LEAST(OptArcSec) CORVASA_BENCH_LEAST(OptArcSinH) CORVASA_BENCH_LEAST(OptArcCosH)
CORVASA_BENCH_LEAST(OptArcTanH) CORVASA_BENCH_LEAST(OptArcCotH) CORVASA_BENCH_LEAST(OptArcCscH)
CORVASA_BENCH_LEAST(OptArcSecH)
#undef CORVASA_BENCH_LEAST

double least_OptPower(double x, double y);

int32_t ref_OptFloor(double x);
int32_t ref_OptCeil(double x);
// The operand order decides NaN: a comparison with NaN is false and picks b, so (NaN, 3) gives 3
// and (3, NaN) gives NaN.
double ref_OptMinD(double a, double b);
double ref_OptMaxD(double a, double b);
int32_t ref_OptMinI(int32_t a, int32_t b);
int32_t ref_OptMaxI(int32_t a, int32_t b);
// 5 gives 5 * 4 * 3 * 2 = 120; x <= 1 and NaN never enter the loop and give 1.
double ref_OptFact(double x);

#ifdef __cplusplus
}
#endif

#endif
