// SPDX-License-Identifier: MIT
// Unsigned 128-bit integers for the runtime's fixed-point arithmetic.
//
// x86-64 has them natively; on 32-bit x86 a small class gives the same
// operations from 32-bit pieces.  Either way the results are the same bits,
// which is what makes the runtime's results the same on every target.
#pragma once

#include <stdint.h>

namespace corvasa {
namespace runtime {

#if defined(__SIZEOF_INT128__)

using u128 = unsigned __int128;

constexpr u128 make_u128(uint64_t h, uint64_t l) { return (static_cast<u128>(h) << 64) | l; }
constexpr uint64_t hi(u128 v) { return static_cast<uint64_t>(v >> 64); }
constexpr uint64_t lo(u128 v) { return static_cast<uint64_t>(v); }
inline u128 mul64(uint64_t a, uint64_t b) { return static_cast<u128>(a) * b; }

#else

class u128 {
 public:
  u128() = default;
  constexpr u128(uint64_t v) : h_(0), l_(v) {}  // NOLINT: as the native type converts
  constexpr u128(uint64_t h, uint64_t l) : h_(h), l_(l) {}

  constexpr uint64_t high() const { return h_; }
  constexpr uint64_t low() const { return l_; }

  friend constexpr u128 operator+(u128 a, u128 b) {
    const uint64_t l = a.l_ + b.l_;
    return u128(a.h_ + b.h_ + (l < a.l_), l);
  }
  friend constexpr u128 operator-(u128 a, u128 b) { return u128(a.h_ - b.h_ - (a.l_ < b.l_), a.l_ - b.l_); }
  friend constexpr u128 operator-(u128 a) { return u128(0) - a; }
  friend constexpr u128 operator&(u128 a, u128 b) { return u128(a.h_ & b.h_, a.l_ & b.l_); }
  friend constexpr u128 operator|(u128 a, u128 b) { return u128(a.h_ | b.h_, a.l_ | b.l_); }
  friend constexpr u128 operator^(u128 a, u128 b) { return u128(a.h_ ^ b.h_, a.l_ ^ b.l_); }
  friend constexpr u128 operator~(u128 a) { return u128(~a.h_, ~a.l_); }
  friend constexpr u128 operator<<(u128 a, int n) {
    return n == 0 ? a : n >= 64 ? u128(a.l_ << (n - 64), 0) : u128((a.h_ << n) | (a.l_ >> (64 - n)), a.l_ << n);
  }
  friend constexpr u128 operator>>(u128 a, int n) {
    return n == 0 ? a : n >= 64 ? u128(0, a.h_ >> (n - 64)) : u128(a.h_ >> n, (a.l_ >> n) | (a.h_ << (64 - n)));
  }
  friend u128 operator*(u128 a, u128 b);
  friend constexpr bool operator==(u128 a, u128 b) { return a.h_ == b.h_ && a.l_ == b.l_; }
  friend constexpr bool operator!=(u128 a, u128 b) { return !(a == b); }
  friend constexpr bool operator<(u128 a, u128 b) { return a.h_ < b.h_ || (a.h_ == b.h_ && a.l_ < b.l_); }
  friend constexpr bool operator>(u128 a, u128 b) { return b < a; }
  friend constexpr bool operator<=(u128 a, u128 b) { return !(b < a); }
  friend constexpr bool operator>=(u128 a, u128 b) { return !(a < b); }
  u128 &operator+=(u128 b) { return *this = *this + b; }
  u128 &operator-=(u128 b) { return *this = *this - b; }
  u128 &operator|=(u128 b) { return *this = *this | b; }
  u128 &operator<<=(int n) { return *this = *this << n; }
  u128 &operator>>=(int n) { return *this = *this >> n; }
  explicit constexpr operator uint64_t() const { return l_; }
  explicit constexpr operator bool() const { return (h_ | l_) != 0; }

