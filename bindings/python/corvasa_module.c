// SPDX-License-Identifier: MIT
/*
 * corvasa._corvasa: Corvasa's 35 functions for Python, on numbers and on
 * NumPy arrays (evaluated here, element by element), and the calling
 * thread's floating-point environment.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <numpy/arrayobject.h>

#include <fenv.h>
#include <stdint.h>

#include "corvasa.h"
#include "corvasa_env.h"

/* ---- the exports ---------------------------------------------------------- */

enum shape { D1, D2, I1, I2 }; /* double(double), double(double, double), int32(double), int32(int32, int32) */

// What the generic code below knows of an export. fn holds the function under a neutral pointer
// type; it may only be called after a cast back to its real type, which apply() chooses from
// shape, so a wrong shape here means a call with the wrong arguments and result.
struct export {
  const char *name;
  enum shape shape;
  void (*fn)(void);
};

// CPython takes the docstring text up to the "--" line as the function's signature for help() and
// inspect; the slash makes the parameters positional-only. METHOD_EXPORT puts the function name in
// front.
#define SIGNATURE_D1 "($module, x, /)\n--\n\n"
#define SIGNATURE_D2 "($module, a, b, /)\n--\n\n"
#define SIGNATURE_I1 SIGNATURE_D1
#define SIGNATURE_I2 SIGNATURE_D2

// The one list of exports, expanded twice: DEFINE_EXPORT makes a wrapper from each row and
// METHOD_EXPORT its entry in the method table. The shape is used both as an enum value and as the
// ending of a SIGNATURE_ macro, so it must be one of the four names.
#define EXPORTS(X)                                                                                          \
  X(OptArcCos, D1, "Arc cosine in [0, pi]; NaN outside [-1, 1].")                                          \
  X(OptArcCosH, D1, "ln(x + sqrt(x*x - 1)); NaN below 1 down to -2**26, -inf from -2**27 down.")           \
  X(OptArcCot, D1, "atan(1/x), with the sign of x: +-pi/2 at +-0, +-0 at +-inf.")                          \
  X(OptArcCotH, D1, "With r = 1/x: ln((1 + r) / (1 - r)) * 0.5; +0 at +-inf, NaN for |x| < 1.")            \
  X(OptArcCsc, D1, "asin(1/x); NaN for -1 < x < 1, +-0 at +-inf.")                                         \
  X(OptArcCscH, D1, "With r = 1/x: ln(r + sqrt(r*r + 1)); +inf at +0, NaN at -0.")                         \
  X(OptArcSec, D1, "acos(1/x); NaN for -1 < x < 1, pi/2 at +-inf.")                                        \
  X(OptArcSecH, D1, "With r = 1/x: ln(r + sqrt(r*r - 1)); +0 at 1, +inf at +0, NaN for x > 1.")            \
  X(OptArcSin, D1, "Arc sine in [-pi/2, pi/2]; NaN outside [-1, 1].")                                      \
  X(OptArcSinH, D1, "ln(x + sqrt(x*x + 1)); -inf from x = -2**27 down (cancellation), +inf from 2**1023.") \
  X(OptArcTan, D1, "Arc tangent; +-pi/2 at +-inf.")                                                        \
  X(OptArcTanH, D1, "ln((x + 1) / (1 - x)) * 0.5; +-inf at +-1, NaN for |x| > 1.")                         \
  X(OptCeil, I1, "Ceiling as an Int32 in any rounding direction; -2147483648 for NaN, +-inf, out of range.") \
  X(OptCos, D1, "Cosine, with full argument reduction; NaN at +-inf.")                                     \
  X(OptCosH, D1, "Hyperbolic cosine; +inf beyond about +-710.48.")                                         \
  X(OptCot, D1, "1/tan(x); +-inf at +-0, 6.123e-17 at pi/2.")                                              \
  X(OptCotH, D1, "1/tanh(x); +-inf at +-0, +-1 at +-inf.")                                                 \
  X(OptCsc, D1, "1/sin(x); +-inf at +-0 and at subnormal x.")                                              \
  X(OptCscH, D1, "1/sinh(x); +-inf at +-0, +-0 from +-711 on.")                                            \
  X(OptExp, D1, "e**x; +inf above about 709.78, +0 at -inf.")                                              \
  X(OptFact, D1, "Falling product x (x-1) (x-2) ... while the factor exceeds 1; 1 for x <= 1 and NaN.")    \
  X(OptFloor, I1, "Floor as an Int32 in any rounding direction; -2147483648 for NaN, +-inf, out of range.") \
  X(OptLN, D1, "Natural logarithm; -inf at +-0, NaN below 0.")                                             \
  X(OptLog10, D1, "Decimal logarithm; 3 at 1000, -inf at +-0.")                                            \
  X(OptMaxD, D2, "b < a ? a : b; (3, NaN) gives NaN, (+0, -0) gives -0.")                                  \
  X(OptMaxI, I2, "The larger of two Int32 values.")                                                        \
  X(OptMinD, D2, "b > a ? a : b; (NaN, 3) gives 3, (+0, -0) gives -0.")                                    \
  X(OptMinI, I2, "The smaller of two Int32 values.")                                                       \
  X(OptPower, D2, "a**b, a the base; pow(NaN, 0) is 1.")                                                   \
  X(OptSec, D1, "1/cos(x); 1 at +-0, NaN at +-inf.")                                                       \
  X(OptSecH, D1, "1/cosh(x); 1 at +-0, subnormal at 710, +0 from +-711 on.")                               \
  X(OptSin, D1, "Sine, with full argument reduction; NaN at +-inf.")                                       \
  X(OptSinH, D1, "Hyperbolic sine; +-inf beyond about +-710.48.")                                          \
  X(OptTan, D1, "Tangent, with full argument reduction; NaN at +-inf.")                                    \
  X(OptTanH, D1, "Hyperbolic tangent; exactly 1 at 20, +-1 at +-inf.")

