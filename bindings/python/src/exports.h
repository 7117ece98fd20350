// SPDX-License-Identifier: MIT
/*
 * The library's 35 exports as the package sees them: name, C signature and
 * the docstring of the ufunc that carries each.
 */
#ifndef CORVASA_PYTHON_EXPORTS_H
#define CORVASA_PYTHON_EXPORTS_H

#include <stdint.h>

/* double(double), double(double, double), int32(double), int32(int32, int32) */
enum shape { D1, D2, I1, I2 };

// One row of the table that the conversion, error and loop code all work from. Most helpers take a
// pointer to it and learn the C types from shape alone, through arity, takes_ints and gives_ints,
// so shape has to agree with the real signature behind fn.
struct export {
  // Printed as is at the head of the error messages: type_error_of writes "OptMaxI() argument 2
  // must be ...", and condition_error writes the name followed by the arguments' reprs in
  // parentheses.
  const char *name;
  // The only record of the signature. A wrong value here makes convert_objects store elements of
  // the wrong width (4 bytes for an int32_t, 8 for a double) and misleads a caller that picks the
  // type to cast fn to.
  enum shape shape;
  // A generic function pointer, since the four signatures share no type. C lets any function
  // pointer be converted to this type and back, but the call itself must go through the type that
  // shape stands for; calling it as void(void) is undefined behaviour.
  void (*fn)(void);
  // Meant for the text that a DOC_ macro assembles. Those macros yield one string literal, which
  // has static storage, so nobody has to free it.
  const char *doc;
};

// The count also places the results: data[arity] in run is data[1] for D1 and I1 but data[2] for
// D2 and I2. argument_name, condition_error and name_refused_argument use it to decide whether a
// second argument exists, so a new two-argument shape must be added to this test or its args[1]
// would go unchecked and unnamed.
static inline int arity(const struct export *f) { return f->shape == D2 || f->shape == I2 ? 2 : 1; }
// I1 is left out on purpose: it gives an Int32 but takes a double. convert_objects uses the answer
// to choose between to_int32 and to_double, and so the element size it steps through the
// destination with; has_loop_for uses it to refuse floating-point arrays.
static inline int takes_ints(const struct export *f) { return f->shape == I2; }
// Differs from takes_ints for I1 alone, where an 8-byte double goes in and a 4-byte int32 comes
// out. Code that sizes or steps through buffers therefore has to ask about arguments and results
// separately.
static inline int gives_ints(const struct export *f) { return f->shape == I1 || f->shape == I2; }

// Kept by hand and equal to the number of X rows in EXPORTS: 28 of D1, 3 of D2, 2 of I1 and 2 of
// I2. Change both together. With too many initializers an array of this size does not compile, but
// with too few C fills the tail with zeros, which would give entries with a NULL name, a NULL fn
// and shape D1.
#define N_EXPORTS 35
// Constant and of static lifetime, so a pointer to an entry, such as the one struct loop holds,
// stays valid for the whole process and can be read by several threads without a lock.
extern const struct export exports[N_EXPORTS];

/* ---- the docstrings ------------------------------------------------------- */

/* Each docstring is the function's own paragraph, then what its shape takes,
 * what it gives, how it reports conditions and how the environment enters
 * its values, in lines of 76 columns.  NumPy puts the ufunc's call signature
 * in front. */

#define ARGUMENTS_DOUBLE                                                                             \
  "Arguments are real numbers or array-likes of them (lists, NumPy arrays and\n"                     \
  "scalars), converted to double to nearest before the call: Python ints are\n"                      \
  "correctly rounded, float32 and integer arrays cast to float64 by NumPy's\n"                       \
  "rules (the function is defined on doubles only). A complex or non-numeric\n"                      \
  "argument is a TypeError."
// The wording follows to_int32: PyNumber_Index accepts ints and objects with __index__ but not
// floats, so 2.0 is a TypeError although its value is whole, while 2147483648 passes that step and
// fails the range test. For 64-bit arrays the OverflowError needs an open entry to carry the
// offending value; a loop run without one stores -2147483648 and raises the invalid flag instead.
#define ARGUMENTS_INT32                                                                              \
  "Arguments are ints or array-likes of integers (lists, NumPy arrays and\n"                         \
  "scalars). An integer outside the Int32 range -2147483648 to 2147483647 is an\n"                   \
  "OverflowError, a float or a non-numeric argument a TypeError."