 private:
  uint64_t h_, l_;
};

constexpr u128 make_u128(uint64_t h, uint64_t l) { return u128(h, l); }
constexpr uint64_t hi(u128 v) { return v.high(); }
constexpr uint64_t lo(u128 v) { return v.low(); }

// Four 32 x 32 -> 64 products; the middle sum cannot overflow 128 bits.
inline u128 mul64(uint64_t a, uint64_t b) {
  const uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32, b0 = static_cast<uint32_t>(b), b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
  return u128(p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | static_cast<uint32_t>(p00));
}

inline u128 operator*(u128 a, u128 b) {
  const u128 p = mul64(a.l_, b.l_);
  return u128(p.h_ + a.l_ * b.h_ + a.h_ * b.l_, p.l_);
}

#endif

// High half of the 128-bit product.
inline uint64_t mulhi(uint64_t a, uint64_t b) { return hi(mul64(a, b)); }


// v >> n and v << n for 0 <= n < 64, in single-word shifts: what the
// compilers make of a 128-bit shift, shrd and shld, takes three cycles on
// AMD's Zen 2 and does not overlap with the next one.
inline u128 shr128(u128 v, int n) { return make_u128(hi(v) >> n, (lo(v) >> n) | ((hi(v) << 1) << (63 - n))); }
inline u128 shl128(u128 v, int n) { return make_u128((hi(v) << n) | ((lo(v) >> 1) >> (63 - n)), lo(v) << n); }

// v >> n for 0 <= n < 128, the same way, with a select for n >= 64.
inline u128 shr128_any(u128 v, int n) {
  const u128 r = shr128(v, n & 63);
  return n < 64 ? r : make_u128(0, hi(r));
}

// Signed values in u128s, two's complement; nothing here branches on a sign.
// (The native conversion: GCC builds make_u128(m, m) with a multiplication.)
inline u128 from_signed(int64_t v) {
#if defined(__SIZEOF_INT128__)
  return static_cast<u128>(static_cast<__int128>(v));
#else
  return make_u128(static_cast<uint64_t>(v >> 63), static_cast<uint64_t>(v));
#endif
}
inline bool is_negative(u128 v) { return static_cast<int64_t>(hi(v)) < 0; }

// Arithmetic right shift, 0 <= n < 128.
inline u128 sar(u128 v, int n) {
#if defined(__SIZEOF_INT128__)
  if (n < 64)
    return make_u128(static_cast<uint64_t>(static_cast<int64_t>(hi(v)) >> n), lo(shr128(v, n)));
  return static_cast<u128>(static_cast<__int128>(v) >> n);
#else
  const int64_t h = static_cast<int64_t>(hi(v));
  if (n >= 64) return from_signed(h >> (n - 64));
  return n == 0 ? v : make_u128(static_cast<uint64_t>(h >> n), (lo(v) >> n) | (hi(v) << (64 - n)));
#endif
}

// v, or -v when neg.
inline u128 negate_if(u128 v, bool neg) {
  const u128 m = from_signed(-static_cast<int64_t>(neg));
  return (v ^ m) - m;
}

// The full signed product.
inline u128 smul64(int64_t a, int64_t b) {
#if defined(__SIZEOF_INT128__)
  return static_cast<u128>(static_cast<__int128>(a) * b);
#else
  const u128 p = mul64(static_cast<uint64_t>(a), static_cast<uint64_t>(b));
  return p - (u128((static_cast<uint64_t>(a >> 63) & static_cast<uint64_t>(b)) +
                   (static_cast<uint64_t>(b >> 63) & static_cast<uint64_t>(a)))
              << 64);
#endif
}

// High half of the signed product.
inline int64_t smulhi(int64_t a, int64_t b) { return static_cast<int64_t>(hi(smul64(a, b))); }

// The full product of an unsigned and a signed value.
inline u128 mul_us(uint64_t a, int64_t b) {
  return mul64(a, static_cast<uint64_t>(b)) - (u128(a & static_cast<uint64_t>(b >> 63)) << 64);
}

// High half of an unsigned by signed product.
inline int64_t mulhi_us(uint64_t a, int64_t b) {
  return static_cast<int64_t>(mulhi(a, static_cast<uint64_t>(b)) - (a & static_cast<uint64_t>(b >> 63)));
}

// n / d and n % d when the quotient fits in 32 bits (n < d 2^32): one divl
// on 32-bit x86, where the compiler would call a library routine.
inline uint32_t udiv64_32(uint64_t n, uint32_t d, uint32_t *rem) {
#if defined(__i386__)
  uint32_t q, r;
  asm("divl %4" : "=a"(q), "=d"(r) : "a"(static_cast<uint32_t>(n)), "d"(static_cast<uint32_t>(n >> 32)), "rm"(d));
  *rem = r;
  return q;
#else
  *rem = static_cast<uint32_t>(n % d);
  return static_cast<uint32_t>(n / d);
#endif
}

inline int clz64(uint64_t v) { return __builtin_clzll(v); }  // v != 0
// Trailing zeros of v != 0 (32-bit x86 would call a library routine).
inline int ctz64(uint64_t v) {
  const uint32_t l = static_cast<uint32_t>(v);
  return l ? __builtin_ctz(l) : 32 + __builtin_ctz(static_cast<uint32_t>(v >> 32));
}
inline int clz128(u128 v) { return hi(v) ? clz64(hi(v)) : 64 + clz64(lo(v)); }  // v != 0

}  // namespace runtime
}  // namespace corvasa