static int arity(const struct export *f) { return f->shape == D2 || f->shape == I2 ? 2 : 1; }
static int takes_ints(const struct export *f) { return f->shape == I2; }
// I1 is the mixed shape: OptFloor and OptCeil take doubles but give Int32 values, which is why
// input and output types are asked for separately.
static int gives_ints(const struct export *f) { return f->shape == I1 || f->shape == I2; }

/* "argument" for a function of one argument, "argument 2" for the second of two. */
static const char *argument_name(const struct export *f, int i) {
  static const char *const names[3] = {"argument", "argument 1", "argument 2"};
  // i counts from 0, so the second of two arguments, i = 1, picks names[2].
  return names[arity(f) == 1 ? 0 : i + 1];
}

/* ---- numbers -------------------------------------------------------------- */

static int to_double(const struct export *f, int i, PyObject *o, double *out) {
  double v = PyFloat_AsDouble(o); /* float, int (exactly rounded), or anything with __float__ */
  // -1.0 is also a legitimate value, so only a pending exception tells failure from an argument of
  // -1.
  if (v == -1.0 && PyErr_Occurred()) {
    // Just the TypeError is reworded. An OverflowError for a huge integer, or whatever a __float__
    // method raised, goes to the caller unchanged.
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s() %s must be a real number or an array of them, not %.100s", f->name,
                   argument_name(f, i), Py_TYPE(o)->tp_name);
    }
    return 0;
  }
  *out = v;
  return 1;
}

/* An Int32, never wrapped: a larger integer is an OverflowError. */
static int to_int32(const struct export *f, int i, PyObject *o, int32_t *out) {
  // PyNumber_Index refuses floats, so 3.0 is a TypeError and is not truncated to 3. It returns a
  // new reference, which the overflow message still needs.
  PyObject *index = PyNumber_Index(o);
  if (!index) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "%s() %s must be an integer or an array of them, not %.100s", f->name,
                   argument_name(f, i), Py_TYPE(o)->tp_name);
    }
    return 0;
  }
  int overflow;
  // An integer too large even for long long sets overflow to 1 or -1 without raising; the
  // OverflowError is raised below, in the same words for both kinds of excess.
  long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  // 2147483648 fits a long long but not an Int32, so it joins the overflow case here.
  if (!overflow && (v < INT32_MIN || v > INT32_MAX)) overflow = 1;
  if (overflow)
    PyErr_Format(PyExc_OverflowError, "%s() %s is %S, outside the Int32 range -2147483648 to 2147483647", f->name,
                 argument_name(f, i), index);
  Py_DECREF(index);
  if (overflow || (v == -1 && PyErr_Occurred())) return 0;
  *out = (int32_t)v;
  return 1;
}

