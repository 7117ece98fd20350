// SPDX-License-Identifier: MIT
// Status flags the functions raise and leave raised, and the traps a host
// gets when it unmasks an exception: exactly where the condition occurs.
#include <dlfcn.h>
#include <fenv.h>
#include <ucontext.h>

#include <csignal>
#include <cstring>

#include "corvasa.h"
#include "model/runtime_model.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

struct FlagCase {
  Fn fn;
  std::vector<double> args;
  int raised;      // must be raised by the call
  int not_raised;  // must stay clear
};

std::string flag_names(int flags) {
  std::string s;
  for (auto [f, n] : {std::pair{FE_INVALID, "invalid"}, {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
                      {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"}, {kDenormal, "denormal"}})
    if (flags & f) s += s.empty() ? n : std::string(" ") + n;
  return s.empty() ? "none" : s;
}

TEST(Flags, RaisedWhereTheArithmeticRaisesThem) {
  const std::vector<FlagCase> cases = {
      {FN(OptCot), {+0.0}, FE_DIVBYZERO, FE_INVALID},
      {FN(OptArcTanH), {1}, FE_DIVBYZERO, FE_INVALID},
      {FN(OptArcCotH), {-0.0}, FE_DIVBYZERO | FE_INVALID, 0},  // 1/-0, then inf / -inf
      {FN(OptMinD), {kNaN, 1}, FE_INVALID, 0},                  // the comparison is signalling
      {FN(OptMaxD), {1, kNaN}, FE_INVALID, 0},
      {FN(OptMinD), {1, 2}, 0, FE_INVALID | FE_INEXACT},
      {FN(OptFloor), {kNaN}, FE_INVALID, 0},
      {FN(OptFloor), {1e10}, FE_INVALID, 0},
      {FN(OptFloor), {2.5}, FE_INEXACT, FE_INVALID},
      {FN(OptFloor), {3}, 0, FE_INEXACT | FE_INVALID},
      {FN(OptCeil), {2.5}, FE_INEXACT, FE_INVALID},
      {FN(OptCeil), {-3}, 0, FE_INEXACT | FE_INVALID},
      {FN(OptCeil), {kNaN}, FE_INVALID, 0},
      {FN(OptFact), {kNaN}, FE_INVALID, 0},
      {FN(OptFact), {5}, 0, FE_INVALID | FE_INEXACT | FE_OVERFLOW},
      {FN(OptFact), {171}, FE_OVERFLOW | FE_INEXACT, FE_INVALID},  // at the boundary
      {FN(OptFact), {170}, FE_INEXACT, FE_OVERFLOW},
      {FN(OptArcCosH), {0.5}, FE_INVALID, 0},  // sqrt of a negative number
      {FN(OptArcSinH), {0x1p1023}, FE_OVERFLOW, FE_INVALID},  // the hand-over to log
      {FN(OptSecH), {710}, FE_UNDERFLOW, FE_OVERFLOW},  // a subnormal at the boundary
      {FN(OptCsc), {kMinSubnormal}, FE_OVERFLOW, FE_DIVBYZERO},
  };
  for (const FlagCase &c : cases) {
    install(kDefaultEnv);
    c.fn(c.args[0], c.args.size() > 1 ? c.args[1] : 0);
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(flags & c.raised, c.raised) << c.fn.call_text(c.args) << " raised " << flag_names(flags);
    EXPECT_EQ(flags & c.not_raised, 0) << c.fn.call_text(c.args) << " raised " << flag_names(flags);
  }
  install(kDefaultEnv);
}

TEST(Flags, AFlagRaisedBeforeACallStaysRaised) {
  for (int flag : {FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW, FE_INEXACT}) {
    for (const Fn &fn : all_exports()) {
      install(kDefaultEnv);
      std::feraiseexcept(flag);
      fn(3, 2);  // raises nothing but perhaps inexact
      EXPECT_TRUE(std::fetestexcept(flag)) << fn.name() << " cleared " << flag_names(flag);
    }
  }
  install(kDefaultEnv);
}

// The frame quiets a signalling NaN when it widens it (raising invalid); the
// function then returns that quiet NaN.  Pass-through exports hand their
// argument to the runtime directly where the runtime treats a signalling NaN
// exactly so; this checks that it does.
TEST(Flags, SignallingNanComesBackAsTheMatchingQuietNanWithInvalid) {
  const uint64_t snan = 0x7ff0000000000123, qnan = 0x7ff8000000000123;
  double s;
  std::memcpy(&s, &snan, sizeof s);
  for (const Fn &fn : all_exports()) {
    const std::string name = fn.name();
    if (name == "OptFact" || name == "OptFloor" || name == "OptCeil" || name == "OptMinI" || name == "OptMaxI") continue;
    for (const FpEnv &env : all_envs()) {
      install(env);
      const double r = fn(s, s);
      const bool invalid = std::fetestexcept(FE_INVALID);
      uint64_t bits;
      std::memcpy(&bits, &r, sizeof bits);
      EXPECT_EQ(bits, qnan) << name << " in " << describe(env) << " returned " << std::hex << bits;
      EXPECT_TRUE(invalid) << name << " in " << describe(env) << " raised no invalid";
    }
  }
  install(kDefaultEnv);
}

// Where an unmasked exception must trap.
enum class Site {
  none,        // the condition does not occur: no trap, and the flag stays clear
  in_export,   // at an instruction of the export itself
  at_result,   // the rounding of the Double result: the export's own where a
               // double is returned in a register, the caller's store on 32-bit x86
  in_library,  // in the library's code
  anywhere,    // wherever the code that raises it puts it, under its own control word
};

// Conditions that the math runtime raises in its own arithmetic: the
// library's own functions trap in the library; the platform's C library's
// in it (its SSE code; its x87 code, which may run under a control word of
// its own) or at the next waiting x87 instruction after it.
Site in_runtime(const char *fn) { return runtime_is_builtin(fn) ? Site::in_library : Site::anywhere; }

struct TrapCase {
  int condition;  // one of the FE_ flags, or kDenormal
  Fn fn;
  std::vector<double> args;
  Site site;
};

const std::vector<TrapCase> &trap_cases() {
  static const std::vector<TrapCase> cases = {
      {FE_INVALID, FN(OptMinD), {kNaN, 1}, Site::in_export},  // signalling comparisons
      {FE_INVALID, FN(OptMaxD), {1, kNaN}, Site::in_export},
      {FE_INVALID, FN(OptMinD), {1, 2}, Site::none},
      {FE_INVALID, FN(OptFloor), {kNaN}, Site::in_export},
      {FE_INVALID, FN(OptFloor), {-kInf}, Site::in_export},
      {FE_INVALID, FN(OptFloor), {-2147483648.5}, Site::in_export},  // floor out of range
      {FE_INVALID, FN(OptFloor), {2147483647.5}, Site::none},
      {FE_INVALID, FN(OptCeil), {kNaN}, Site::in_export},
      {FE_INVALID, FN(OptCeil), {1e10}, Site::in_export},  // the last x87 instruction: a conversion
      {FE_INVALID, FN(OptCeil), {2147483647.5}, Site::in_export},
      {FE_INVALID, FN(OptCeil), {-2147483648.5}, Site::none},
      {FE_INVALID, FN(OptFact), {kNaN}, Site::in_export},
      {FE_INVALID, FN(OptFact), {5}, Site::none},
      {FE_INVALID, FN(OptArcCosH), {0.5}, Site::in_export},  // sqrt of a negative number
      {FE_INVALID, FN(OptArcCosH), {2}, Site::none},
      {FE_INVALID, FN(OptSin), {kNaN}, Site::none},  // a quiet NaN passes quietly
      {FE_INVALID, FN(OptLN), {-1}, in_runtime("log")},
      {FE_INVALID, FN(OptArcSin), {2}, in_runtime("asin")},
      {FE_DIVBYZERO, FN(OptCot), {0.0}, Site::in_export},  // 1 / tan(0)
      {FE_DIVBYZERO, FN(OptCot), {1.0}, Site::none},
      {FE_DIVBYZERO, FN(OptCscH), {-0.0}, Site::in_export},
      {FE_DIVBYZERO, FN(OptArcTanH), {1}, Site::in_export},
      {FE_DIVBYZERO, FN(OptArcTanH), {0.5}, Site::none},
      {FE_DIVBYZERO, FN(OptArcCscH), {+0.0}, Site::in_export},
      {FE_DIVBYZERO, FN(OptArcCot), {0.0}, Site::in_export},  // 1/0, before atan
      {FE_DIVBYZERO, FN(OptLN), {0.0}, in_runtime("log")},
      {FE_OVERFLOW, FN(OptFact), {171}, Site::at_result},  // finite in Extended
      {FE_OVERFLOW, FN(OptFact), {170}, Site::none},
      {FE_OVERFLOW, FN(OptFact), {1755}, Site::in_export},  // beyond the Extended range
      {FE_OVERFLOW, FN(OptCsc), {1e-320}, Site::at_result},
      {FE_OVERFLOW, FN(OptArcSinH), {1e308}, Site::in_export},  // the rounding for log
      {FE_OVERFLOW, FN(OptArcSinH), {1e300}, Site::none},
      {FE_OVERFLOW, FN(OptArcCot), {1e-320}, Site::in_export},
      {FE_OVERFLOW, FN(OptExp), {710}, in_runtime("exp")},
      {FE_OVERFLOW, FN(OptExp), {700}, Site::none},
      {FE_UNDERFLOW, FN(OptSecH), {710.45}, Site::at_result},
      {FE_UNDERFLOW, FN(OptArcCot), {0x1.8p1022}, Site::in_export},  // 2^-1022 / 1.5 rounded for atan
      {FE_UNDERFLOW, FN(OptFloor), {kMinSubnormal}, Site::none},
      {FE_UNDERFLOW, FN(OptCeil), {-kMinSubnormal}, Site::none},
      {FE_UNDERFLOW, FN(OptExp), {-745}, in_runtime("exp")},
      {FE_INEXACT, FN(OptFloor), {2.5}, Site::in_export},
      {FE_INEXACT, FN(OptFloor), {-2.0}, Site::none},
      {FE_INEXACT, FN(OptFloor), {1e10 + 0.5}, Site::none},  // out of range: invalid alone
      {FE_INEXACT, FN(OptCeil), {-2.5}, Site::in_export},
      {FE_INEXACT, FN(OptCeil), {1e10 + 0.5}, Site::in_export},
      {FE_INEXACT, FN(OptFact), {30}, Site::in_export},  // a product, at any precision
      {FE_INEXACT, FN(OptFact), {10}, Site::none},
      {FE_INEXACT, FN(OptArcSinH), {1}, Site::in_export},  // the square root of 2
      {FE_INEXACT, FN(OptSin), {1}, in_runtime("sin")},
      {kDenormal, FN(OptFloor), {-kMinSubnormal}, Site::in_export},  // the widening
      {kDenormal, FN(OptCeil), {kMinSubnormal}, Site::in_export},
      {kDenormal, FN(OptMaxD), {1, 0x1p-1030}, Site::in_export},
      {kDenormal, FN(OptFact), {kMinSubnormal}, Site::in_export},
      {kDenormal, FN(OptArcSinH), {-0x1p-1060}, Site::in_export},
      {kDenormal, FN(OptFloor), {0x1p-1022}, Site::none},
      {kDenormal, FN(OptMinD), {1, 2}, Site::none},
  };
  return cases;
}

// What the SIGFPE handler saw first, and how often it ran.
struct Trap {
  int count;
  void *address;       // si_addr: where it trapped
  int code;            // si_code
  uint16_t x87;        // the interrupted control word
};
Trap g_trap;

// The x87 control word and status word, and the MXCSR, of a signal context.
struct ContextFp {
  uint16_t *cw, *sw;
  uint32_t *mxcsr;
};

ContextFp context_fp(void *context) {
  ucontext_t *uc = static_cast<ucontext_t *>(context);
#if defined(__x86_64__)
  auto *fp = uc->uc_mcontext.fpregs;
  return {&fp->cwd, &fp->swd, &fp->mxcsr};
#else
  // The legacy save area, then (marked by a zero in the top half of its last
  // word) the FXSAVE image, with the MXCSR at byte 24.
  static uint32_t no_mxcsr;
  auto *fp = uc->uc_mcontext.fpregs;
  auto *fxsave = reinterpret_cast<unsigned char *>(fp) + sizeof *fp;
  return {reinterpret_cast<uint16_t *>(&fp->cw), reinterpret_cast<uint16_t *>(&fp->sw),
          (fp->status >> 16) == 0 ? reinterpret_cast<uint32_t *>(fxsave + 24) : &no_mxcsr};
#endif
}

// Records the trap, then resumes with every exception masked and the pending
// one cleared, as a handler that lets the masked result through does.
void on_sigfpe(int, siginfo_t *info, void *context) {
  const ContextFp fp = context_fp(context);
  if (g_trap.count++ == 0) g_trap = {1, info->si_addr, info->si_code, *fp.cw};
  *fp.cw |= kAllMasks;
  *fp.sw &= ~0x8080;  // error summary and busy
  *fp.mxcsr |= kAllMasks << 7;
}

int expected_code(int condition) {
  switch (condition) {
    case FE_INVALID: return FPE_FLTINV;
    case FE_DIVBYZERO: return FPE_FLTDIV;
    case FE_OVERFLOW: return FPE_FLTOVF;
    case FE_INEXACT: return FPE_FLTRES;
    default: return FPE_FLTUND;  // Linux reports a denormal operand as underflow too
  }
}

// The library's own text, and the export's, by the symbol covering an address.
bool in_library(void *address) {
  static void *const base = [] {
    Dl_info info{};
    void *lib = dlopen("libcorvasa.so.1", RTLD_NOW | RTLD_NOLOAD);
    dladdr(dlsym(lib, "OptSin"), &info);
    return info.dli_fbase;
  }();
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fbase == base;
}

// The exported function covering an address, or "".
std::string export_at(void *address) {
  Dl_info info{};
  return in_library(address) && dladdr(address, &info) && info.dli_sname ? info.dli_sname : "";
}

// For messages: symbol+offset in file.
std::string place(void *address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "?";
  char text[256];
  const char *file = std::strrchr(info.dli_fname, '/');
  std::snprintf(text, sizeof text, "%s+%#tx in %s", info.dli_sname ? info.dli_sname : "",
                static_cast<char *>(address) - static_cast<char *>(info.dli_sname ? info.dli_saddr : info.dli_fbase),
                file ? file + 1 : info.dli_fname);
  return text;
}

bool trapped_where_expected(Site site, const Fn &fn, void *address) {
  switch (site) {
    case Site::in_export: return export_at(address) == fn.name();
    case Site::at_result: return kX87Result ? !in_library(address) : export_at(address) == fn.name();
    case Site::in_library: return in_library(address);
    default: return true;
  }
}

// The call in env with one condition unmasked (x87 and SSE), then a wait, so
// that a trap the export left pending comes out here, outside the library.
Trap call_unmasked(const TrapCase &c, const FpEnv &env, uint16_t extra) {
  install(env);
  const uint16_t cw = static_cast<uint16_t>((x87_control_word() | extra) & ~c.condition);
  set_x87_control_word(cw);
  set_mxcsr(mxcsr() & ~(static_cast<uint32_t>(c.condition) << 7));
  g_trap = {};
  // (A one-argument export ignores the second.)
  volatile double result = c.fn(as_argument(c.args.front()), as_argument(c.args.back()));
  (void)result;
  asm volatile("fwait");
  const uint16_t after = x87_control_word();
  Trap t = g_trap;
  // An instruction that traps unmasked neither stores nor pops: after the
  // resumed call the x87 stack is not balanced.
  asm volatile("fninit");
  install(kDefaultEnv);
  // The handler masked everything; nothing else of the caller's word changed.
  EXPECT_EQ(after, cw | (t.count ? kAllMasks : 0)) << c.fn.call_text(c.args) << " left " << std::hex << after;
  return t;
}

int raised_masked(const TrapCase &c, const FpEnv &env) {
  install(env);
  volatile double result = c.fn(c.args.front(), c.args.back());
  (void)result;
  const int flags = x87_status_flags() | (mxcsr() & kAllMasks);
  install(kDefaultEnv);
  return flags;
}

// Every condition the functions raise, unmasked by the host in three
// different control words: the trap comes where the condition occurs, with
// the caller's whole control word in the signal context.  Masked, the same
// call raises the flag and does not trap.
TEST(Traps, AnUnmaskedConditionTrapsWhereItOccursWithTheCallersControlWord) {
  struct sigaction action {}, previous{};
  action.sa_sigaction = on_sigfpe;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGFPE, &action, &previous);
  // Not at 24 bits: there a tiny result of the library's own arithmetic is
  // exact in a double, so that underflow traps unmasked but raises no flag
  // masked.
  const std::pair<FpEnv, uint16_t> envs[] = {{kDefaultEnv, 0}, {{FE_DOWNWARD, 64}, 0x1000}, {{FE_UPWARD, 53}, 0}};
  for (const TrapCase &c : trap_cases()) {
    for (const auto &[env, extra] : envs) {
      const std::string what = c.fn.call_text(c.args) + " in " + describe(env) + " with " + flag_names(c.condition);
      install(env);
      const uint16_t caller = static_cast<uint16_t>((x87_control_word() | extra) & ~c.condition);
      const Trap t = call_unmasked(c, env, extra);
      if (c.site == Site::none) {
        EXPECT_EQ(t.count, 0) << what << " unmasked trapped at " << place(t.address);
      } else if (c.site == Site::anywhere) {
        EXPECT_GE(t.count, 1) << what << " unmasked did not trap";
        std::printf("%s: trapped %d time(s), first at %s under %#06x (the caller's %#06x)\n", what.c_str(), t.count,
                    place(t.address).c_str(), t.x87, caller);
      } else {
        EXPECT_EQ(t.count, 1) << what << " unmasked trapped " << t.count << " times";
        EXPECT_EQ(t.code, expected_code(c.condition)) << what;
        EXPECT_EQ(t.x87, caller) << what << ": the handler saw " << std::hex << t.x87;
        EXPECT_TRUE(trapped_where_expected(c.site, c.fn, t.address)) << what << " trapped at " << place(t.address);
      }
      g_trap = {};
      const int flags = raised_masked(c, env);
      EXPECT_EQ(g_trap.count, 0) << what << " masked trapped";
      EXPECT_EQ((flags & c.condition) != 0, c.site != Site::none) << what << " masked raised " << flag_names(flags);
    }
  }
  sigaction(SIGFPE, &previous, nullptr);
}

}  // namespace
}  // namespace corvasa_test
