// SPDX-License-Identifier: MIT
/*
 * Arguments to doubles and Int32 values: a Python number, each element of
 * an object array and each integer of an int64 array the same way, to
 * nearest and outside the library's environment.  Errors name the function
 * and the argument.
 */
#include "calls.h"

#include <fenv.h>

/* "argument" for a function of one argument, "argument 2" for the second of two. */
static const char *argument_name(const struct export *f, int i) {
  static const char *const names[3] = {"argument", "argument 1", "argument 2"};
  return names[arity(f) == 1 ? 0 : i + 1];
}

static int type_error_of(const struct export *f, int i, const char *what) {
  PyErr_Format(PyExc_TypeError, "%s() %s must be %s or an array of them, not %s", f->name, argument_name(f, i),
               takes_ints(f) ? "an integer" : "a real number", what);
  return 0;
}

static int type_error(const struct export *f, int i, PyObject *o) {
  return type_error_of(f, i, Py_TYPE(o)->tp_name);
}

/* Complex numbers have no place in a real argument, not even with a zero
 * imaginary part (NumPy's complex scalars would give their real part). */
static int is_complex(PyObject *o) {
  return PyComplex_Check(o) || PyArray_IsScalar(o, ComplexFloating) ||
         (PyArray_Check(o) && PyTypeNum_ISCOMPLEX(PyArray_TYPE((PyArrayObject *)o)));
}

int to_double(const struct export *f, int i, PyObject *o, double *out) {
  if (is_complex(o)) return type_error(f, i, o);
  double v = PyFloat_AsDouble(o); /* float, int (rounded to nearest), or anything with __float__ or __index__ */
  if (v == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return 0;
    PyErr_Clear();
    return type_error(f, i, o);
  }
  *out = v;
  return 1;
}

void int32_range_error(const struct export *f, int i, PyObject *value) {
  PyErr_Format(PyExc_OverflowError, "%s() %s is %S, outside the Int32 range -2147483648 to 2147483647", f->name,
               argument_name(f, i), value);
}

/* An Int32, never wrapped: a larger integer is an OverflowError. */
int to_int32(const struct export *f, int i, PyObject *o, int32_t *out) {
  PyObject *index = PyNumber_Index(o);
  if (!index) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return 0;
    PyErr_Clear();
    return type_error(f, i, o);
  }
  int overflow;
  long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  int ok = !overflow && v >= INT32_MIN && v <= INT32_MAX;
  if (!ok) int32_range_error(f, i, index);
  Py_DECREF(index);
  if (!ok) return 0;
  *out = (int32_t)v;
  return 1;
}

int convert_objects(const struct export *f, int i, const char *from, npy_intp stride, npy_intp n, void *to,
                    struct entry *e) {
  (void)e;
  for (npy_intp k = 0; k < n; ++k, from += stride) {
    PyObject *o = *(PyObject *const *)from;
    if (!o) o = Py_None; /* an object array not yet filled */
    if (!(takes_ints(f) ? to_int32(f, i, o, (int32_t *)to + k) : to_double(f, i, o, (double *)to + k))) return 0;
  }
  return 1;
}

/* Integers of a 64-bit array, checked: one outside the range stops the
 * call with an OverflowError.  Without an entry to report to (a loop NumPy
 * was asked for directly), such an integer becomes the integer indefinite
 * and raises "invalid", as a conversion of a double out of range does. */
static int to_int32_checked(int64_t v, int is_unsigned, int i, int32_t *out, struct entry *e) {
  int in_range = is_unsigned && v < 0 ? 0 : v >= INT32_MIN && v <= INT32_MAX;
  if (!in_range && e) {
    e->overflow_argument = i;
    e->overflow_value = v;
    e->overflow_unsigned = is_unsigned;
    return 0;
  }
  if (!in_range) feraiseexcept(FE_INVALID);
  *out = in_range ? (int32_t)v : INT32_MIN;
  return 1;
}

int convert_int64(const struct export *f, int i, const char *from, npy_intp stride, npy_intp n, void *to,
                  struct entry *e) {
  (void)f;
  for (npy_intp k = 0; k < n; ++k, from += stride)
    if (!to_int32_checked(*(const int64_t *)from, 0, i, (int32_t *)to + k, e)) return 0;
  return 1;
}

int convert_uint64(const struct export *f, int i, const char *from, npy_intp stride, npy_intp n, void *to,
                   struct entry *e) {
  (void)f;
  for (npy_intp k = 0; k < n; ++k, from += stride)
    if (!to_int32_checked((int64_t) * (const uint64_t *)from, 1, i, (int32_t *)to + k, e)) return 0;
  return 1;
}

/* Whether NumPy finds a loop for elements of this kind: the object loop
 * converts (or refuses) each element itself. */
static int has_loop_for(const struct export *f, char kind) {
  return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'O' || (kind == 'f' && !takes_ints(f));
}

/* The argument NumPy has no loop for, as the error names it: an array (or
 * list, tuple, ...) by its elements' type, anything else by its own. */
static int refuse_argument(const struct export *f, int i, PyObject *o) {
  PyArrayObject *a = (PyArrayObject *)PyArray_FROM_O(o);
  if (!a) {
    PyErr_Clear();
    return 0;
  }
  PyArray_Descr *d = PyArray_DESCR(a);
  int refused = !has_loop_for(f, d->kind);
  if (refused && (PyArray_Check(o) || PySequence_Check(o)) && !PyUnicode_Check(o) && !PyBytes_Check(o)) {
    PyObject *what = PyUnicode_FromFormat("%s %s of %S", PyArray_Check(o) ? "an" : "a",
                                          PyArray_Check(o) ? "array" : Py_TYPE(o)->tp_name, (PyObject *)d);
    if (what) type_error_of(f, i, PyUnicode_AsUTF8(what));
    Py_XDECREF(what);
  } else if (refused) {
    type_error(f, i, o);
  }
  Py_DECREF(a);
  return refused;
}

void name_refused_argument(const struct export *f, PyObject *const *args) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject *type, *numpy_error, *traceback;
  PyErr_Fetch(&type, &numpy_error, &traceback);
  PyErr_NormalizeException(&type, &numpy_error, &traceback);
  for (int i = 0; i < arity(f); ++i) {
    if (!refuse_argument(f, i, args[i])) continue;
    /* NumPy's own error stays as the cause. */
    PyObject *t, *v, *tb;
    PyErr_Fetch(&t, &v, &tb);
    PyErr_NormalizeException(&t, &v, &tb);
    PyException_SetCause(v, numpy_error);
    PyErr_Restore(t, v, tb);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    return;
  }
  PyErr_Restore(type, numpy_error, traceback);
}
