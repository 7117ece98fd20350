// SPDX-License-Identifier: MIT
/*
 * Reading and printing numbers for corvasa-eval, by its own code rather
 * than the C library's, whose results differ between targets (not every
 * strtod rounds in the current direction, and NaN payloads are each
 * library's own): decimals and hex floats rounded correctly in a chosen
 * direction, whatever their length, the shortest decimal that reads back
 * exactly, hex floats, NaN with its sign and payload.  Only the digits of a
 * decimal come from printf's %e, correctly rounded to nearest wherever this
 * program is built.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include "numbers.h"

#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- bits of a double --------------------------------------------------- */

#define SIGN_BIT (UINT64_C(1) << 63)
#define QUIET_BIT (UINT64_C(1) << 51)
#define PAYLOAD_MASK (QUIET_BIT - 1)
#define INFINITY_BITS UINT64_C(0x7ff0000000000000)
#define LARGEST_FINITE_BITS UINT64_C(0x7fefffffffffffff)

uint64_t bits_of(double v) {
  uint64_t u;
  memcpy(&u, &v, sizeof u);
  return u;
}

static double double_of(uint64_t u) {
  double v;
  memcpy(&v, &u, sizeof v);
  return v;
}

static int is_nan_bits(uint64_t u) { return (u & ~SIGN_BIT) > INFINITY_BITS; }

/* ---- big integers, for reading decimals exactly ------------------------- */

/* 4096 bits: the widest numbers read_decimal forms are 10^1131 (for 801
 * digits that begin at 10^-331) times 2^63, 3821 bits, and the quotient's
 * dividend of about as many. */
enum { BIG_LIMBS = 128 };

struct big {
  uint32_t limb[BIG_LIMBS]; /* the least significant first */
  int n;                    /* limbs in use; the top one is not zero */
};

static void big_set(struct big *b, uint32_t v) {
  b->limb[0] = v;
  b->n = v != 0;
}

static void big_trim(struct big *b) {
  while (b->n && !b->limb[b->n - 1]) --b->n;
}

/* b = b factor + addend */
static void big_multiply_add(struct big *b, uint32_t factor, uint32_t addend) {
  uint64_t carry = addend;
  for (int i = 0; i < b->n; ++i) {
    carry += (uint64_t)b->limb[i] * factor;
    b->limb[i] = (uint32_t)carry;
    carry >>= 32;
  }
  if (carry) b->limb[b->n++] = (uint32_t)carry;
}

/* b = b 10^k */
static void big_scale_by_ten(struct big *b, long long k) {
  for (; k >= 9; k -= 9) big_multiply_add(b, 1000000000u, 0);
  uint32_t factor = 1;
  while (k-- > 0) factor *= 10;
  big_multiply_add(b, factor, 0);
}

static int big_bits(const struct big *b) {
  return b->n ? 32 * b->n - __builtin_clz(b->limb[b->n - 1]) : 0;
}

/* b = b 2^s */
static void big_shift_left(struct big *b, int s) {
  const int words = s / 32, bits = s % 32, n = b->n;
  if (!n) return;
  b->limb[n + words] = bits ? b->limb[n - 1] >> (32 - bits) : 0;
  for (int i = n - 1; i > 0; --i)
    b->limb[i + words] = bits ? b->limb[i] << bits | b->limb[i - 1] >> (32 - bits) : b->limb[i];
  b->limb[words] = b->limb[0] << bits;
  memset(b->limb, 0, sizeof b->limb[0] * (size_t)words);
  b->n = n + words + 1;
  big_trim(b);
}

/* b = floor(b / 2) */
static void big_halve(struct big *b) {
  for (int i = 0; i < b->n; ++i) b->limb[i] = b->limb[i] >> 1 | (i + 1 < b->n ? b->limb[i + 1] << 31 : 0);
  big_trim(b);
}

static int big_compare(const struct big *a, const struct big *b) {
  if (a->n != b->n) return a->n < b->n ? -1 : 1;
  for (int i = a->n - 1; i >= 0; --i)
    if (a->limb[i] != b->limb[i]) return a->limb[i] < b->limb[i] ? -1 : 1;
  return 0;
}

/* a = a - b, for a >= b */
static void big_subtract(struct big *a, const struct big *b) {
  uint64_t borrow = 0;
  for (int i = 0; i < a->n; ++i) {
    const uint64_t d = (uint64_t)a->limb[i] - (i < b->n ? b->limb[i] : 0) - borrow;
    a->limb[i] = (uint32_t)d;
    borrow = d >> 63;
  }
  big_trim(a);
}

