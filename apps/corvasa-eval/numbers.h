// SPDX-License-Identifier: MIT
/* Reading and printing numbers for corvasa-eval, the same text on every
 * target (numbers.c). */
#ifndef CORVASA_EVAL_NUMBERS_H
#define CORVASA_EVAL_NUMBERS_H

#include <stddef.h>
#include <stdint.h>

enum scan { SCAN_OK, SCAN_NOT_A_NUMBER, SCAN_OUT_OF_RANGE, SCAN_PAYLOAD_TOO_WIDE, SCAN_NOT_AN_INTEGER };

/* A decimal or hex float rounded to a double in the direction given (FE_*),
 * as a correctly rounded strtod rounds it, overflow and underflow included;
 * inf, infinity, nan, nan(PAYLOAD), any case, with a sign or none. */
enum scan scan_double(const char *text, int rounding, double *out);

/* A decimal integer in the Int32 range, of any length (010 is ten). */
enum scan scan_int32(const char *text, double *out);

/* The shortest decimal that reads back exactly; inf, -inf, nan, -nan,
 * nan(0x123), snan(0x1). */
void format_double(double v, char *out, size_t size);

/* A hex float (0x1.8p+1, 0x0.0000000000001p-1022, inf); a NaN as its bits. */
void format_hex(double v, char *out, size_t size);

uint64_t bits_of(double v);

static inline int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
static inline int is_digit(int c) { return c >= '0' && c <= '9'; }
static inline int is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

#endif
