// SPDX-License-Identifier: MIT
/*
 * corvasa_env.h - the calling thread's floating-point environment, for hosts
 * of Corvasa.  Header only, C and C++; nothing here is exported by the
 * library.
 *
 * Corvasa's functions work in the environment of the thread that calls them:
 * the x87 precision setting (24, 53 or 64 bits), the rounding direction and
 * the exception masks.  Its documented values are those of 53-bit precision,
 * rounding to nearest and every exception masked (x87 control word 0x27F, the
 * start-up setting of 32-bit MSVC programs).  Most toolchains start elsewhere:
 * Linux and MinGW programs at 0x37F (64-bit precision), Free Pascal at 0x1372
 * (64-bit, with invalid operation, division by zero and overflow unmasked),
 * Direct3D 9 threads at 24-bit precision.
 *
 *   corvasa_use_default_environment();         0x27F, for the rest of the thread
 *
 *   corvasa_environment saved;                 one block in another setting
 *   corvasa_save_environment(&saved);
 *   corvasa_set_environment(64, CORVASA_ROUND_UP, CORVASA_EXCEPT_ALL);
 *   ...
 *   corvasa_restore_environment(&saved);
 *
 *   { corvasa::environment_guard g{53, corvasa::rounding::nearest}; ... }   C++
 *
 *   corvasa_reset_x87(cw);                     in a handler that caught an
 *                                              x87 trap raised in Corvasa
 *
 * The rounding direction and the exception masks are set in the x87 control
 * word and, where the processor has SSE, in MXCSR too, so that SSE code (the
 * host's own, and the C math library's in a Corvasa built on the platform's
 * math) rounds and traps alike.  Precision exists only on the x87.  The
 * getters read the x87 control word, which Corvasa follows.  Status flags are left alone, with one exception: installing a
 * control word clears the x87 flags of the exceptions it unmasks, because the
 * x87 would otherwise deliver each as a trap at the next floating-point
 * instruction, far from the operation that raised it (a masked block that
 * raised "invalid" would trap in the host after it restored Free Pascal's
 * control word).
 *
 * For GCC and Clang (x86, x86-64) and for MSVC (x86, x64).  x64 MSVC has
 * no inline assembly, and its C runtime cannot set the x87 precision: there
 * the x87 words go through an FXSAVE image, with the compiler's intrinsics
 * (CORVASA_ENV_INTRINSICS has GCC and Clang do the same).
 *
 * As with fesetround, a compiler may move the host's own floating-point
 * arithmetic across these calls unless told not to (GCC: -frounding-math;
 * MSVC: #pragma fenv_access (on)); calls into the library are never moved
 * across them.
 */
#ifndef CORVASA_ENV_H
#define CORVASA_ENV_H

#include <stdint.h>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__)) && !defined(CORVASA_ENV_INTRINSICS)
#  define CORVASA_ENV_GNU_ASM 1
#  if defined(__i386__)
#    include <cpuid.h>
#  endif
#  define CORVASA_ENV_INLINE static __inline__
#elif defined(_MSC_VER) && defined(_M_IX86)
#  define CORVASA_ENV_MSVC_ASM 1
#  define CORVASA_ENV_INLINE static __inline
#elif (defined(_MSC_VER) && defined(_M_X64) && !defined(_M_ARM64EC)) || \
    (defined(CORVASA_ENV_INTRINSICS) && defined(__x86_64__))
/* x64 MSVC has no inline assembly, and its C runtime cannot set the x87
 * precision: the x87 words go through FXSAVE and FXRSTOR, which it has as
 * intrinsics.  GCC and Clang take this branch too where CORVASA_ENV_INTRINSICS
 * is defined. */