// The parameters must be string literals, because they are joined to their neighbours by literal
// concatenation. type and scalar bring their own article ("a float", "an int"), while dtype
// follows "an array of" and has none. There is no newline at the end, so that METHODS_BINARY can
// carry the paragraph on.
#define RESULTS(type, scalar, dtype)                                                                 \
  "Python numbers give " type ", NumPy scalars " scalar ", anything else\n"                          \
  "an array of " dtype ". This is a NumPy ufunc: out=, where=, dtype=,\n"                            \
  "casting=, broadcasting, subclasses, masked arrays and __array_ufunc__\n"                          \
  "work as for numpy's own functions."
// With these words the first line comes to 73 columns, of the 76 the docstrings allow; a longer
// type or scalar name would need the text in RESULTS broken elsewhere.
#define RESULTS_DOUBLE RESULTS("a float", "a numpy.float64", "float64")
#define RESULTS_INT32 RESULTS("an int", "a numpy.int32", "int32")
// Opens with a single newline, not a blank line, because "So do" continues the last sentence of
// RESULTS and makes sense only directly after it. It is kept to the two-argument shapes since
// NumPy defines reduce, accumulate and outer for binary ufuncs only.
#define METHODS_BINARY "\nSo do .reduce, .accumulate, .outer and .at."
// The three conditions named are those of RAISING in calls.c; underflow and inexact are not in
// that set, so masked=False does not report them. A change to one needs a change to the other. For
// a reported condition call_end clears the flag, so numpy.errstate does not act on it a second
// time.
#define RAISES                                                                                       \
  "An invalid operation, a division by zero or an overflow raises the\n"                             \
  "floating-point flag that numpy.errstate acts on for arrays and NumPy scalars\n"                   \
  "(a warning by default, as for numpy.log); in a\n"                                                 \
  "corvasa.environment(masked=False) block it raises FloatingPointError, for\n"                      \
  "every kind of argument."
// "The values above" refers to the function's own text, so this paragraph has to come after it, as
// the DOC_ macros place it. An example of the dependence is OptArcCosH at -2**27: x*x - 1 is 2**54
// - 1, which needs 54 bits and rounds to 2**54 at 53-bit precision, so the root is 2**27, the sum
// is 0 and the logarithm -inf. At 64 bits the difference is held exactly.
#define DEPENDS_ON_ENVIRONMENT                                                                       \
  "The result depends on the x87 precision (24, 53 or 64 bits) and the rounding\n"                   \
  "direction the call runs in: those of the innermost corvasa.environment()\n"                       \
  "block, else the calling thread's own (Python on Linux runs at 64-bit\n"                           \
  "precision, rounding to nearest). The values above are those of\n"                                 \
  "corvasa.environment()'s default, 53-bit precision and rounding to nearest."
// Used for the rounding functions to Int32 and for the maxima and minima, which hand back one of
// their arguments.
#define EXACT_IN_EVERY_ENVIRONMENT                                                                   \
  "The result is exact: the same in every precision and rounding direction."

// All parts are adjacent literals, so text and values must be literals or macros that expand to
// them. The suffix of each DOC_ macro is a name from enum shape; a new shape needs its own macro.
#define DOC_D1(text, values) text "\n\n" ARGUMENTS_DOUBLE "\n\n" RESULTS_DOUBLE "\n\n" RAISES "\n\n" values
// METHODS_BINARY follows RESULTS_DOUBLE without a separator, as it brings its own line break.
#define DOC_D2(text, values) \
  text "\n\n" ARGUMENTS_DOUBLE "\n\n" RESULTS_DOUBLE METHODS_BINARY "\n\n" RAISES "\n\n" values