/* ---- unmasked exceptions -------------------------------------------------- */

/* A trap would be a SIGFPE the interpreter cannot survive.  Exceptions that
 * environment(masked=False) asks for, or that a host embedding Python left
 * unmasked, are masked during the call and reported from its status flags as
 * FloatingPointError, which is where the trap would have come.  (The
 * denormal-operand exception has no flag in <fenv.h>; it is masked and not
 * reported.) */
static _Thread_local unsigned raising;
// Set once when the module is initialised; while it is 0 the MXCSR half of a saved environment is
// ignored.
static int has_mxcsr;

// Pairs each Corvasa mask bit with its <fenv.h> flag. The order matters: call_end() reports the
// first match, so an overflow, which normally raises the inexact flag too, is reported as an
// overflow.
static const struct condition {
  unsigned mask;
  int flag;
  const char *text;
} conditions[] = {
    {CORVASA_EXCEPT_INVALID, FE_INVALID, "invalid operation"},
    {CORVASA_EXCEPT_DIVBYZERO, FE_DIVBYZERO, "division by zero"},
    {CORVASA_EXCEPT_OVERFLOW, FE_OVERFLOW, "overflow"},
    {CORVASA_EXCEPT_UNDERFLOW, FE_UNDERFLOW, "underflow"},
    {CORVASA_EXCEPT_INEXACT, FE_INEXACT, "inexact result"},
};
#define N_CONDITIONS (sizeof conditions / sizeof conditions[0])

// The exceptions that would trap under e. A set bit in either control word means masked, hence the
// complements. MXCSR keeps its mask bits seven places higher than the x87 word: 0x1F80, all
// masked, gives 0, and 0x1D80, with division by zero unmasked, gives 0x04, the x87 bit for the
// same exception.
static unsigned unmasked(const corvasa_environment *e) {
  unsigned off = ~e->x87_control & CORVASA_EXCEPT_ALL;
  if (has_mxcsr) off |= (~e->mxcsr_control >> 7) & CORVASA_EXCEPT_ALL;
  return off;
}

// A mask without a row in conditions, such as the denormal operand's, adds no flag. The traps can
// therefore be nonzero while nothing is watched.
static int flags_of(unsigned masks) {
  int flags = 0;
  for (size_t k = 0; k < N_CONDITIONS; ++k)
    if (masks & conditions[k].mask) flags |= conditions[k].flag;
  return flags;
}

// Carries the state from call_begin() to call_end(). The two must be paired on one thread, since
// control words, status flags and raising all belong to the thread.
struct call {
  corvasa_environment saved;
  unsigned traps; /* masked for the call */
  int watched;    /* the <fenv.h> flags reported */
};

// Prepares the thread for calling an export. When nothing is unmasked and raising is 0, the
// settings and flags are left untouched, so the usual call pays just for reading the environment.
static void call_begin(struct call *c) {
  corvasa_save_environment(&c->saved);
  c->traps = raising | unmasked(&c->saved);
  c->watched = flags_of(c->traps);
  if (!c->traps) return;
  corvasa_set_exception_masks(CORVASA_EXCEPT_ALL);
  // Status flags are sticky: without this, an exception from some earlier calculation would be
  // blamed on this call.
  feclearexcept(c->watched);
}

/* 0 with FloatingPointError set if a watched condition occurred; the
 * caller's settings are back either way. */
static int call_end(struct call *c, const struct export *f, PyObject *const *args) {
  // With no traps call_begin() changed nothing, so there is nothing to put back or report.
  if (!c->traps) return 1;
  // Read the flags before anything else: formatting the message below runs interpreter code that
  // may do floating-point work of its own.
  int raised = fetestexcept(c->watched);
  corvasa_restore_environment(&c->saved);
  for (size_t k = 0; k < N_CONDITIONS; ++k) {
    if (!(raised & conditions[k].flag)) continue;
    // Array calls pass no args. The flags gather over the whole loop, so the message cannot say
    // which element was at fault.
    if (!args)
      PyErr_Format(PyExc_FloatingPointError, "%s: %s in an array element", f->name, conditions[k].text);
    else if (arity(f) == 1)
      PyErr_Format(PyExc_FloatingPointError, "%s(%R): %s", f->name, args[0], conditions[k].text);
    else
      PyErr_Format(PyExc_FloatingPointError, "%s(%R, %R): %s", f->name, args[0], args[1], conditions[k].text);
    return 0;
  }
  return 1;
}

