/*
 * corvasa-eval: what the library returns for one call, in a chosen
 * environment.
 *
 *   corvasa-eval [--precision 24|53|64] [--rounding nearest|down|up|zero] NAME ARG [ARG]
 *   corvasa-eval --all NAME ARG [ARG]       the call in all eight environments
 *   corvasa-eval --list                     the 35 functions and their signatures
 *   corvasa-eval --table                    every function on a few sample arguments
 *
 * A Double result is printed as the shortest decimal that reads back exactly
 * and as a hex float, an Int32 result as an integer, followed by the
 * floating-point status flags the call raised.  Arguments may be decimal or
 * hex floats, inf, -inf, nan or -0.  Bad input gets one line on stderr and
 * exit status 2.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <errno.h>
#include <fenv.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvasa.h"

/* Each value encodes the return and argument types, and doubles as the index into signatures[], so
   the two must keep the same order. */
enum shape { D_D, D_DD, I_D, I_II };

struct function {
  const char *name;
  /* Tells evaluate which type to cast fn back to. A shape that disagrees with the function's real
     prototype makes the call undefined. */
  enum shape shape;
  void (*fn)(void);
};

/* Takes both the lookup string and the symbol from one token, so the name a user types is the
   library's own spelling. */
#define F(name, shape) {#name, shape, (void (*)(void))name}
static const struct function functions[] = {
    F(OptArcCos, D_D),   F(OptArcCosH, D_D), F(OptArcCot, D_D),  F(OptArcCotH, D_D), F(OptArcCsc, D_D),
    F(OptArcCscH, D_D),  F(OptArcSec, D_D),  F(OptArcSecH, D_D), F(OptArcSin, D_D),  F(OptArcSinH, D_D),
    F(OptArcTan, D_D),   F(OptArcTanH, D_D), F(OptCeil, I_D),    F(OptCos, D_D),     F(OptCosH, D_D),
    F(OptCot, D_D),      F(OptCotH, D_D),    F(OptCsc, D_D),     F(OptCscH, D_D),    F(OptExp, D_D),
    F(OptFact, D_D),     F(OptFloor, I_D),   F(OptLN, D_D),      F(OptLog10, D_D),   F(OptMaxD, D_DD),
    F(OptMaxI, I_II),    F(OptMinD, D_DD),   F(OptMinI, I_II),   F(OptPower, D_DD),  F(OptSec, D_D),
    F(OptSecH, D_D),     F(OptSin, D_D),     F(OptSinH, D_D),    F(OptTan, D_D),     F(OptTanH, D_D),
};
#define NFUNCTIONS (sizeof functions / sizeof functions[0])

/* The first space in each string must separate the return type from the argument list, because
   print_list cuts there to put the function name in between. */
static const char *const signatures[] = {"double (double)", "double (double, double)", "int32_t (double)",
                                         "int32_t (int32_t, int32_t)"};

/* Shapes with two arguments are listed by name here. A new two-argument shape that is not added
   would be treated as taking one. */
static int arity(enum shape s) { return s == D_DD || s == I_II ? 2 : 1; }

/* ---- the environment ---------------------------------------------------- */

struct env {
  int precision; /* 24, 53 or 64 */
  int rounding;  /* FE_* */
};

/* Serves option parsing, name lookup and the row order of --all. The loops over it use a literal
   4, which has to follow the table's length. */
static const struct {
  const char *name;
  int mode;
} roundings[] = {{"nearest", FE_TONEAREST}, {"down", FE_DOWNWARD}, {"up", FE_UPWARD}, {"zero", FE_TOWARDZERO}};

static const char *rounding_name(int mode) {
  for (unsigned i = 0; i < 4; ++i)
    if (roundings[i].mode == mode) return roundings[i].name;
  return "?";
}

/* Sets rounding, x87 precision and clean status flags for the calls that follow. fesetround must
   come first: it changes the same control word that fnstcw reads, so the word loaded back already
   holds the new rounding bits. */
static void install(struct env e) {
  fesetround(e.rounding);
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  /* Bits 8 and 9 are the x87 precision field: 0 selects 24 bits, 0x0200 selects 53 and 0x0300
     selects 64. The other bits pass through unchanged. SSE arithmetic ignores this field. */
  cw = (unsigned short)((cw & ~0x0300u) | (e.precision == 24 ? 0 : e.precision == 53 ? 0x0200u : 0x0300u));
  __asm__ volatile("fldcw %0" : : "m"(cw));
  /* Cleared last, so that the flags read after a call don't include leftovers from earlier work. */
  feclearexcept(FE_ALL_EXCEPT);
}

/* Joins the names of the raised flags with spaces, in table order, for example "overflow inexact".
   With all five set the text is 49 characters, which fits the 80-byte buffers of the callers. */
