// SPDX-License-Identifier: MIT
/*
 * corvasa-eval: what the library returns for a call, in a chosen
 * floating-point environment.  corvasa-eval(1) and --help describe its use.
 *
 * Numbers are read and printed by this program's own code (numbers.c), and
 * standard input and output carry bytes unchanged, also on Windows, so that
 * the same input gives the same output on every target.
 * Exit status: 0 success, 1 output could not be written, 2 bad input.
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <errno.h>
#include <fenv.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "corvasa.h"
#include "numbers.h"

enum shape { D_D, D_DD, I_D, I_II };

struct function {
  const char *name;
  enum shape shape;
  void (*fn)(void);
};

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

static const char *const signatures[] = {"double (double)", "double (double, double)", "int32_t (double)",
                                         "int32_t (int32_t, int32_t)"};

static int arity(enum shape s) { return s == D_DD || s == I_II ? 2 : 1; }
static int int_arguments(enum shape s) { return s == I_II; }
static int int_result(enum shape s) { return s == I_D || s == I_II; }

/* ---- the environment ---------------------------------------------------- */

struct env {
  int precision; /* 24, 53 or 64 */
  int rounding;  /* FE_* */
};

static const struct env default_env = {53, FE_TONEAREST};

static const struct {
  const char *name;
  int mode;
} roundings[] = {{"nearest", FE_TONEAREST}, {"down", FE_DOWNWARD}, {"up", FE_UPWARD}, {"zero", FE_TOWARDZERO}};

static const char *rounding_name(int mode) {
  for (unsigned i = 0; i < 4; ++i)
    if (roundings[i].mode == mode) return roundings[i].name;
  return "?";
}

static void install(struct env e) {
  fesetround(e.rounding);
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = (unsigned short)((cw & ~0x0300u) | (e.precision == 24 ? 0 : e.precision == 53 ? 0x0200u : 0x0300u));
  __asm__ volatile("fldcw %0" : : "m"(cw));
  feclearexcept(FE_ALL_EXCEPT);
}