/* ---- calls -------------------------------------------------------------------- */

/* One call, with the shape's C types at a, b and out.  Storing the result is,
 * on 32-bit x86, its one rounding to double. */
static void apply(const struct export *f, const char *a, const char *b, char *out) {
  // Each case casts fn back to its real type before calling it. The pointers must be aligned for
  // that type: call_numbers() passes the addresses of locals, and call_arrays() the data of
  // aligned arrays.
  switch (f->shape) {
    case D1: *(double *)out = ((double (*)(double))f->fn)(*(const double *)a); break;
    case D2: *(double *)out = ((double (*)(double, double))f->fn)(*(const double *)a, *(const double *)b); break;
    case I1: *(int32_t *)out = ((int32_t (*)(double))f->fn)(*(const double *)a); break;
    case I2:
      *(int32_t *)out = ((int32_t (*)(int32_t, int32_t))f->fn)(*(const int32_t *)a, *(const int32_t *)b);
      break;
  }
}

static PyObject *call_numbers(const struct export *f, PyObject *const *args) {
  double x[2] = {0, 0}, d = 0;
  int32_t n[2] = {0, 0}, r = 0;
  // All conversion happens before call_begin(), so a __float__ or __index__ method runs in the
  // caller's own environment and its exceptions are not counted as the export's.
  for (int i = 0; i < arity(f); ++i)
    if (!(takes_ints(f) ? to_int32(f, i, args[i], &n[i]) : to_double(f, i, args[i], &x[i]))) return NULL;
  const char *a = takes_ints(f) ? (const char *)&n[0] : (const char *)&x[0];
  // For a function of one argument this points at the zero left in the second slot, which apply()
  // does not read.
  const char *b = takes_ints(f) ? (const char *)&n[1] : (const char *)&x[1];
  struct call c;
  call_begin(&c);
  apply(f, a, b, gives_ints(f) ? (char *)&r : (char *)&d);
  if (!call_end(&c, f, args)) return NULL;
  return gives_ints(f) ? PyLong_FromLong(r) : PyFloat_FromDouble(d);
}

/* ---- arrays ------------------------------------------------------------------- */

/* An ndarray, list, tuple or anything else NumPy makes an array of; NumPy
 * scalars are numbers. */
static int is_array_like(PyObject *o) {
  // Numbers are ruled out first because NumPy scalars also have __array__ and would pass the test
  // below. The result would then come from the slower array path.
  if (PyFloat_Check(o) || PyLong_Check(o) || PyArray_IsScalar(o, Generic)) return 0;
  // Anything else, a string for example, counts as a number, and the number conversion then raises
  // the TypeError.
  return PyArray_Check(o) || PyList_Check(o) || PyTuple_Check(o) || PyObject_HasAttrString(o, "__array__");
}

static int element_type(const struct export *f) { return takes_ints(f) ? NPY_INT32 : NPY_DOUBLE; }

// Lets a number stand beside an array, as in OptMinD([1, 5], 3), by making it an array without
// dimensions that broadcasts. The number converters fill it, so range checks and messages are the
// same as in a plain call.
static PyArrayObject *zero_dim(const struct export *f, int i, PyObject *o) {
  PyArrayObject *a = (PyArrayObject *)PyArray_SimpleNew(0, NULL, element_type(f));
  if (!a) return NULL;
  int ok = takes_ints(f) ? to_int32(f, i, o, PyArray_DATA(a)) : to_double(f, i, o, PyArray_DATA(a));
  if (!ok) Py_CLEAR(a);
  return a;
}

