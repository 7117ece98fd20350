// SPDX-License-Identifier: MIT
/*
 * The environment a call runs in.  corvasa.environment records what it asks
 * for in a context variable, so that a block holds for its own thread and
 * its own asyncio task only; nothing changes the thread's control words
 * except around the library's own runs, where each call (each inner loop of
 * a ufunc) installs the request and puts the thread's environment back.
 * Arguments are converted before, and NumPy's casts and Python's own
 * arithmetic run outside, in the thread's environment.
 */
#include "calls.h"

#include <fenv.h>

static PyObject *requested; /* the context variable: the innermost block's request code */
static int has_mxcsr;
static _Thread_local struct entry *current;

/* ---- request codes --------------------------------------------------------------- */

/* A request travels as a small int: the rounding direction in bits 0-1, the
 * x87 precision field in bits 2-3, masked=False in bit 4. */
enum { CODE_RAISING = 16 };
#define RAISING (CORVASA_EXCEPT_INVALID | CORVASA_EXCEPT_DIVBYZERO | CORVASA_EXCEPT_OVERFLOW)

static const char *const rounding_names[4] = {"nearest", "down", "up", "zero"};

static void decode(long code, struct request *r) {
  r->fields = CORVASA_X87_SETTINGS;
  r->values = (unsigned)(code & 3) << 10 | (unsigned)(code >> 2 & 3) << 8 | CORVASA_EXCEPT_ALL;
  r->raising = code & CODE_RAISING ? RAISING : 0;
}

int read_request(struct request *r) {
  PyObject *code;
  *r = (struct request){0, 0, 0};
  if (PyContextVar_Get(requested, NULL, &code) < 0) return -1;
  if (!code) return 0;
  long v = PyLong_AsLong(code);
  Py_DECREF(code);
  if (v == -1 && PyErr_Occurred()) return -1;
  decode(v, r);
  return 0;
}

/* _request(precision, rounding, masked) -> the request code, the arguments checked. */
PyObject *py_request(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
  (void)module;
  if (nargs != 3) return PyErr_Format(PyExc_TypeError, "_request() takes 3 arguments (%zd given)", nargs);
  PyObject *precision = args[0], *rounding = args[1], *masked = args[2];
  if (!PyLong_Check(precision) || PyBool_Check(precision))
    return PyErr_Format(PyExc_TypeError, "precision must be 24, 53 or 64, not %.100s", Py_TYPE(precision)->tp_name);
  long bits = PyLong_AsLong(precision);
  if (bits == -1 && PyErr_Occurred()) PyErr_Clear();
  int field = corvasa_precision_field(bits == 24 || bits == 53 || bits == 64 ? (int)bits : -1);
  if (field < 0) return PyErr_Format(PyExc_ValueError, "precision must be 24, 53 or 64, not %R", precision);
  if (!PyUnicode_Check(rounding))
    return PyErr_Format(PyExc_TypeError, "rounding must be 'nearest', 'down', 'up' or 'zero', not %.100s",
                        Py_TYPE(rounding)->tp_name);
  int direction = -1;
  for (int k = 0; k < 4; ++k)
    if (PyUnicode_CompareWithASCIIString(rounding, rounding_names[k]) == 0) direction = k;
  if (direction < 0)
    return PyErr_Format(PyExc_ValueError, "rounding must be 'nearest', 'down', 'up' or 'zero', not %R", rounding);
  if (!PyBool_Check(masked))
    return PyErr_Format(PyExc_TypeError, "masked must be True or False, not %.100s", Py_TYPE(masked)->tp_name);
  return PyLong_FromLong(direction | field << 2 | (masked == Py_False ? CODE_RAISING : 0));
}

/* ---- entries ------------------------------------------------------------------------ */

struct entry *current_entry(void) { return current; }

int entry_open(struct entry *e) {
  *e = (struct entry){.overflow_argument = -1, .outer = current};
  if (read_request(&e->request) < 0) return -1;
  current = e;
  return 0;
}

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

/* FloatingPointError for the first of the raised conditions. */
static PyObject *condition_error(const struct export *f, const char *method, PyObject *const *args,
                                 unsigned raised) {
  size_t k = 0;
  while (k + 1 < N_CONDITIONS && !(raised & conditions[k].mask)) ++k;
  const char *text = conditions[k].text;
  if (args && arity(f) == 1) return PyErr_Format(PyExc_FloatingPointError, "%s(%R): %s", f->name, args[0], text);
  if (args) return PyErr_Format(PyExc_FloatingPointError, "%s(%R, %R): %s", f->name, args[0], args[1], text);
  return PyErr_Format(PyExc_FloatingPointError, "%s%s%s: %s in an array element", f->name, method ? "." : "",
                      method ? method : "", text);
}

PyObject *entry_close(struct entry *e, const struct export *f, const char *method, PyObject *const *args,
                      PyObject *result) {
  current = e->outer;
  if (!result || (!entry_stopped(e) && !e->raised)) return result;
  Py_DECREF(result);
  if (e->raised) return condition_error(f, method, args, e->raised);
  PyObject *value = e->overflow_unsigned ? PyLong_FromUnsignedLongLong((unsigned long long)e->overflow_value)
                                         : PyLong_FromLongLong(e->overflow_value);
  if (value) {
    int32_range_error(f, e->overflow_argument, value);
    Py_DECREF(value);
  }
  return NULL;
}