static void flag_names(int flags, char *out, size_t size) {
  static const struct {
    int flag;
    const char *name;
  } names[] = {{FE_INVALID, "invalid"},     {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
               {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"}};
  out[0] = '\0';
  for (unsigned i = 0; i < 5; ++i) {
    if (!(flags & names[i].flag)) continue;
    if (out[0]) strncat(out, " ", size - strlen(out) - 1);
    strncat(out, names[i].name, size - strlen(out) - 1);
  }
  /* Still empty means that none of the five named flags was set. */
  if (!out[0]) snprintf(out, size, "none");
}

/* ---- calls -------------------------------------------------------------- */

struct result {
  int is_int;
  double d;
  int32_t i;
  int flags;
};

/* Makes the call in env.  The result is stored as a double before the flags
 * are read: on 32-bit x86 that store is the boundary rounding. */
static struct result evaluate(const struct function *f, double a, double b, struct env e) {
  struct result r = {0, 0, 0, 0};
  /* volatile forces a real store at the assignment. Otherwise the compiler could keep the value in
     an x87 register and narrow it later, after the flags are read, losing an overflow or underflow
     raised by the narrowing. */
  volatile double d = 0;
  install(e);
  switch (f->shape) {
    case D_D: d = ((double (*)(double))f->fn)(a); break;
    case D_DD: d = ((double (*)(double, double))f->fn)(a, b); break;
    case I_D: r.i = ((int32_t (*)(double))f->fn)(a); r.is_int = 1; break;
    /* The casts are exact because Int32 arguments reach this point as whole doubles within range,
       either from parse_int32 or from int_pairs. */
    case I_II: r.i = ((int32_t (*)(int32_t, int32_t))f->fn)((int32_t)a, (int32_t)b); r.is_int = 1; break;
  }
  r.d = d;
  r.flags = fetestexcept(FE_ALL_EXCEPT);
  /* Goes back to 53 bits and nearest so that the caller's printing and strtod checks don't run in
     the tested environment. This also clears the flags, so it has to follow fetestexcept. */
  install((struct env){53, FE_TONEAREST});
  return r;
}

/* The shortest %.*g that reads back as v. */
static void shortest(double v, char *out, size_t size) {
  /* Seventeen significant digits are enough to identify any double, so the loop finds a match by
     then. For 171 it tries 2e+02, then 1.7e+02, then stops at 171. */
  for (int digits = 1; digits <= 17; ++digits) {
    snprintf(out, size, "%.*g", digits, v);
    /* NaN never compares equal, even to itself, so it is accepted on the first pass. Infinities
       and -0 read back equal and also stop there. */
    if (v != v || strtod(out, NULL) == v) return;
  }
}

/* Integers travel as doubles here. %.0f writes them in full, where the shortest form could turn
   100 into 1e+02. */
static void format_value(double v, int is_int, char *out, size_t size) {
  if (is_int) {
    snprintf(out, size, "%.0f", v);
    return;
  }
  shortest(v, out, size);
}

/* ---- input -------------------------------------------------------------- */

static int fail(const char *fmt, const char *arg) {
  fprintf(stderr, "corvasa-eval: ");
  fprintf(stderr, fmt, arg);
  fprintf(stderr, "\n");
  return 2;
}

static int parse_double(const char *text, double *out) {
  char *end;
  errno = 0;
  *out = strtod(text, &end);
  /* The first test catches empty or non-numeric text, the second catches trailing characters such
     as the x in "1.5x". */
  if (end == text || *end != '\0') return fail("'%s' is not a number", text);
  /* ERANGE alone is not enough to reject, since a subnormal such as 1e-310 may set it and is still
     usable. 1e400 and 1e-400 are refused, while a typed inf or 0 passes because it leaves errno at
     0. */
  if (errno == ERANGE && (*out == HUGE_VAL || *out == -HUGE_VAL || *out == 0))
    return fail("'%s' is out of the range of a double", text);
  return 0;
}

static int parse_int32(const char *text, double *out) {
  char *end;
  errno = 0;
  /* Base 0 accepts C prefixes, so 0x10 is 16 and 010 is 8. The wider type lets 2147483648 be read
     and then refused by the range test instead of wrapping. */
  long long v = strtoll(text, &end, 0);
  if (end == text || *end != '\0') return fail("'%s' is not an integer", text);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    return fail("'%s' is out of the Int32 range -2147483648 to 2147483647", text);
  *out = (double)v;
  return 0;
}

/* Keeps a single row of the edit-distance table. Before pass i, row[j] holds the cost of turning
   the first i-1 characters of a into the first j of b. */
static size_t distance(const char *a, const char *b) { /* Levenshtein, ignoring case */
  size_t n = strlen(b), row[64];
  /* row has 64 entries and index n is used, so b may have at most 63 characters. The 64 returned
     is far above the limit in unknown, so such a name is never suggested. */
  if (n >= 64) return 64;
  for (size_t j = 0; j <= n; ++j) row[j] = j;
  for (size_t i = 1; a[i - 1]; ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; ++j) {
      size_t up = row[j];
      /* Setting bit 5 maps an ASCII capital to its small letter, so S and s match. */
      int same = (a[i - 1] | 32) == (b[j - 1] | 32);
      size_t best = diag + !same;
      if (up + 1 < best) best = up + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      row[j] = best;
      /* The old row[j] is the diagonal neighbour of the next column, so it is saved before being
         overwritten. */
      diag = up;
    }
  }
  return row[n];
}

/* Matches exactly, including case; near misses are left to unknown. */
static const struct function *find(const char *name) {
  for (unsigned i = 0; i < NFUNCTIONS; ++i)
    if (strcmp(functions[i].name, name) == 0) return &functions[i];
  return NULL;
}

/* Finds the smallest distance first, then lists every function at that distance. OptSinn is one
   edit from both OptSin and OptSinH, so both are offered; optsin has distance 0 from OptSin. */
static int unknown(const char *name) {
  char hint[256] = "";
  /* Starting at 4 means that only names within three edits count. If best is still 4 after the
     first pass, the second is skipped and no hint is printed. */
  size_t best = 4;
  for (unsigned i = 0; i < NFUNCTIONS; ++i) {
    size_t d = distance(name, functions[i].name);
    if (d < best) best = d;
  }
  for (unsigned i = 0; i < NFUNCTIONS && best < 4; ++i) {
    if (distance(name, functions[i].name) != best) continue;
    /* An empty hint takes the lead-in and later names take a comma. The size passed to strncat
       leaves room for the terminator, so a long list is cut rather than overrun. */
    strncat(hint, hint[0] ? ", " : "; did you mean ", sizeof hint - strlen(hint) - 1);
    strncat(hint, functions[i].name, sizeof hint - strlen(hint) - 1);
  }
  fprintf(stderr, "corvasa-eval: unknown function '%s'%s%s (corvasa-eval --list shows all)\n", name, hint,
          hint[0] ? "?" : "");
  return 2;
}

/* ---- output ------------------------------------------------------------- */

static void call_text(const struct function *f, const double *args, char *out, size_t size) {
  char a[40], b[40];
  format_value(args[0], f->shape == I_II, a, sizeof a);
  if (arity(f->shape) == 1) {
    snprintf(out, size, "%s(%s)", f->name, a);
  } else {
    format_value(args[1], f->shape == I_II, b, sizeof b);
    snprintf(out, size, "%s(%s, %s)", f->name, a, b);
  }
}

static void print_one(const struct function *f, const double *args, struct env e) {
  struct result r = evaluate(f, args[0], args[1], e);
  char call[128], value[40], flags[80];
  call_text(f, args, call, sizeof call);
  flag_names(r.flags, flags, sizeof flags);
  if (r.is_int) {
    printf("%s = %d\n", call, (int)r.i);
  } else {
    shortest(r.d, value, sizeof value);
    printf("%s = %s\n  hex    %a\n", call, value, r.d);
  }
  printf("  flags  %s\n  env    %d-bit precision, rounding %s\n", flags, e.precision, rounding_name(e.rounding));
}

static void print_all(const struct function *f, const double *args) {
  char call[128];
  call_text(f, args, call, sizeof call);
  printf("%s\n%-9s %-8s %-24s %-24s %s\n", call, "precision", "rounding", "result", "hex", "flags");
  /* Two precisions by four roundings give the eight rows. The environment is built here, so
     --precision and --rounding don't affect --all. */
  for (int p = 0; p < 2; ++p) {
    for (unsigned m = 0; m < 4; ++m) {
      struct env e = {p ? 64 : 53, roundings[m].mode};
      struct result r = evaluate(f, args[0], args[1], e);
      char value[40], hex[40], flags[80];
      flag_names(r.flags, flags, sizeof flags);
      if (r.is_int) {
        snprintf(value, sizeof value, "%d", (int)r.i);
        snprintf(hex, sizeof hex, "-");
      } else {
        shortest(r.d, value, sizeof value);
        snprintf(hex, sizeof hex, "%a", r.d);
      }
      printf("%-9d %-8s %-24s %-24s %s\n", e.precision, roundings[m].name, value, hex, flags);
    }
  }
}

static void print_list(void) {
  for (unsigned i = 0; i < NFUNCTIONS; ++i) {
    const char *sig = signatures[functions[i].shape];
    const char *ret_end = strchr(sig, ' ');
    /* Splits the signature at its first space: "double (double)" becomes "double", the name, then
       "(double)". The precision in %.*s stops the output before the space. */
    printf("%2u  %.*s %s%s\n", i + 1, (int)(ret_end - sig), sig, functions[i].name, ret_end + 1);
  }
}

static void print_table(void) {
  static const double samples[] = {-2.5, -1, -0.0, 0.5, 1, 2, 171, INFINITY, NAN};
  static const double pairs[][2] = {{2, 0.5}, {-2, 3}, {0.0, -1}, {NAN, 3}, {3, NAN}, {+0.0, -0.0}};
  /* Kept as doubles so they share the args array; both Int32 limits are exactly representable. */
  static const double int_pairs[][2] = {{-1, 1}, {-2147483648.0, 2147483647}, {7, 7}};
  struct env e = {53, FE_TONEAREST};
  printf("53-bit precision, rounding to nearest\n");
  for (unsigned i = 0; i < NFUNCTIONS; ++i) {
    const struct function *f = &functions[i];
    /* The sample set follows the argument types, so functions returning double and Int32 from one
       double share samples[]. */
    unsigned n = f->shape == D_D || f->shape == I_D ? sizeof samples / sizeof samples[0]
                 : f->shape == D_DD                 ? sizeof pairs / sizeof pairs[0]
                                                    : sizeof int_pairs / sizeof int_pairs[0];
    for (unsigned k = 0; k < n; ++k) {
      double args[2] = {0, 0};
      if (f->shape == D_D || f->shape == I_D) args[0] = samples[k];
      else if (f->shape == D_DD) args[0] = pairs[k][0], args[1] = pairs[k][1];
      else args[0] = int_pairs[k][0], args[1] = int_pairs[k][1];
      struct result r = evaluate(f, args[0], args[1], e);
      char call[128], value[40];
      call_text(f, args, call, sizeof call);
      format_value(r.is_int ? r.i : r.d, r.is_int, value, sizeof value);
      printf("  %-30s %s\n", call, value);
    }
  }
}

static const char usage[] =
    "usage: corvasa-eval [--precision 24|53|64] [--rounding nearest|down|up|zero] [--all] NAME ARG [ARG]\n"
    "       corvasa-eval --list | --table\n";

int main(int argc, char **argv) {
  struct env e = {53, FE_TONEAREST};
  int all = 0, i = 1;
  /* Stops at the first argument without two leading dashes, which must be NAME. Arguments such as
     -1 or -inf are therefore never taken for options, and an option placed after NAME counts as an
     argument. */
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    const char *opt = argv[i];
    if (strcmp(opt, "--list") == 0 || strcmp(opt, "--table") == 0) {
      if (argc != 2) return fail("%s takes no other arguments", opt);
      if (opt[2] == 'l') print_list(); else print_table();
      return 0;
    } else if (strcmp(opt, "--all") == 0) {
      all = 1;
    } else if (strcmp(opt, "--precision") == 0 || strcmp(opt, "--rounding") == 0) {
      if (i + 1 >= argc) return fail("%s needs a value", opt);
      const char *v = argv[++i];
      if (opt[2] == 'p') {
        /* strcmp gives 0 on a match, so the test holds only when all three differ. atoi then sees
           nothing but 24, 53 or 64. */
        if (strcmp(v, "24") && strcmp(v, "53") && strcmp(v, "64")) return fail("precision '%s' is not 24, 53 or 64", v);
        e.precision = atoi(v);
      } else {
        unsigned m = 0;
        while (m < 4 && strcmp(v, roundings[m].name)) ++m;
        if (m == 4) return fail("rounding '%s' is not nearest, down, up or zero", v);
        e.rounding = roundings[m].mode;
      }
    } else if (strcmp(opt, "--help") == 0) {
      fputs(usage, stdout);
      return 0;
    } else {
      return fail("unknown option '%s'", opt);
    }
  }
  if (i >= argc) return fail("%s", "no function named (corvasa-eval --help shows how to call it)");
  const struct function *f = find(argv[i]);
  if (!f) return unknown(argv[i]);
  /* i is the index of NAME, so everything after it is an argument. With --all OptPower 2 3, argc
     is 5 and i is 2, which gives 2. */
  const int given = argc - i - 1, wanted = arity(f->shape);
  if (given != wanted) {
    fprintf(stderr, "corvasa-eval: %s takes %d argument%s (%s), got %d\n", f->name, wanted, wanted == 1 ? "" : "s",
            signatures[f->shape], given);
    return 2;
  }
  double args[2] = {0, 0};
  for (int k = 0; k < wanted; ++k) {
    int rc = f->shape == I_II ? parse_int32(argv[i + 1 + k], &args[k]) : parse_double(argv[i + 1 + k], &args[k]);
    /* The parser has already printed its message, so only its status is passed on, and the first
       bad argument ends the run. */
    if (rc) return rc;
  }
  if (all) print_all(f, args); else print_one(f, args, e);
  return 0;
}