/* An array of Python objects: each element converted as a number argument is. */
static PyArrayObject *from_objects(const struct export *f, int i, PyArrayObject *objects) {
  // A contiguous copy or view in C order lets one index k walk the items and the new array
  // together, whatever the strides of the original were.
  PyArrayObject *items = (PyArrayObject *)PyArray_GETCONTIGUOUS(objects);
  if (!items) return NULL;
  PyArrayObject *a = (PyArrayObject *)PyArray_SimpleNew(PyArray_NDIM(items), PyArray_DIMS(items), element_type(f));
  PyObject **item = PyArray_DATA(items);
  npy_intp count = PyArray_SIZE(items);
  // Testing a ends the loop both when the allocation failed and after Py_CLEAR has dropped the
  // array because an element did not convert.
  for (npy_intp k = 0; a && k < count; ++k) {
    int ok = takes_ints(f) ? to_int32(f, i, item[k], (int32_t *)PyArray_DATA(a) + k)
                           : to_double(f, i, item[k], (double *)PyArray_DATA(a) + k);
    if (!ok) Py_CLEAR(a);
  }
  Py_DECREF(items);
  return a;
}

/* Every element within the Int32 range (NumPy's own cast would wrap). */
static int in_int32_range(const struct export *f, int i, PyArrayObject *a) {
  // NumPy raises an error for the minimum of an empty array, so that case is answered first.
  if (PyArray_SIZE(a) == 0) return 1;
  // If the smallest and the largest fit, so does everything between. NPY_MAXDIMS as the axis
  // reduces over all dimensions at once.
  PyObject *ends[2] = {PyArray_Min(a, NPY_MAXDIMS, NULL), PyArray_Max(a, NPY_MAXDIMS, NULL)};
  int ok = ends[0] && ends[1];
  for (int k = 0; ok && k < 2; ++k) {
    int32_t unused;
    // Called for its check and its exception: for [0, 2147483648] the maximum raises the
    // OverflowError that names the value.
    ok = to_int32(f, i, ends[k], &unused);
  }
  Py_XDECREF(ends[0]);
  Py_XDECREF(ends[1]);
  return ok;
}

/* The argument as an aligned native array of doubles (or Int32 values). */
static PyArrayObject *array_argument(const struct export *f, int i, PyObject *o) {
  if (!is_array_like(o)) return zero_dim(f, i, o);
  PyArrayObject *a = (PyArrayObject *)PyArray_FROM_O(o);
  if (!a) return NULL;
  // Stays NULL on the failing paths, each of which has set an exception by then; the caller just
  // tests for NULL.
  PyArrayObject *converted = NULL;
  char kind = PyArray_DESCR(a)->kind;
  // NumPy's kind letters: b is bool, i signed and u unsigned integers. Floats (f) are taken for
  // double arguments only, so [1.0, 2] is refused where Int32 is wanted, and complex numbers and
  // strings are refused everywhere.
  int integral = kind == 'b' || kind == 'i' || kind == 'u';
  if (kind == 'O') {
    converted = from_objects(f, i, a);
  } else if (!(integral || (kind == 'f' && !takes_ints(f)))) {
    PyErr_Format(PyExc_TypeError, "%s() %s must be an array of %s, not of %S", f->name, argument_name(f, i),
                 takes_ints(f) ? "integers" : "real numbers", (PyObject *)PyArray_DESCR(a));
  } else if (!takes_ints(f) || kind == 'b' || in_int32_range(f, i, a)) {
    // FORCECAST allows narrowing, such as int64 to Int32, which loses nothing after the range
    // check; bools need no check. For doubles it may round: the int64 value 2**53 + 1 becomes
    // 2**53.
    converted = (PyArrayObject *)PyArray_FromArray(a, PyArray_DescrFromType(element_type(f)),
                                                   NPY_ARRAY_ALIGNED | NPY_ARRAY_FORCECAST);
  }
  Py_DECREF(a);
  return converted;
}

/* The export along one inner loop of the iterator (with one argument, b is
 * the output and goes unread). */
static void run(const struct export *f, char *const *data, const npy_intp *stride, npy_intp count) {
  const int n = arity(f);
  char *a = data[0], *b = data[1], *out = data[n];
  // Strides are in bytes, hence the char pointers. A broadcast operand can have stride 0, which
  // reads the same element every time.
  for (npy_intp k = 0; k < count; ++k, a += stride[0], b += stride[1], out += stride[n]) apply(f, a, b, out);
}

/* Broadcast arguments, one call per element, a new array of the results (a
 * NumPy scalar when every argument has no dimensions). */