/* floor(a / b), for a < b 2^64, and whether a remainder is left; a is
 * used up. */
static uint64_t big_quotient(struct big *a, const struct big *b, int *inexact) {
  struct big step = *b;
  uint64_t q = 0;
  big_shift_left(&step, 63);
  for (int i = 63; i >= 0; --i, big_halve(&step))
    if (big_compare(a, &step) >= 0) {
      big_subtract(a, &step);
      q |= UINT64_C(1) << i;
    }
  *inexact = a->n != 0;
  return q;
}

/* ---- reading numbers ---------------------------------------------------- */

static int hex_digit(int c) {
  c = lower(c);
  return is_digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* Whether rounding in this direction takes a value of this sign away from
 * zero (up for a positive value, down for a negative one). */
static int rounds_away(int rounding, int negative) { return rounding == (negative ? FE_DOWNWARD : FE_UPWARD); }

/* The magnitude (q + f) 2^e, 0 <= f < 1 and f > 0 if inexact, with the
 * sign, rounded to a double in the direction given, as a correctly
 * rounded strtod rounds it: beyond the largest double to inf or to the
 * largest double, below the smallest subnormal to it or to zero. */
static double round_to_double(uint64_t q, long long e, int inexact, int negative, int rounding) {
  const uint64_t sign = negative ? SIGN_BIT : 0;
  if (!q) return double_of(sign); /* a zero */
  const long long top = e + 63 - __builtin_clzll(q); /* 2^top <= the magnitude < 2^(top + 1) */
  if (top > 1023)
    return double_of(sign | (rounding == FE_TONEAREST || rounds_away(rounding, negative) ? INFINITY_BITS
                                                                                         : LARGEST_FINITE_BITS));
  const long long unit = top - 52 > -1074 ? top - 52 : -1074; /* the weight of the last bit kept */
  const long long shift = unit - e;
  uint64_t kept = 0;
  int half = 0, rest = 1; /* the bit below the last one kept, and whether any below it is set */
  if (shift <= 0) {
    kept = q << -shift;
    rest = inexact;
  } else if (shift <= 64) {
    kept = shift == 64 ? 0 : q >> shift;
    half = (int)(q >> (shift - 1) & 1);
    rest = inexact || (q & ((UINT64_C(1) << (shift - 1)) - 1)) != 0;
  }
  const int up =
      rounding == FE_TONEAREST ? half && (rest || (kept & 1)) : rounds_away(rounding, negative) && (half || rest);
  /* For a subnormal the exponent field is 0 and kept < 2^52; a carry out
   * of the significand moves the exponent up, to inf past the largest. */
  return double_of(sign | (((uint64_t)(unit + 1074) << 52) + kept + (uint64_t)up));
}

/* The exponent part, if there is one: the letter (e or p, any case) and
 * [+-]digits, saturated far beyond any exponent that reaches a double.
 * Returns 0 for a letter without digits. */
static int read_exponent(const char **p, int letter, long long *exponent) {
  *exponent = 0;
  if (lower(**p) != letter) return 1;
  const int negative = (*p)[1] == '-';
  const char *q = *p + 1 + (negative || (*p)[1] == '+');
  long long v = 0;
  if (!is_digit(*q)) return 0;
  for (; is_digit(*q); ++q)
    if (v < 1000000000000000LL) v = v * 10 + (*q - '0');
  *exponent = negative ? -v : v;
  *p = q;
  return 1;
}

/* Significant decimal digits kept: a double or the midpoint of two has at
 * most 767, so the digits beyond decide nothing but whether one of them is
 * not zero, which a 1 digit after the kept ones stands for. */
enum { KEPT_DIGITS = 800 };

/* digits [. digits] [e [+-] digits] after the sign, rounded in the
 * direction given.  The value is D 10^k for the digits D; the quotient by a
 * power of two or of ten gives its leading 64 bits and whether any is left
 * below them. */
static enum scan read_decimal(const char *p, int negative, int rounding, double *out) {
  struct big a, b;
  long long exponent = 0, e = 0;
  int kept = 0, seen_digit = 0, in_fraction = 0, dropped = 0;
  big_set(&a, 0);
  for (;; ++p) {
    if (*p == '.' && !in_fraction) {
      in_fraction = 1;
      continue;
    }
    if (!is_digit(*p)) break;
    seen_digit = 1;
    const int d = *p - '0';
    if (kept == 0 && d == 0) {
      exponent -= in_fraction;
    } else if (kept < KEPT_DIGITS) {
      big_multiply_add(&a, 10, (uint32_t)d);
      ++kept;
      exponent -= in_fraction;
    } else {
      dropped |= d != 0;
      exponent += !in_fraction;
    }
  }
  if (!seen_digit || !read_exponent(&p, 'e', &e) || *p) return SCAN_NOT_A_NUMBER;
  exponent += e;
  if (!kept) {
    *out = round_to_double(0, 0, 0, negative, rounding);
    return SCAN_OK;
  }
  if (dropped) { /* a 1 digit for the dropped ones */
    big_multiply_add(&a, 10, 1);
    ++kept;
    --exponent;
  }
  /* 10^(magnitude - 1) <= the value < 10^magnitude */
  const long long magnitude = exponent + kept;
  if (magnitude > 310 || magnitude < -330) { /* beyond 2^1024, or below 2^-1075: as far beyond as 2^+-4096 */
    *out = round_to_double(UINT64_C(1) << 63, magnitude > 0 ? 4096 : -4096, 1, negative, rounding);
    return SCAN_OK;
  }
  big_set(&b, 1);
  big_scale_by_ten(exponent >= 0 ? &a : &b, exponent >= 0 ? exponent : -exponent);
  const int scale = 63 - (big_bits(&a) - big_bits(&b)); /* 2^62 <= a 2^scale / b < 2^64 */
  big_shift_left(scale >= 0 ? &a : &b, scale >= 0 ? scale : -scale);
  int inexact;
  const uint64_t q = big_quotient(&a, &b, &inexact);
  *out = round_to_double(q, -scale, inexact, negative, rounding);
  return SCAN_OK;
}

/* hexdigits [. hexdigits] [p [+-] digits] after the sign and 0x: the
 * leading 64 bits and whether any below them is set. */
static enum scan read_hex(const char *p, int negative, int rounding, double *out) {
  uint64_t q = 0;
  long long exponent = 0, e = 0;
  int kept = 0, seen_digit = 0, in_fraction = 0, dropped = 0;
  for (;; ++p) {
    if (*p == '.' && !in_fraction) {
      in_fraction = 1;
      continue;
    }
    const int d = hex_digit(*p);
    if (d < 0) break;
    seen_digit = 1;
    if (kept == 0 && d == 0) {
      exponent -= 4 * in_fraction;
    } else if (kept < 16) {
      q = q << 4 | (uint64_t)d;
      ++kept;
      exponent -= 4 * in_fraction;
    } else {
      dropped |= d != 0;
      exponent += 4 * !in_fraction;
    }
  }
  if (!seen_digit || !read_exponent(&p, 'p', &e) || *p) return SCAN_NOT_A_NUMBER;
  *out = round_to_double(q, exponent + e, dropped, negative, rounding);
  return SCAN_OK;
}

/* A NaN payload: decimal digits, or hex digits after 0x. */
static enum scan scan_payload(const char **p, uint64_t *payload) {
  const int hex = (*p)[0] == '0' && lower((*p)[1]) == 'x';
  const int base = hex ? 16 : 10;
  const char *digits = *p + 2 * hex, *q = digits;
  for (*payload = 0;; ++q) {
    const int digit = hex_digit(*q);
    if (digit < 0 || digit >= base) break;
    *payload = *payload * (unsigned)base + (unsigned)digit;
    if (*payload > PAYLOAD_MASK) return SCAN_PAYLOAD_TOO_WIDE;
  }
  *p = q;
  return q == digits ? SCAN_NOT_A_NUMBER : SCAN_OK;
}

/* [+-]nan or [+-]nan(PAYLOAD), any case: the quiet NaN with that sign and
 * payload.  Returns -1 for a word that does not begin like a NaN. */
static int scan_nan(const char *text, double *out) {
  const char *p = text + (text[0] == '+' || text[0] == '-');
  uint64_t payload = 0;
  if (lower(p[0]) != 'n' || lower(p[1]) != 'a' || lower(p[2]) != 'n') return -1;
  p += 3;
  if (*p == '(') {
    ++p;
    const enum scan s = scan_payload(&p, &payload);
    if (s != SCAN_OK) return s;
    if (*p++ != ')') return SCAN_NOT_A_NUMBER;
  }
  if (*p) return SCAN_NOT_A_NUMBER;
  *out = double_of((text[0] == '-' ? SIGN_BIT : 0) | INFINITY_BITS | QUIET_BIT | payload);
  return SCAN_OK;
}

static int is_word_ignoring_case(const char *text, const char *word) {
  for (; *word; ++text, ++word)
    if (lower(*text) != *word) return 0;
  return *text == '\0';
}

/* A decimal or hex float, rounded to a double in the direction given;
 * inf, infinity or a NaN. */
enum scan scan_double(const char *text, int rounding, double *out) {
  const int nan = scan_nan(text, out);
  if (nan >= 0) return (enum scan)nan;
  const int negative = text[0] == '-';
  const char *p = text + (negative || text[0] == '+');
  if (is_word_ignoring_case(p, "inf") || is_word_ignoring_case(p, "infinity")) {
    *out = double_of((negative ? SIGN_BIT : 0) | INFINITY_BITS);
    return SCAN_OK;
  }
  if (p[0] == '0' && lower(p[1]) == 'x') return read_hex(p + 2, negative, rounding, out);
  return read_decimal(p, negative, rounding, out);
}

/* A decimal integer (010 is ten) in the Int32 range, of any length. */
enum scan scan_int32(const char *text, double *out) {
  const int negative = text[0] == '-';
  const char *p = text + (negative || text[0] == '+');
  const long long beyond = (long long)INT32_MAX + 1; /* 2^31, in range only as -2^31 */
  long long v = 0;
  if (!is_digit(*p)) return SCAN_NOT_AN_INTEGER;
  for (; is_digit(*p); ++p)
    if (v <= beyond) v = v * 10 + (*p - '0'); /* once past 2^31, it stays past */
  if (*p) return SCAN_NOT_AN_INTEGER;
  if (v > beyond || (v == beyond && !negative)) return SCAN_OUT_OF_RANGE;
  *out = (double)(negative ? -v : v);
  return SCAN_OK;
}

/* ---- printing numbers --------------------------------------------------- */

/* The shortest decimal that reads back as v (finite v): fixed notation for
 * decimal exponents -4 to 15 (0.001, 2147483647), else 1e+16. */
static void shortest(double v, char *out, size_t size) {
  int digits = 1;
  for (; digits < 17; ++digits) {
    double back;
    snprintf(out, size, "%.*e", digits - 1, v);
    if (scan_double(out, FE_TONEAREST, &back) == SCAN_OK && back == v) break;
  }
  snprintf(out, size, "%.*e", digits - 1, v);
  const int exponent = atoi(strchr(out, 'e') + 1), decimals = digits - 1 - exponent;
  if (exponent >= -4 && exponent <= 15) snprintf(out, size, "%.*f", decimals > 0 ? decimals : 0, v);
}

/* A double as decimal: inf, -inf, nan, -nan, nan(0x123) (payload without
 * the quiet bit), snan(0x1) for a signalling NaN. */
void format_double(double v, char *out, size_t size) {
  const uint64_t u = bits_of(v), payload = u & PAYLOAD_MASK;
  const char *sign = u >> 63 ? "-" : "";
  if (is_nan_bits(u)) {
    const char *kind = u & QUIET_BIT ? "nan" : "snan";
    if (payload)
      snprintf(out, size, "%s%s(0x%llx)", sign, kind, (unsigned long long)payload);
    else
      snprintf(out, size, "%s%s", sign, kind);
  } else if ((u & ~SIGN_BIT) == INFINITY_BITS) {
    snprintf(out, size, "%sinf", sign);
  } else {
    shortest(v, out, size);
  }
}

/* A double as a hex float, 0x1.8p+1, subnormals as 0x0.0000000000001p-1022;
 * a NaN as its 64 bits. */
void format_hex(double v, char *out, size_t size) {
  const uint64_t u = bits_of(v), mantissa = u & UINT64_C(0xfffffffffffff);
  const int biased = (int)(u >> 52 & 0x7ff);
  const char *sign = u >> 63 ? "-" : "";
  if (is_nan_bits(u)) {
    snprintf(out, size, "0x%016llx", (unsigned long long)u);
    return;
  }
  if (biased == 0x7ff) {
    snprintf(out, size, "%sinf", sign);
    return;
  }
  char digits[16];
  snprintf(digits, sizeof digits, "%013llx", (unsigned long long)mantissa);
  for (size_t n = strlen(digits); n > 0 && digits[n - 1] == '0'; --n) digits[n - 1] = '\0';
  const int exponent = biased ? biased - 1023 : mantissa ? -1022 : 0;
  snprintf(out, size, "%s0x%d%s%sp%+d", sign, biased != 0, digits[0] ? "." : "", digits, exponent);
}