#  define CORVASA_ENV_X64_INTRINSICS 1
#  include <immintrin.h>
#  if defined(_MSC_VER) && !defined(__clang__)
#    define CORVASA_ENV_INLINE static __inline
#    define CORVASA_ENV_NOINLINE static __declspec(noinline)
#  else
#    define CORVASA_ENV_INLINE static __inline__
#    define CORVASA_ENV_NOINLINE static __attribute__((__noinline__))
#  endif
#else
#  error "corvasa_env.h needs GCC or Clang on x86 or x86-64, or MSVC on x86 or x64"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The rounding directions, numbered as the x87 and MXCSR rounding fields. */
typedef enum corvasa_rounding {
  CORVASA_ROUND_NEAREST = 0, /* to nearest, ties to even */
  CORVASA_ROUND_DOWN = 1,    /* toward -infinity */
  CORVASA_ROUND_UP = 2,      /* toward +infinity */
  CORVASA_ROUND_ZERO = 3     /* toward zero */
} corvasa_rounding;

/* Exception mask bits, as in the x87 control word (MXCSR has them at bit 7). */
enum {
  CORVASA_EXCEPT_INVALID = 0x01,
  CORVASA_EXCEPT_DENORMAL = 0x02, /* denormal operand */
  CORVASA_EXCEPT_DIVBYZERO = 0x04,
  CORVASA_EXCEPT_OVERFLOW = 0x08,
  CORVASA_EXCEPT_UNDERFLOW = 0x10,
  CORVASA_EXCEPT_INEXACT = 0x20,
  CORVASA_EXCEPT_ALL = 0x3F
};

/* The control settings of one thread, as corvasa_save_environment found them. */
typedef struct corvasa_environment {
  uint16_t x87_control;   /* the x87 control word */
  uint32_t mxcsr_control; /* MXCSR without its status flags; 0 without SSE */
} corvasa_environment;

/* ---- the instructions ---------------------------------------------------- */

/* The x87 environment as fnstenv stores it in 32-bit protected mode (and in
 * 64-bit mode without REX.W): 28 bytes. */
typedef struct corvasa_x87_state {
  uint16_t control, unused1, status, unused2;
  uint32_t rest[5];
} corvasa_x87_state;

#if defined(CORVASA_ENV_GNU_ASM)
/* The "memory" clobbers keep calls and memory accesses on their side. */
CORVASA_ENV_INLINE uint16_t corvasa_x87_control_word(void) {
  uint16_t cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}
CORVASA_ENV_INLINE uint16_t corvasa_x87_status_word(void) {
  uint16_t sw;
  __asm__ __volatile__("fnstsw %0" : "=m"(sw));
  return sw;
}
CORVASA_ENV_INLINE void corvasa_x87_wait(void) { __asm__ __volatile__("fwait" : : : "memory"); }
CORVASA_ENV_INLINE void corvasa_x87_load_control_word(uint16_t cw) {
  __asm__ __volatile__("fldcw %0" : : "m"(cw) : "memory");
}
CORVASA_ENV_INLINE void corvasa_x87_store_state(corvasa_x87_state *s) {
  __asm__ __volatile__("fnstenv %0" : "=m"(*s));
}
CORVASA_ENV_INLINE void corvasa_x87_load_state(const corvasa_x87_state *s) {
  __asm__ __volatile__("fldenv %0" : : "m"(*s) : "memory");
}
CORVASA_ENV_INLINE void corvasa_x87_init(void) { __asm__ __volatile__("fninit" : : : "memory"); }
CORVASA_ENV_INLINE uint32_t corvasa_mxcsr(void) {
  uint32_t v;
  __asm__ __volatile__("stmxcsr %0" : "=m"(v));
  return v;
}
CORVASA_ENV_INLINE void corvasa_load_mxcsr(uint32_t v) { __asm__ __volatile__("ldmxcsr %0" : : "m"(v) : "memory"); }
CORVASA_ENV_INLINE int corvasa_has_mxcsr(void) {
#  if defined(__x86_64__)
  return 1;
#  else
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE);
#  endif
}
#elif defined(CORVASA_ENV_MSVC_ASM) /* MSVC, x86 */
CORVASA_ENV_INLINE uint16_t corvasa_x87_control_word(void) {
  uint16_t cw;
  __asm fnstcw cw
  return cw;
}
CORVASA_ENV_INLINE uint16_t corvasa_x87_status_word(void) {
  uint16_t sw;
  __asm fnstsw sw
  return sw;
}
CORVASA_ENV_INLINE void corvasa_x87_wait(void) { __asm fwait }
CORVASA_ENV_INLINE void corvasa_x87_load_control_word(uint16_t cw) { __asm fldcw cw }
CORVASA_ENV_INLINE void corvasa_x87_store_state(corvasa_x87_state *s) {
  __asm mov eax, s
  __asm fnstenv [eax]
}
CORVASA_ENV_INLINE void corvasa_x87_load_state(const corvasa_x87_state *s) {
  __asm mov eax, s
  __asm fldenv [eax]
}
CORVASA_ENV_INLINE void corvasa_x87_init(void) { __asm fninit }
CORVASA_ENV_INLINE uint32_t corvasa_mxcsr(void) {
  uint32_t v;
  __asm stmxcsr v
  return v;
}
CORVASA_ENV_INLINE void corvasa_load_mxcsr(uint32_t v) { __asm ldmxcsr v }
CORVASA_ENV_INLINE int corvasa_has_mxcsr(void) {
  uint32_t d;
  __asm mov eax, 1
  __asm cpuid
  __asm mov d, edx
  return (d >> 25) & 1; /* SSE */
}
#else /* x64 intrinsics */
/* The FXSAVE image: the x87 control word at byte 0, the status word at 2,
 * MXCSR at 24, then the x87 and XMM registers. */