static PyObject *call_arrays(const struct export *f, PyObject *const *args) {
  const int n = arity(f);
  // Starting from NULL lets the exit at done release whatever was obtained, wherever the function
  // gave up.
  PyArrayObject *ops[3] = {NULL, NULL, NULL};
  PyArray_Descr *types[3] = {NULL, NULL, NULL};
  npy_uint32 op_flags[3] = {NPY_ITER_READONLY, NPY_ITER_READONLY, NPY_ITER_READONLY};
  PyObject *result = NULL;
  NpyIter *it = NULL;
  for (int i = 0; i < n; ++i)
    if (!(ops[i] = array_argument(f, i, args[i]))) goto done;
  // Only the output needs a type, as array_argument() has already converted the inputs. ops[n]
  // stays NULL, which with the ALLOCATE flag makes the iterator create the result in the broadcast
  // shape: (3, 1) with (4,) gives (3, 4), 12 calls.
  types[n] = PyArray_DescrFromType(gives_ints(f) ? NPY_INT32 : NPY_DOUBLE);
  op_flags[n] = NPY_ITER_WRITEONLY | NPY_ITER_ALLOCATE;
  // EXTERNAL_LOOP hands run() whole inner stretches in place of single elements; ZEROSIZE_OK lets
  // empty arrays through, which would otherwise be an error.
  it = NpyIter_MultiNew(n + 1, ops, NPY_ITER_EXTERNAL_LOOP | NPY_ITER_ZEROSIZE_OK, NPY_KEEPORDER, NPY_NO_CASTING,
                        op_flags, types);
  if (!it) goto done;
  // The loop below tests at its end and would run once even for an empty array, so an empty result
  // is returned without it.
  if (NpyIter_GetIterSize(it) > 0) {
    NpyIter_IterNextFunc *next = NpyIter_GetIterNext(it, NULL);
    if (!next) goto done;
    char **data = NpyIter_GetDataPtrArray(it);
    npy_intp *stride = NpyIter_GetInnerStrideArray(it), *count = NpyIter_GetInnerLoopSizePtr(it);
    struct call c;
    // After the iterator is set up, so that little but the exports themselves can raise the
    // watched flags.
    call_begin(&c);
    Py_BEGIN_ALLOW_THREADS /* the environment is the thread's; the loop needs no interpreter */
    do run(f, data, stride, *count);
    while (next(it));
    Py_END_ALLOW_THREADS
    if (!call_end(&c, f, NULL)) goto done;
  }
  // The iterator owns this array; the extra reference keeps it alive once the iterator is
  // deallocated. PyArray_Return then takes that reference over and turns a result without
  // dimensions into a scalar.
  result = (PyObject *)NpyIter_GetOperandArray(it)[n];
  Py_INCREF(result);
  result = PyArray_Return((PyArrayObject *)result);
done:
  if (it) NpyIter_Deallocate(it);
  for (int i = 0; i < 3; ++i) {
    Py_XDECREF(ops[i]);
    Py_XDECREF(types[i]);
  }
  return result;
}

static PyObject *call(const struct export *f, PyObject *const *args, Py_ssize_t nargs) {
  // Comes before any use of args, because the code below reads as many entries as the arity says.
  if (nargs != arity(f))
    return PyErr_Format(PyExc_TypeError, "%s() takes exactly %d argument%s (%zd given)", f->name, arity(f),
                        arity(f) == 1 ? "" : "s", nargs);
  // One array-like argument is enough to send all of them down the array path.
  for (int i = 0; i < arity(f); ++i)
    if (is_array_like(args[i])) return call_arrays(f, args);
  return call_numbers(f, args);
}

// A fastcall function is not told which table entry it was called through, so each export gets a
// wrapper of its own that passes its static description to call().
#define DEFINE_EXPORT(name, shape, doc)                                                   \
  static const struct export export_##name = {#name, shape, (void (*)(void))name};        \
  static PyObject *py_##name(PyObject *module, PyObject *const *args, Py_ssize_t nargs) { \
    (void)module;                                                                         \
    return call(&export_##name, args, nargs);                                             \
  }
EXPORTS(DEFINE_EXPORT)

/* ---- the environment ------------------------------------------------------------ */

static const char *const rounding_names[4] = {"nearest", "down", "up", "zero"};
// What masked=False reports. Underflow and inexact are not in it, so a merely rounded result such
// as OptExp(1) raises nothing.
#define RAISING (CORVASA_EXCEPT_INVALID | CORVASA_EXCEPT_DIVBYZERO | CORVASA_EXCEPT_OVERFLOW)