/* ---- the environment around a call ------------------------------------------------- */

static unsigned unmasked(const corvasa_environment *e) {
  unsigned off = ~e->x87_control & CORVASA_EXCEPT_ALL;
  if (has_mxcsr) off |= (~e->mxcsr_control >> 7) & CORVASA_EXCEPT_ALL;
  return off;
}

static int flags_of(unsigned masks) {
  int flags = 0;
  for (size_t k = 0; k < N_CONDITIONS; ++k)
    if (masks & conditions[k].mask) flags |= conditions[k].flag;
  return flags;
}

static unsigned masks_of(int flags) {
  unsigned masks = 0;
  for (size_t k = 0; k < N_CONDITIONS; ++k)
    if (flags & conditions[k].flag) masks |= conditions[k].mask;
  return masks;
}

/* The request, or, outside a block, the thread's environment with every
 * exception masked if the thread (a host embedding Python) unmasked some:
 * those are reported instead. */
static void install(struct call *c, const struct entry *e) {
  corvasa_save_environment(&c->saved);
  const struct request *r = e && e->request.fields ? &e->request : NULL;
  c->traps = r ? r->raising : unmasked(&c->saved);
  c->watched = flags_of(c->traps);
  unsigned fields = r ? r->fields : c->traps ? CORVASA_EXCEPT_ALL : 0;
  c->changed = fields != 0;
  if (c->changed) corvasa_replace_settings(fields, r ? r->values : CORVASA_EXCEPT_ALL);
}

void call_begin(struct call *c, const struct entry *e) {
  install(c, e);
  if (c->watched) feclearexcept(c->watched);
}

void call_end(struct call *c, struct entry *e) {
  int raised = c->watched && e ? fetestexcept(c->watched) : 0;
  if (raised) {
    feclearexcept(raised); /* reported as FloatingPointError, not again by numpy.errstate */
    e->raised |= masks_of(raised);
  }
  if (c->changed) corvasa_restore_environment(&c->saved);
}

/* ---- corvasa.get_environment() ------------------------------------------------------- */

static PyStructSequence_Field environment_fields[] = {
    {"precision", "x87 significand width: 24, 53 or 64 (None for the reserved setting)"},
    {"rounding", "'nearest', 'down', 'up' or 'zero'"},
    {"masked", "True when no condition raises FloatingPointError"},
    {"x87_control_word", "the x87 control word the library's calls run with"},
    {"mxcsr", "the MXCSR control bits they run with (None without SSE)"},
    {NULL, NULL}};
static PyStructSequence_Desc environment_desc = {
    "corvasa.Environment",
    "The environment the library's calls run in on this thread, in this context, as corvasa.get_environment() "
    "reads it.",
    environment_fields, 5};
static PyTypeObject *environment_type;

static PyObject *new_none(void) {
  Py_INCREF(Py_None);
  return Py_None;
}

/* What a call would run in: installed as for a call, read, and put back. */
PyObject *py_get_environment(PyObject *module, PyObject *unused) {
  (void)module, (void)unused;
  struct entry e = {.overflow_argument = -1};
  if (read_request(&e.request) < 0) return NULL;
  struct call c;
  install(&c, &e);
  corvasa_environment now;
  corvasa_save_environment(&now);
  int bits = corvasa_get_precision();
  corvasa_rounding direction = corvasa_get_rounding();
  if (c.changed) corvasa_restore_environment(&c.saved);

  PyObject *env = PyStructSequence_New(environment_type);
  if (!env) return NULL;
  PyObject *items[5] = {bits ? PyLong_FromLong(bits) : new_none(), PyUnicode_FromString(rounding_names[direction]),
                        PyBool_FromLong(!c.traps), PyLong_FromUnsignedLong(now.x87_control),
                        has_mxcsr ? PyLong_FromUnsignedLong(now.mxcsr_control) : new_none()};
  for (int k = 0; k < 5; ++k) {
    if (!items[k]) {
      for (int j = k + 1; j < 5; ++j) Py_XDECREF(items[j]);
      Py_DECREF(env);
      return NULL;
    }
    PyStructSequence_SetItem(env, k, items[k]);
  }
  return env;
}

/* ---- the module's part ------------------------------------------------------------- */

int calls_init(PyObject *module) {
  has_mxcsr = corvasa_has_mxcsr();
  requested = PyContextVar_New("corvasa.environment", NULL);
  if (!requested) return -1;
  Py_INCREF(requested); /* the module's; this file keeps the first */
  if (PyModule_AddObject(module, "_requested", requested) < 0) {
    Py_DECREF(requested);
    return -1;
  }
  environment_type = PyStructSequence_NewType(&environment_desc);
  if (!environment_type) return -1;
  Py_INCREF(environment_type);
  if (PyModule_AddObject(module, "Environment", (PyObject *)environment_type) < 0) {
    Py_DECREF(environment_type);
    return -1;
  }
  return 0;
}