typedef union corvasa_fxsave_image {
  __m128 alignment; /* 16 bytes, as FXSAVE needs */
  uint16_t words[256];
} corvasa_fxsave_image;

CORVASA_ENV_INLINE uint16_t corvasa_x87_control_word(void) {
  corvasa_fxsave_image fx;
  _fxsave(&fx);
  return fx.words[0];
}
CORVASA_ENV_INLINE uint16_t corvasa_x87_status_word(void) {
  corvasa_fxsave_image fx;
  _fxsave(&fx);
  return fx.words[1];
}
/* There is no waiting instruction to be had.  Nothing is pending in such a
 * host: its own code does not use the x87, and Corvasa's functions deliver
 * every trap they raise before they return. */
CORVASA_ENV_INLINE void corvasa_x87_wait(void) {}
/* Installs both words.  FXRSTOR puts back every register of the image it
 * was given; kept out of line, so that the image is the one FXSAVE took an
 * instant before, and nothing of the caller's is computed in between. */
CORVASA_ENV_NOINLINE void corvasa_x87_load_words(uint16_t control, uint16_t status) {
  corvasa_fxsave_image fx;
  _fxsave(&fx);
  fx.words[0] = control;
  fx.words[1] = status;
  _fxrstor(&fx);
}
CORVASA_ENV_INLINE void corvasa_x87_load_control_word(uint16_t cw) {
  corvasa_x87_load_words(cw, corvasa_x87_status_word());
}
CORVASA_ENV_INLINE void corvasa_x87_store_state(corvasa_x87_state *s) {
  unsigned i;
  s->control = corvasa_x87_control_word();
  s->status = corvasa_x87_status_word();
  s->unused1 = s->unused2 = 0;
  for (i = 0; i < 5; ++i) s->rest[i] = 0;
}
/* The control and status words of s; the rest is left as it is. */
CORVASA_ENV_INLINE void corvasa_x87_load_state(const corvasa_x87_state *s) {
  corvasa_x87_load_words(s->control, s->status);
}
/* What fninit does: the default control word 0x37F, no flags, TOP 0 and every
 * register empty (the abridged tag byte, byte 4 of the image, 0). */
CORVASA_ENV_NOINLINE void corvasa_x87_init(void) {
  corvasa_fxsave_image fx;
  _fxsave(&fx);
  fx.words[0] = 0x037F;
  fx.words[1] = 0;
  fx.words[2] &= 0xFF00u;
  _fxrstor(&fx);
}
CORVASA_ENV_INLINE uint32_t corvasa_mxcsr(void) { return _mm_getcsr(); }
CORVASA_ENV_INLINE void corvasa_load_mxcsr(uint32_t v) { _mm_setcsr(v); }
CORVASA_ENV_INLINE int corvasa_has_mxcsr(void) { return 1; }
#endif