/* _settings(precision, rounding, masked) -> (precision, rounding number, masked), checked. */
static PyObject *py_settings(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
  (void)module;
  if (nargs != 3) return PyErr_Format(PyExc_TypeError, "_settings() takes 3 arguments (%zd given)", nargs);
  PyObject *precision = args[0], *rounding = args[1], *masked = args[2];
  // bool is a subclass of int in Python, so True has to be turned away by name.
  if (!PyLong_Check(precision) || PyBool_Check(precision))
    return PyErr_Format(PyExc_TypeError, "precision must be 24, 53 or 64, not %.100s", Py_TYPE(precision)->tp_name);
  long bits = PyLong_AsLong(precision);
  // An integer too large for long leaves -1 and an exception. Clearing it lets the next test raise
  // the ValueError that shows the value.
  if (bits == -1 && PyErr_Occurred()) PyErr_Clear();
  if (bits != 24 && bits != 53 && bits != 64)
    return PyErr_Format(PyExc_ValueError, "precision must be 24, 53 or 64, not %R", precision);
  if (!PyUnicode_Check(rounding))
    return PyErr_Format(PyExc_TypeError, "rounding must be 'nearest', 'down', 'up' or 'zero', not %.100s",
                        Py_TYPE(rounding)->tp_name);
  int direction = -1;
  // The index found here is later cast to corvasa_rounding, and py_get_environment() indexes the
  // same names with corvasa_get_rounding(), so their order must match that enumeration.
  for (int k = 0; k < 4; ++k)
    if (PyUnicode_CompareWithASCIIString(rounding, rounding_names[k]) == 0) direction = k;
  if (direction < 0)
    return PyErr_Format(PyExc_ValueError, "rounding must be 'nearest', 'down', 'up' or 'zero', not %R", rounding);
  if (!PyBool_Check(masked))
    return PyErr_Format(PyExc_TypeError, "masked must be True or False, not %.100s", Py_TYPE(masked)->tp_name);
  return Py_BuildValue("(liO)", bits, direction, masked);
}

/* _install(settings) -> what _restore needs to put the caller's environment back. */
static PyObject *py_install(PyObject *module, PyObject *settings) {
  (void)module;
  int bits, direction, masked;
  if (!PyArg_ParseTuple(settings, "iip:_install", &bits, &direction, &masked)) return NULL;
  corvasa_environment saved;
  // Saved before the change, since this is what the returned token holds.
  corvasa_save_environment(&saved);
  // All exceptions are masked in hardware even for masked=False; that request is kept in raising,
  // and call_begin() and call_end() turn it into FloatingPointError. If the setting is refused,
  // raising keeps its old value.
  if (corvasa_set_environment(bits, (corvasa_rounding)direction, CORVASA_EXCEPT_ALL) != 0)
    return PyErr_Format(PyExc_ValueError, "no such environment: %R", settings);
  unsigned previous = raising;
  raising = masked ? 0 : RAISING;
  // The previous raising goes into the token too, so nested environments unwind correctly. The
  // format must match the one py_restore() parses.
  return Py_BuildValue("(IkI)", (unsigned)saved.x87_control, (unsigned long)saved.mxcsr_control, previous);
}

// Undoes one py_install(). It has to run on the same thread, and for nested environments in
// reverse order, because it writes back the thread's control words and raising just as the token
// recorded them.
static PyObject *py_restore(PyObject *module, PyObject *token) {
  (void)module;
  unsigned x87, previous;
  unsigned long mxcsr;
  if (!PyArg_ParseTuple(token, "IkI:_restore", &x87, &mxcsr, &previous)) return NULL;
  corvasa_environment saved = {(uint16_t)x87, (uint32_t)mxcsr};
  corvasa_restore_environment(&saved);
  raising = previous & CORVASA_EXCEPT_ALL;
  Py_RETURN_NONE;
}

// The order is that of items in py_get_environment(), which fills the fields by position; the 5 in
// the description below must count them.
static PyStructSequence_Field environment_fields[] = {
    {"precision", "x87 significand width: 24, 53 or 64 (None for the reserved setting)"},
    {"rounding", "'nearest', 'down', 'up' or 'zero'"},
    {"masked", "True when no exception raises FloatingPointError"},
    {"x87_control_word", "the x87 control word"},
    {"mxcsr", "the MXCSR control bits (None without SSE)"},
    {NULL, NULL}};