static const struct {
  int flag;
  const char *name;
} flag_table[] = {{FE_INVALID, "invalid"},     {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
                  {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"}};

/* The names of the raised flags, each between before and after, separated
 * by sep; none if no flag is raised. */
static void flag_names(int flags, const char *before, const char *after, const char *sep, const char *none,
                       char *out, size_t size) {
  size_t used = 0;
  out[0] = '\0';
  for (unsigned i = 0; i < 5; ++i)
    if (flags & flag_table[i].flag)
      used += (size_t)snprintf(out + used, size - used, "%s%s%s%s", used ? sep : "", before, flag_table[i].name,
                               after);
  if (!used) snprintf(out, size, "%s", none);
}

/* ---- calls -------------------------------------------------------------- */

struct call {
  const struct function *f;
  double args[2];
};

struct result {
  double d;
  int32_t i;
  int flags;
};

/* Makes the call in env.  The result is stored as a double before the flags
 * are read: on 32-bit x86 that store is the boundary rounding. */
static struct result evaluate(const struct call *c, struct env e) {
  struct result r = {0, 0, 0};
  volatile double d = 0;
  const double a = c->args[0], b = c->args[1];
  install(e);
  switch (c->f->shape) {
    case D_D: d = ((double (*)(double))c->f->fn)(a); break;
    case D_DD: d = ((double (*)(double, double))c->f->fn)(a, b); break;
    case I_D: r.i = ((int32_t (*)(double))c->f->fn)(a); break;
    case I_II: r.i = ((int32_t (*)(int32_t, int32_t))c->f->fn)((int32_t)a, (int32_t)b); break;
  }
  r.d = d;
  r.flags = fetestexcept(FE_ALL_EXCEPT);
  install(default_env);
  return r;
}

static void format_argument(const struct call *c, int k, char *out, size_t size) {
  if (int_arguments(c->f->shape))
    snprintf(out, size, "%ld", (long)c->args[k]);
  else
    format_double(c->args[k], out, size);
}

/* ---- diagnostics -------------------------------------------------------- */

static long input_line; /* the line of standard input being read; 0 outside --batch */

/* The bytes of a word a message shows; a longer word is cut short there. */
enum { SHOWN_BYTES = 200 };

/* s for a message: bytes outside printable ASCII and the backslash escaped,
 * so that a message stays one line of plain text.  Two buffers, so that a
 * message can show two texts. */
static const char *shown(const char *s) {
  static char buffers[2][4 * SHOWN_BYTES + 4];
  static int which;
  char *out = buffers[which ^= 1];
  size_t n = 0;
  for (int k = 0; *s && k < SHOWN_BYTES; ++s, ++k) {
    const unsigned char c = (unsigned char)*s;
    if (c == '\\') n += (size_t)sprintf(out + n, "\\\\");
    else if (c == '\n') n += (size_t)sprintf(out + n, "\\n");
    else if (c == '\t') n += (size_t)sprintf(out + n, "\\t");
    else if (c < 0x20 || c >= 0x7f) n += (size_t)sprintf(out + n, "\\x%02x", c);
    else out[n++] = (char)c;
  }
  strcpy(out + n, *s ? "..." : "");
  return out;
}

/* One line on stderr; returns the exit status of bad input. */
static int complain(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fputs("corvasa-eval: ", stderr);
  if (input_line) fprintf(stderr, "line %ld: ", input_line);
  vfprintf(stderr, fmt, ap);
  fputc('\n', stderr);
  va_end(ap);
  return 2;
}

static int bad_argument(enum scan why, const char *text) {
  switch (why) {
    case SCAN_OUT_OF_RANGE: return complain("'%s' is out of the Int32 range -2147483648 to 2147483647", shown(text));
    case SCAN_PAYLOAD_TOO_WIDE: return complain("the NaN payload of '%s' is wider than 51 bits", shown(text));
    case SCAN_NOT_AN_INTEGER: return complain("'%s' is not a decimal integer", shown(text));
    default: return complain("'%s' is not a number", shown(text));
  }
}

/* Levenshtein, ignoring case; 64 for a word of 64 bytes or more, which is
 * no near miss of a function name. */
static size_t distance(const char *a, const char *b) {
  size_t n = strlen(b), m = 0, row[64];
  while (m < 64 && a[m]) ++m;
  if (n >= 64 || m >= 64) return 64;
  for (size_t j = 0; j <= n; ++j) row[j] = j;
  for (size_t i = 1; a[i - 1]; ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; ++j) {
      size_t up = row[j];
      int same = lower(a[i - 1]) == lower(b[j - 1]);
      size_t best = diag + !same;
      if (up + 1 < best) best = up + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      row[j] = best;
      diag = up;
    }
  }
  return row[n];
}

static const struct function *find(const char *name) {
  for (unsigned i = 0; i < NFUNCTIONS; ++i)
    if (strcmp(functions[i].name, name) == 0) return &functions[i];
  return NULL;
}

static int unknown(const char *name) {
  char hint[256] = "";
  size_t best = 4, used = 0;
  for (unsigned i = 0; i < NFUNCTIONS; ++i) {
    size_t d = distance(name, functions[i].name);
    if (d < best) best = d;
  }
  for (unsigned i = 0; i < NFUNCTIONS && best < 4; ++i)
    if (distance(name, functions[i].name) == best)
      used += (size_t)snprintf(hint + used, sizeof hint - used, "%s%s", used ? ", " : "; did you mean ",
                               functions[i].name);
  return complain("unknown function '%s'%s%s (corvasa-eval --list shows all)", shown(name), hint,
                  used ? "?" : "");
}

/* ---- output ------------------------------------------------------------- */

enum format { TEXT, CSV, JSON };
enum mode { CALL, BATCH, LIST, TABLE };

struct options {
  struct env env;
  enum format format;
  enum mode mode;
  int all;
  int precision_given, rounding_given;
};

/* The environments of a call: the one of --precision and --rounding, or
 * with --all every one they leave open (53 and 64 bits, four directions). */
static int environments(const struct options *o, struct env envs[8]) {
  static const int both_precisions[] = {53, 64};
  const int one_precision = !o->all || o->precision_given, one_rounding = !o->all || o->rounding_given;
  int n = 0;
  for (int p = 0; p < (one_precision ? 1 : 2); ++p)
    for (int r = 0; r < (one_rounding ? 1 : 4); ++r)
      envs[n++] = (struct env){one_precision ? o->env.precision : both_precisions[p],
                               one_rounding ? o->env.rounding : roundings[r].mode};
  return n;
}

static void call_text(const struct call *c, char *out, size_t size) {
  char a[40], b[40];
  format_argument(c, 0, a, sizeof a);
  if (arity(c->f->shape) == 1) {
    snprintf(out, size, "%s(%s)", c->f->name, a);
  } else {
    format_argument(c, 1, b, sizeof b);
    snprintf(out, size, "%s(%s, %s)", c->f->name, a, b);
  }
}

struct shown_result {
  char value[40], hex[40], bits[24];
  int is_int;
};

/* The result as text, as a hex float (none for an Int32) and as its bit
 * pattern: 16 hex digits for a double, 8 for an Int32. */
static struct shown_result show_result(const struct call *c, struct result r) {
  struct shown_result s;
  s.is_int = int_result(c->f->shape);
  if (s.is_int) {
    snprintf(s.value, sizeof s.value, "%ld", (long)r.i);
    s.hex[0] = '\0';
    snprintf(s.bits, sizeof s.bits, "0x%08lx", (unsigned long)(uint32_t)r.i);
  } else {
    format_double(r.d, s.value, sizeof s.value);
    format_hex(r.d, s.hex, sizeof s.hex);
    snprintf(s.bits, sizeof s.bits, "0x%016llx", (unsigned long long)bits_of(r.d));
  }
  return s;
}

/* A number for JSON, which has no inf or NaN: those are null (their text
 * goes in a field of its own). */
static const char *json_number(const char *text) { return is_digit(text[text[0] == '-']) ? text : "null"; }

/* The CSV header, before the first row. */
static void print_csv_header(const struct options *o) {
  static int done;
  if (done) return;
  done = 1;
  if (o->mode == LIST) puts("ordinal,function,signature");
  else printf("%sfunction,x,y,precision,rounding,result,hex,flags\n", o->mode == BATCH ? "line," : "");
}

/* One call as a CSV row or a JSON object.  Every JSON field has one type:
 * the numbers are numbers or null, their text always a string (of digits,
 * letters and .+-() only, which need no escapes). */
static void print_record(const struct options *o, const struct call *c, struct env e, struct result r) {
  const struct shown_result s = show_result(c, r);
  const int two = arity(c->f->shape) == 2;
  char x[40], y[40] = "", flags[100];
  format_argument(c, 0, x, sizeof x);
  if (two) format_argument(c, 1, y, sizeof y);
  if (o->format == CSV) {
    print_csv_header(o);
    flag_names(r.flags, "", "", " ", "", flags, sizeof flags);
    if (o->mode == BATCH) printf("%ld,", input_line);
    printf("%s,%s,%s,%d,%s,%s,%s,%s\n", c->f->name, x, y, e.precision, rounding_name(e.rounding), s.value, s.hex,
           flags);
    return;
  }
  flag_names(r.flags, "\"", "\"", ",", "", flags, sizeof flags);
  printf("{");
  if (o->mode == BATCH) printf("\"line\":%ld,", input_line);
  printf("\"function\":\"%s\",\"arguments\":[%s%s%s],\"arguments_text\":[\"%s\"%s%s%s]", c->f->name,
         json_number(x), two ? "," : "", two ? json_number(y) : "", x, two ? ",\"" : "", y, two ? "\"" : "");
  printf(",\"precision\":%d,\"rounding\":\"%s\",\"result\":%s,\"text\":\"%s\",\"hex\":\"%s\",\"flags\":[%s]}\n",
         e.precision, rounding_name(e.rounding), json_number(s.value), s.value, s.bits, flags);
}

/* The call in text: a block for one call, a table row for --all, a line per
 * call (and environment) for --batch. */
static void print_text(const struct options *o, const struct call *c, struct env e, struct result r) {
  const struct shown_result s = show_result(c, r);
  char call[128], flags[100];
  call_text(c, call, sizeof call);
  flag_names(r.flags, "", "", " ", "none", flags, sizeof flags);
  if (o->mode == BATCH) {
    printf("%s = %s", call, s.value);
    if (!s.is_int) printf("  hex %s", s.hex);
    printf("  flags %s", flags);
    if (o->all) printf("  env %d %s", e.precision, rounding_name(e.rounding));
    printf("\n");
  } else if (o->all) {
    printf("%-9d %-8s %-24s %-24s %s\n", e.precision, rounding_name(e.rounding), s.value, s.is_int ? "-" : s.hex,
           flags);
  } else {
    printf("%s = %s\n", call, s.value);
    if (!s.is_int) printf("  hex    %s\n", s.hex);
    printf("  flags  %s\n  env    %d-bit precision, rounding %s\n", flags, e.precision, rounding_name(e.rounding));
  }
}

static void print_call(const struct options *o, const struct call *c, struct env e) {
  const struct result r = evaluate(c, e);
  if (o->format == TEXT) print_text(o, c, e, r);
  else print_record(o, c, e, r);
}

static void run(const struct options *o, const struct call *c) {
  struct env envs[8];
  const int n = environments(o, envs);
  if (o->all && o->format == TEXT && o->mode != BATCH) {
    char call[128];
    call_text(c, call, sizeof call);
    printf("%s\n%-9s %-8s %-24s %-24s %s\n", call, "precision", "rounding", "result", "hex", "flags");
  }
  for (int k = 0; k < n; ++k) print_call(o, c, envs[k]);
}

/* NAME ARG [ARG] from the command line or a line of --batch input: n words,
 * of which words holds all or the first three.  A decimal argument is
 * rounded in the direction of --rounding, once for every environment. */
static int run_words(const struct options *o, char *const *words, int n) {
  if (n == 0) return complain("no function named (corvasa-eval --help shows how to call it)");
  struct call c = {find(words[0]), {0, 0}};
  if (!c.f) return unknown(words[0]);
  const int wanted = arity(c.f->shape);
  if (n - 1 != wanted)
    return complain("%s takes %d argument%s (%s), got %d", c.f->name, wanted, wanted == 1 ? "" : "s",
                    signatures[c.f->shape], n - 1);
  for (int k = 0; k < wanted; ++k) {
    const char *text = words[1 + k];
    const enum scan s =
        int_arguments(c.f->shape) ? scan_int32(text, &c.args[k]) : scan_double(text, o->env.rounding, &c.args[k]);
    if (s != SCAN_OK) return bad_argument(s, text);
  }
  run(o, &c);
  return 0;
}

/* ---- batch mode --------------------------------------------------------- */

struct line {
  char *text;
  size_t size;
};

enum line_status { LINE_READ, LINE_END, LINE_HOLDS_NUL, LINE_TOO_LONG };

static int grow(struct line *l) {
  const size_t size = l->size ? 2 * l->size : 256;
  char *text = size > l->size ? realloc(l->text, size) : NULL;
  if (!text) return 0;
  l->text = text;
  l->size = size;
  return 1;
}

/* Reads a line of any length without its end, into a buffer that grows as
 * needed.  The rest of a line that holds a NUL byte or does not fit in
 * memory is skipped. */
static enum line_status read_line(struct line *l) {
  size_t n = 0;
  int c, any = 0, nul = 0, too_long = l->size == 0 && !grow(l);
  while ((c = getchar()) != EOF && c != '\n') {
    any = 1;
    nul |= c == '\0';
    if (nul || too_long) continue;
    if (n + 1 >= l->size && !grow(l)) too_long = 1;
    else l->text[n++] = (char)c;
  }
  if (c == EOF && !any) return LINE_END;
  if (too_long) return LINE_TOO_LONG;
  if (nul) return LINE_HOLDS_NUL;
  l->text[n] = '\0';
  return LINE_READ;
}

/* The words of a line, separated by blanks, the text after # left out:
 * returns how many there are, and keeps the first three (a name and two
 * arguments; a call never has more). */
static int split_words(char *line, char *words[3]) {
  char *comment = strchr(line, '#');
  int n = 0;
  if (comment) *comment = '\0';
  for (char *p = line; *p;) {
    while (is_space(*p)) *p++ = '\0';
    if (*p && n < 3) words[n] = p;
    n += *p != '\0';
    while (*p && !is_space(*p)) ++p;
  }
  return n;
}

/* One call per line: NAME ARG [ARG]; empty lines and comments are skipped.
 * A bad line is reported and skipped. */
static int run_batch(const struct options *o) {
  struct line l = {NULL, 0};
  char *words[3];
  int status = 0;
  enum line_status read;
  for (input_line = 1; !ferror(stdout) && (read = read_line(&l)) != LINE_END; ++input_line) {
    if (read == LINE_HOLDS_NUL) status = complain("the line holds a NUL byte");
    else if (read == LINE_TOO_LONG) status = complain("the line does not fit in memory");
    else {
      const int n = split_words(l.text, words);
      if (n && run_words(o, words, n)) status = 2;
    }
    if (ferror(stdin)) break;
  }
  input_line = 0;
  free(l.text);
  if (ferror(stdin)) status = complain("cannot read standard input: %s", strerror(errno));
  return status;
}

/* ---- list and table ----------------------------------------------------- */

static void print_list(const struct options *o) {
  for (unsigned i = 0; i < NFUNCTIONS; ++i) {
    const char *sig = signatures[functions[i].shape];
    const char *ret_end = strchr(sig, ' ');
    if (o->format == CSV)
      print_csv_header(o), printf("%u,%s,\"%s\"\n", i + 1, functions[i].name, sig);
    else if (o->format == JSON)
      printf("{\"ordinal\":%u,\"function\":\"%s\",\"signature\":\"%s\"}\n", i + 1, functions[i].name, sig);
    else
      printf("%2u  %.*s %s%s\n", i + 1, (int)(ret_end - sig), sig, functions[i].name, ret_end + 1);
  }
}

/* Every function on its sample arguments in one environment. */
static void print_table_in(const struct options *o, struct env e) {
  static const double samples[] = {-2.5, -1, -0.0, 0.5, 1, 2, 171, INFINITY, NAN};
  static const double pairs[][2] = {{2, 0.5}, {-2, 3}, {0.0, -1}, {NAN, 3}, {3, NAN}, {+0.0, -0.0}};
  static const double int_pairs[][2] = {{-1, 1}, {-2147483648.0, 2147483647}, {7, 7}};
  if (o->format == TEXT) printf("%d-bit precision, rounding to %s\n", e.precision, rounding_name(e.rounding));
  for (unsigned i = 0; i < NFUNCTIONS; ++i) {
    struct call c = {&functions[i], {0, 0}};
    const enum shape shape = c.f->shape;
    const unsigned n = arity(shape) == 1 ? sizeof samples / sizeof samples[0]
                       : shape == D_DD   ? sizeof pairs / sizeof pairs[0]
                                         : sizeof int_pairs / sizeof int_pairs[0];
    for (unsigned k = 0; k < n; ++k) {
      const double *args = arity(shape) == 1 ? &samples[k] : shape == D_DD ? pairs[k] : int_pairs[k];
      c.args[0] = args[0];
      c.args[1] = arity(shape) == 2 ? args[1] : 0;
      const struct result r = evaluate(&c, e);
      if (o->format != TEXT) {
        print_record(o, &c, e, r);
        continue;
      }
      char call[128];
      call_text(&c, call, sizeof call);
      printf("  %-30s %s\n", call, show_result(&c, r).value);
    }
  }
}

static void print_table(const struct options *o) {
  struct env envs[8];
  const int n = environments(o, envs);
  for (int k = 0; k < n; ++k) print_table_in(o, envs[k]);
}

/* ---- the command line --------------------------------------------------- */

static const char usage[] =
    "usage: corvasa-eval [OPTION]... NAME ARG [ARG]\n"
    "       corvasa-eval [OPTION]... --batch < CALLS\n"
    "       corvasa-eval [OPTION]... --table\n"
    "       corvasa-eval --list [--format=FORMAT] | --help | --version\n"
    "\n"
    "Calls one Corvasa function and prints its result (the shortest decimal that\n"
    "reads back exactly, and a hex float), the floating-point status flags the\n"
    "call raised and the environment it ran in.\n"
    "\n"
    "  --precision=24|53|64     x87 precision setting (default 53)\n"
    "  --rounding=MODE          nearest, down, up or zero (default nearest)\n"
    "  --all                    every environment --precision and --rounding leave\n"
    "                           open (without them all eight: 53 and 64 bits, each\n"
    "                           direction)\n"
    "  --batch                  one call per line from standard input: NAME ARG [ARG]\n"
    "  --format=text|csv|json   output format (default text)\n"
    "  --list                   the 35 functions, their ordinals and signatures\n"
    "  --table                  every function on a few sample arguments\n"
    "  -h, --help               this text\n"
    "  --version                the version of Corvasa\n"
    "  --                       the words after it are not options\n"
    "\n"
    "Options may come anywhere, and a long option may be cut to a prefix that\n"
    "names only it (--prec=64).  Double arguments are decimal or hex floats,\n"
    "rounded to a double in the direction of --rounding, inf, -inf, nan, -nan or\n"
    "nan(PAYLOAD); Int32 arguments are decimal integers.\n"
    "Exit status: 0 success, 1 output could not be written, 2 bad input.\n";

enum option { PRECISION, ROUNDING, FORMAT, ALL, BATCH_OPTION, LIST_OPTION, TABLE_OPTION, HELP, VERSION };

static const struct {
  const char *name;
  int takes_value;
} long_options[] = {{"precision", 1}, {"rounding", 1}, {"format", 1},  {"all", 0},    {"batch", 0},
                    {"list", 0},      {"table", 0},    {"help", 0},    {"version", 0}};
#define NOPTIONS (int)(sizeof long_options / sizeof long_options[0])

/* The long option that name names in full or is the prefix of no other
 * one's name; -1 after a message for an unknown or ambiguous name. */
static int find_option(const char *name, const char *arg) {
  char candidates[160] = "";
  size_t used = 0;
  int found = -1, matches = 0;
  for (int i = 0; i < NOPTIONS && name[0]; ++i) {
    if (strncmp(long_options[i].name, name, strlen(name)) != 0) continue;
    if (strcmp(long_options[i].name, name) == 0) return i;
    found = i;
    ++matches;
    used += (size_t)snprintf(candidates + used, sizeof candidates - used, "%s--%s", used ? ", " : "",
                             long_options[i].name);
  }
  if (matches == 1) return found;
  if (matches == 0) complain("unknown option '%s'", shown(arg));
  else complain("option '--%s' is ambiguous: %s", shown(name), candidates);
  return -1;
}

static int choose(const char *value, const char *const *names, int n) {
  for (int i = 0; i < n; ++i)
    if (strcmp(value, names[i]) == 0) return i;
  return -1;
}

static const char *const mode_options[] = {"", "--batch", "--list", "--table"};

static int set_mode(struct options *o, enum mode m) {
  if (o->mode != CALL && o->mode != m)
    return complain("%s does not go with %s", mode_options[m], mode_options[o->mode]);
  o->mode = m;
  return 0;
}

/* The value of --precision, --rounding or --format. */
static int take_value(struct options *o, enum option id, const char *value) {
  static const char *const precisions[] = {"24", "53", "64"}, *const formats[] = {"text", "csv", "json"};
  static const char *const rounding_names[] = {"nearest", "down", "up", "zero"};
  int k;
  switch (id) {
    case PRECISION:
      if ((k = choose(value, precisions, 3)) < 0) return complain("precision '%s' is not 24, 53 or 64", shown(value));
      o->env.precision = k == 0 ? 24 : k == 1 ? 53 : 64;
      o->precision_given = 1;
      return 0;
    case ROUNDING:
      if ((k = choose(value, rounding_names, 4)) < 0)
        return complain("rounding '%s' is not nearest, down, up or zero", shown(value));
      o->env.rounding = roundings[k].mode;
      o->rounding_given = 1;
      return 0;
    default:
      if ((k = choose(value, formats, 3)) < 0) return complain("format '%s' is not text, csv or json", shown(value));
      o->format = (enum format)k;
      return 0;
  }
}

/* One long option (with its value: --name=value or --name value).  Returns
 * 0, 2 for bad input, or -1 for an option that has done the whole job. */
static int take_option(struct options *o, const char *arg, int argc, char **argv, int *i) {
  char name[32];
  const char *eq = strchr(arg, '='), *value = eq ? eq + 1 : NULL;
  const size_t len = eq ? (size_t)(eq - arg - 2) : strlen(arg + 2);
  if (len >= sizeof name) return complain("unknown option '%s'", shown(arg));
  snprintf(name, sizeof name, "%.*s", (int)len, arg + 2);
  const int id = find_option(name, arg);
  if (id < 0) return 2;
  const char *full = long_options[id].name;
  if (!long_options[id].takes_value && value) return complain("--%s takes no value", full);
  switch (id) {
    case ALL: o->all = 1; return 0;
    case BATCH_OPTION: return set_mode(o, BATCH);
    case LIST_OPTION: return set_mode(o, LIST);
    case TABLE_OPTION: return set_mode(o, TABLE);
    case HELP: fputs(usage, stdout); return -1;
    case VERSION: printf("corvasa-eval (Corvasa) %s\n", CORVASA_VERSION_STRING); return -1;
    default:
      if (!value) {
        if (*i + 1 >= argc) return complain("--%s needs a value", full);
        value = argv[++*i];
      }
      return take_value(o, (enum option)id, value);
  }
}

/* A word that begins with '-' is an option unless it is a number (-2.5, -inf). */
static int is_option(const char *arg) {
  double ignored;
  return arg[0] == '-' && arg[1] && scan_double(arg, FE_TONEAREST, &ignored) != SCAN_OK;
}

/* The options --list has no use for. */
static int check_list_options(const struct options *o) {
  if (o->all) return complain("--all does not go with --list");
  if (o->precision_given) return complain("--precision does not go with --list");
  if (o->rounding_given) return complain("--rounding does not go with --list");
  return 0;
}

/* Standard output is checked once it is closed: a failed write is an error. */
static int finish(int status) {
  if (fflush(stdout) != 0 || ferror(stdout) || fclose(stdout) != 0) {
    complain("cannot write the output: %s", strerror(errno));
    return 1;
  }
  return status;
}

/* Windows writes text streams with CR LF line ends, and reads them without
 * the CR and only up to a 0x1A byte: the program's streams carry bytes
 * unchanged, as on Linux.  Input typed at a console keeps its end, Ctrl+Z. */
static void use_binary_streams(void) {
#ifdef _WIN32
  if (!_isatty(_fileno(stdin))) _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

int main(int argc, char **argv) {
  struct options o = {default_env, TEXT, CALL, 0, 0, 0};
  int n = 0, only_words = 0;
  use_binary_streams();
  install(default_env); /* for the program's own arithmetic */
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    int rc = 0;
    if (only_words || !is_option(arg)) argv[1 + n++] = argv[i];
    else if (strcmp(arg, "--") == 0) only_words = 1;
    else if (strcmp(arg, "-h") == 0) rc = take_option(&o, "--help", argc, argv, &i);
    else if (arg[1] == '-') rc = take_option(&o, arg, argc, argv, &i);
    else rc = complain("unknown option '%s'", shown(arg));
    if (rc) return rc < 0 ? finish(0) : rc;
  }
  if (o.mode != CALL && n) return complain("%s takes no other arguments", mode_options[o.mode]);
  switch (o.mode) {
    case LIST:
      if (check_list_options(&o)) return 2;
      print_list(&o);
      return finish(0);
    case TABLE: print_table(&o); return finish(0);
    case BATCH: return finish(run_batch(&o));
    default: return finish(run_words(&o, argv + 1, n));
  }
}