// The one shape that pairs the double arguments paragraph with the Int32 results paragraph.
#define DOC_I1(text, values) text "\n\n" ARGUMENTS_DOUBLE "\n\n" RESULTS_INT32 "\n\n" RAISES "\n\n" values
// RAISES is absent because choosing between two int32 values involves no floating-point operation
// that could raise a condition.
#define DOC_I2(text, values) text "\n\n" ARGUMENTS_INT32 "\n\n" RESULTS_INT32 METHODS_BINARY "\n\n" values

/* X(name, shape, values, text): values is ROUNDED or EXACT. */
#define ROUNDED DEPENDS_ON_ENVIRONMENT
// The preprocessor replaces this word by its string when it is passed through X, except where X
// applies # or ## to that parameter: there the bare word EXACT would be used.
#define EXACT EXACT_IN_EVERY_ENVIRONMENT

#define EXPORTS(X)                                                                                   \
  X(OptArcCos, D1, ROUNDED,                                                                          \
    "acos(x), the arc cosine in [0, pi]: pi at -1, +0 at 1, NaN for |x| > 1.")                       \
  X(OptArcCosH, D1, ROUNDED,                                                                         \
    "ln(x + sqrt(x*x - 1)), the formula as written: +0 at 1, NaN below 1 down to\n"                  \
    "-2**26, and -inf from -2**27 down, where x*x - 1 rounds to x*x and the sum\n"                   \
    "cancels.")                                                                                      \
  X(OptArcCot, D1, ROUNDED,                                                                          \
    "atan(1/x), 1/x rounded to double first: +-pi/2 at +-0 (a jump, not 0..pi),\n"                   \
    "+-0 at +-inf.")                                                                                 \
  X(OptArcCotH, D1, ROUNDED,                                                                         \
    "ln((1 + r) / (1 - r)) * 0.5 with r = 1/x: +-inf at +-1, +0 at +-inf, NaN for\n"                 \
    "|x| < 1.")                                                                                      \
  X(OptArcCsc, D1, ROUNDED,                                                                          \
    "asin(1/x): +-pi/2 at +-1, +-0 at +-inf, NaN for -1 < x < 1.")                                   \
  X(OptArcCscH, D1, ROUNDED,                                                                         \
    "ln(r + sqrt(r*r + 1)) with r = 1/x: +inf at +0, NaN at -0, and -inf for\n"                      \
    "-2**-27 <= x < 0 (cancellation).")                                                              \
  X(OptArcSec, D1, ROUNDED,                                                                          \
    "acos(1/x): 1.0471975511965979 (pi/3) at 2, pi/2 at +-inf, NaN for -1 < x <\n"                   \
    "1.")                                                                                            \
  X(OptArcSecH, D1, ROUNDED,                                                                         \
    "ln(r + sqrt(r*r - 1)) with r = 1/x: +inf at +0, +0 at 1, NaN for x > 1 and\n"                   \
    "below +0.")                                                                                     \
  X(OptArcSin, D1, ROUNDED,                                                                          \
    "asin(x), the arc sine in [-pi/2, pi/2]: NaN for |x| > 1.")                                      \
  X(OptArcSinH, D1, ROUNDED,                                                                         \
    "ln(x + sqrt(x*x + 1)), the formula as written: +0 at -0, +inf from 2**1023\n"                   \
    "on, and -inf from -2**27 down, where the sum cancels (at 64-bit precision\n"                    \
    "from between -2**31 and -2**33).")                                                              \
  X(OptArcTan, D1, ROUNDED,                                                                          \
    "atan(x), the arc tangent: +-pi/2 at +-inf.")                                                    \
  X(OptArcTanH, D1, ROUNDED,                                                                         \
    "ln((x + 1) / (1 - x)) * 0.5: 0.5493061443340549 at 0.5, +-inf at +-1, NaN\n"                    \
    "for |x| > 1.")                                                                                  \
  X(OptCeil, I1, EXACT,                                                                              \
    "The ceiling of x as an Int32, whatever the rounding direction: 3 at 2.5, -2\n"                  \
    "at -2.5; -2147483648 (the integer indefinite) for NaN, +-inf and a ceiling\n"                   \
    "outside the Int32 range, as at 2147483647.5.")                                                  \
  X(OptCos, D1, ROUNDED,                                                                             \
    "cos(x), every argument reduced in full: 0.523214785395139 at 1e22, NaN at\n"                    \
    "+-inf.")                                                                                        \
  X(OptCosH, D1, ROUNDED,                                                                            \
    "cosh(x): 1 at +-0, +inf beyond about +-710.48.")                                                \
  X(OptCot, D1, ROUNDED,                                                                             \
    "1 / tan(x): +-inf at +-0, 6.123233995736766e-17 at pi/2.")                                      \
  X(OptCotH, D1, ROUNDED,                                                                            \
    "1 / tanh(x): +-inf at +-0, 1.0000000000000002 at 19, +-1 at +-inf.")                            \
  X(OptCsc, D1, ROUNDED,                                                                             \
    "1 / sin(x): +-inf at +-0 and at subnormal x, NaN at +-inf.")                                    \
  X(OptCscH, D1, ROUNDED,                                                                            \
    "1 / sinh(x): +-inf at +-0, +0 from 711 on and -0 from -711 down.")                              \
  X(OptExp, D1, ROUNDED,                                                                             \
    "e**x: 1 at +-0, +inf above about 709.78, +0 at -inf.")                                          \
  X(OptFact, D1, ROUNDED,                                                                            \
    "The falling product x (x-1) (x-2) ... while the factor exceeds 1: 1 for x <=\n"                 \
    "1 and for NaN, 3.75 at 2.5, 1.5511210043330984e+25 at 25\n"                                     \
    "(1.5511210043330986e+25 at 64-bit precision), +inf from 171 on.")                               \
  X(OptFloor, I1, EXACT,                                                                             \
    "The floor of x as an Int32, whatever the rounding direction: 2 at 2.5, -3 at\n"                 \
    "-2.5; -2147483648 (the integer indefinite) for NaN, +-inf and a floor\n"                        \
    "outside the Int32 range.")                                                                      \
  X(OptLN, D1, ROUNDED,                                                                              \
    "ln(x), the natural logarithm: -inf at +-0, NaN below 0, +inf at +inf.")                         \
  X(OptLog10, D1, ROUNDED,                                                                           \
    "log10(x), the decimal logarithm: 3 at 1000, -inf at +-0, NaN below 0.")                         \
  X(OptMaxD, D2, EXACT,                                                                              \
    "x2 < x1 ? x1 : x2: (3, NaN) gives NaN, (NaN, 3) gives 3, (+0, -0) gives -0.")                   \
  X(OptMaxI, I2, EXACT,                                                                              \
    "The larger of two Int32 values.")                                                               \
  X(OptMinD, D2, EXACT,                                                                              \
    "x2 > x1 ? x1 : x2: (NaN, 3) gives 3, (3, NaN) gives NaN, (+0, -0) gives -0.")                   \
  X(OptMinI, I2, EXACT,                                                                              \
    "The smaller of two Int32 values.")                                                              \
  X(OptPower, D2, ROUNDED,                                                                           \
    "pow(x1, x2), x1 the base: 1 at (NaN, 0), NaN at (-8, 1/3), +inf at (0, -1).")                   \
  X(OptSec, D1, ROUNDED,                                                                             \
    "1 / cos(x): 1 at +-0, 1.633123935319537e+16 at pi/2, NaN at +-inf.")                            \
  X(OptSecH, D1, ROUNDED,                                                                            \
    "1 / cosh(x): 1 at +-0, the subnormal 8.95e-309 at 710, +0 from +-711 on.")                      \
  X(OptSin, D1, ROUNDED,                                                                             \
    "sin(x), every argument reduced in full: -0.8178819121159085 at 1e300, NaN at\n"                 \
    "+-inf.")                                                                                        \
  X(OptSinH, D1, ROUNDED,                                                                            \
    "sinh(x): +-0 at +-0, +-inf beyond about +-710.48.")                                             \
  X(OptTan, D1, ROUNDED,                                                                             \
    "tan(x), every argument reduced in full: NaN at +-inf.")                                         \
  X(OptTanH, D1, ROUNDED,                                                                            \
    "tanh(x): exactly 1 at 20, +-1 at +-inf.")

#endif /* CORVASA_PYTHON_EXPORTS_H */