/* ---- installing control words -------------------------------------------- */

#define CORVASA_X87_SETTINGS 0x0F3Fu  /* rounding, precision, masks */
#define CORVASA_MXCSR_FLAGS 0x003Fu   /* the status flags */
#define CORVASA_MXCSR_SETTINGS 0x7F80u /* rounding, masks */

/* Installs cw.  A trap already pending is delivered first, where it belongs;
 * raised flags that cw unmasks are cleared (with the stack fault that goes
 * with "invalid", and the summary bits). */
CORVASA_ENV_INLINE void corvasa_install_x87(uint16_t cw) {
  unsigned unmasked = ~cw & CORVASA_EXCEPT_ALL;
  corvasa_x87_wait();
  if (corvasa_x87_status_word() & unmasked) {
    corvasa_x87_state s;
    corvasa_x87_store_state(&s);
    s.control = cw;
    s.status &= (uint16_t) ~(unmasked | (unmasked & CORVASA_EXCEPT_INVALID ? 0x40u : 0u) | 0x8080u);
    corvasa_x87_load_state(&s);
  } else {
    corvasa_x87_load_control_word(cw);
  }
}

/* Installs the MXCSR control bits of settings, keeping the status flags. */
CORVASA_ENV_INLINE void corvasa_install_mxcsr(uint32_t settings) {
  corvasa_load_mxcsr((corvasa_mxcsr() & CORVASA_MXCSR_FLAGS) | (settings & ~CORVASA_MXCSR_FLAGS));
}

/* Replaces the bits of `fields` in both units: x87 bits as given, MXCSR
 * rounding and mask bits where they sit there. */
CORVASA_ENV_INLINE void corvasa_replace_settings(unsigned fields, unsigned values) {
  uint32_t mx_fields = ((fields & 0x0C00u) << 3) | ((fields & CORVASA_EXCEPT_ALL) << 7);
  uint32_t mx_values = ((values & 0x0C00u) << 3) | ((values & CORVASA_EXCEPT_ALL) << 7);
  corvasa_install_x87((uint16_t)((corvasa_x87_control_word() & ~fields) | (values & fields)));
  if (mx_fields && corvasa_has_mxcsr()) corvasa_install_mxcsr((corvasa_mxcsr() & ~mx_fields) | (mx_values & mx_fields));
}

/* The x87 precision field for 24, 53 or 64 bits; -1 for any other width. */
CORVASA_ENV_INLINE int corvasa_precision_field(int bits) {
  return bits == 24 ? 0 : bits == 53 ? 2 : bits == 64 ? 3 : -1;
}

/* ---- the interface ------------------------------------------------------- */

/* 24, 53 or 64; 0 for the reserved precision setting. */
CORVASA_ENV_INLINE int corvasa_get_precision(void) {
  unsigned field = (corvasa_x87_control_word() >> 8) & 3;
  return field == 0 ? 24 : field == 2 ? 53 : field == 3 ? 64 : 0;
}

CORVASA_ENV_INLINE corvasa_rounding corvasa_get_rounding(void) {
  return (corvasa_rounding)((corvasa_x87_control_word() >> 10) & 3);
}

/* The CORVASA_EXCEPT_ bits of the masked exceptions. */
CORVASA_ENV_INLINE unsigned corvasa_get_exception_masks(void) {
  return corvasa_x87_control_word() & CORVASA_EXCEPT_ALL;
}

/* The setters return 0, or -1 (changing nothing) for a value out of range. */
CORVASA_ENV_INLINE int corvasa_set_precision(int bits) {
  int field = corvasa_precision_field(bits);
  if (field < 0) return -1;
  corvasa_replace_settings(0x0300u, (unsigned)field << 8);
  return 0;
}

CORVASA_ENV_INLINE int corvasa_set_rounding(corvasa_rounding rounding) {
  if ((unsigned)rounding > 3) return -1;
  corvasa_replace_settings(0x0C00u, (unsigned)rounding << 10);
  return 0;
}

CORVASA_ENV_INLINE int corvasa_set_exception_masks(unsigned masks) {
  if (masks & ~(unsigned)CORVASA_EXCEPT_ALL) return -1;
  corvasa_replace_settings(CORVASA_EXCEPT_ALL, masks);
  return 0;
}