static PyStructSequence_Desc environment_desc = {
    "corvasa.Environment", "The calling thread's floating-point environment, as corvasa.get_environment() reads it.",
    environment_fields, 5};
static PyTypeObject *environment_type;

// PyStructSequence_SetItem takes over a reference, so None needs one of its own like any other
// item.
static PyObject *new_none(void) {
  Py_INCREF(Py_None);
  return Py_None;
}

static PyObject *py_get_environment(PyObject *module, PyObject *unused) {
  (void)module, (void)unused;
  corvasa_environment e;
  corvasa_save_environment(&e);
  int bits = corvasa_get_precision();
  PyObject *env = PyStructSequence_New(environment_type);
  if (!env) return NULL;
  PyObject *precision = bits ? PyLong_FromLong(bits) : new_none();
  PyObject *rounding = PyUnicode_FromString(rounding_names[corvasa_get_rounding()]);
  // True only if neither source of errors is active: the request kept in raising, or an exception
  // left unmasked in the control words.
  PyObject *masked = PyBool_FromLong(!raising && !unmasked(&e));
  PyObject *x87 = PyLong_FromUnsignedLong(e.x87_control);
  PyObject *mxcsr = has_mxcsr ? PyLong_FromUnsignedLong(e.mxcsr_control) : new_none();
  PyObject *items[5] = {precision, rounding, masked, x87, mxcsr};
  for (int k = 0; k < 5; ++k) {
    if (!items[k]) {
      // env already owns the items before k and frees them with itself; the later ones are still
      // ours and must be released here.
      for (int j = k + 1; j < 5; ++j) Py_XDECREF(items[j]);
      Py_DECREF(env);
      return NULL;
    }
    PyStructSequence_SetItem(env, k, items[k]);
  }
  return env;
}

/* ---- the module ------------------------------------------------------------------ */

#define METHOD_EXPORT(name, shape, doc) \
  {#name, (PyCFunction)(void (*)(void))py_##name, METH_FASTCALL, #name SIGNATURE_##shape doc},

// Fastcall functions take other parameters than PyCFunction, so they are stored through a cast;
// METH_FASTCALL tells the interpreter how to call them.
static PyMethodDef methods[] = {
    EXPORTS(METHOD_EXPORT)
    {"get_environment", py_get_environment, METH_NOARGS,
     "get_environment($module, /)\n--\n\n"
     "The calling thread's floating-point environment: precision, rounding, masked, and the raw x87 control\n"
     "word and MXCSR control bits."},
    {"_settings", (PyCFunction)(void (*)(void))py_settings, METH_FASTCALL, "Checks environment() arguments."},
    {"_install", py_install, METH_O, "Installs checked settings; returns what _restore needs."},
    {"_restore", py_restore, METH_O, "Puts back the environment _install found."},
    {NULL, NULL, 0, NULL}};

// The size of -1 says that the module keeps its state in C globals, here has_mxcsr and
// environment_type, and so has none per interpreter.
static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "corvasa._corvasa",
    "Corvasa's 35 functions, on numbers and NumPy arrays, and the calling thread's floating-point environment.",
    -1, methods, NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__corvasa(void) {
  // Loads NumPy's table of C functions; every PyArray_ and NpyIter_ call goes through it, so it
  // must come first. On failure the macro itself returns NULL from this function.
  import_array();
  has_mxcsr = corvasa_has_mxcsr();
  PyObject *module = PyModule_Create(&module_def);
  if (!module) return NULL;
  environment_type = PyStructSequence_NewType(&environment_desc);
  if (!environment_type) goto fail;
  Py_INCREF(environment_type); /* the module's; this file keeps the first */
  if (PyModule_AddObject(module, "Environment", (PyObject *)environment_type) < 0) {
    // PyModule_AddObject takes the reference over only when it succeeds, so on failure it is
    // dropped here.
    Py_DECREF(environment_type);
    goto fail;
  }
  if (PyModule_AddStringConstant(module, "__version__", CORVASA_PYTHON_VERSION) < 0) goto fail;
  return module;
fail:
  Py_DECREF(module);
  return NULL;
}