/* All three at once: corvasa_set_environment(53, CORVASA_ROUND_NEAREST,
 * CORVASA_EXCEPT_ALL) is the documented environment. */
CORVASA_ENV_INLINE int corvasa_set_environment(int precision, corvasa_rounding rounding, unsigned masks) {
  int field = corvasa_precision_field(precision);
  if (field < 0 || (unsigned)rounding > 3 || (masks & ~(unsigned)CORVASA_EXCEPT_ALL)) return -1;
  corvasa_replace_settings(CORVASA_X87_SETTINGS, ((unsigned)rounding << 10) | ((unsigned)field << 8) | masks);
  return 0;
}

CORVASA_ENV_INLINE void corvasa_save_environment(corvasa_environment *saved) {
  saved->x87_control = corvasa_x87_control_word();
  saved->mxcsr_control = corvasa_has_mxcsr() ? corvasa_mxcsr() & ~CORVASA_MXCSR_FLAGS : 0;
}

/* Puts back what corvasa_save_environment saved; status flags stay. */
CORVASA_ENV_INLINE void corvasa_restore_environment(const corvasa_environment *saved) {
  corvasa_install_x87(saved->x87_control);
  if (corvasa_has_mxcsr()) corvasa_install_mxcsr(saved->mxcsr_control);
}

/* For a handler that has caught an x87 exception raised inside one of
 * Corvasa's functions: the interrupted function's values may still be on the
 * x87 stack, and its flags raised.  Empties the stack, clears the x87 flags
 * and installs cw, the control word the trap's context shows (the thread's
 * own: Corvasa never changes it).  MXCSR is left alone. */
CORVASA_ENV_INLINE void corvasa_reset_x87(uint16_t cw) {
  corvasa_x87_init();
  corvasa_x87_load_control_word(cw);
}

/* The x87 control word 0x27F (53-bit precision, rounding to nearest, every
 * exception masked) and MXCSR 0x1F80 (the same, and no flush-to-zero or
 * denormals-are-zero, which would change what the C math library returns). */
CORVASA_ENV_INLINE void corvasa_use_default_environment(void) {
  corvasa_install_x87(0x027F);
  if (corvasa_has_mxcsr()) corvasa_install_mxcsr(0x1F80);
}

#ifdef __cplusplus
} /* extern "C" */

#  include <cstdlib>
#  include <stdexcept>

namespace corvasa {

enum class rounding : int {
  nearest = CORVASA_ROUND_NEAREST,
  down = CORVASA_ROUND_DOWN,
  up = CORVASA_ROUND_UP,
  zero = CORVASA_ROUND_ZERO
};

/* Installs an environment for the rest of the scope and puts the caller's
 * back when the scope is left, by return or by exception:
 *   corvasa::environment_guard g{53, corvasa::rounding::nearest};
 * A precision other than 24, 53 or 64, or masks beyond CORVASA_EXCEPT_ALL,
 * throw std::invalid_argument (abort without exceptions) and change nothing. */
class environment_guard {
 public:
  explicit environment_guard(int precision = 53, rounding r = rounding::nearest,
                             unsigned masks = CORVASA_EXCEPT_ALL) {
    corvasa_save_environment(&saved_);
    if (corvasa_set_environment(precision, static_cast<corvasa_rounding>(r), masks) != 0) invalid();
  }
  ~environment_guard() { corvasa_restore_environment(&saved_); }
  environment_guard(const environment_guard &) = delete;
  environment_guard &operator=(const environment_guard &) = delete;

 private:
  corvasa_environment saved_;

  [[noreturn]] static void invalid() {
#  if defined(__cpp_exceptions) || defined(_CPPUNWIND)
    throw std::invalid_argument("corvasa::environment_guard: precision must be 24, 53 or 64, masks within "
                                "CORVASA_EXCEPT_ALL");
#  else
    std::abort();
#  endif
  }
};

} /* namespace corvasa */
#endif /* __cplusplus */

#endif /* CORVASA_ENV_H */
