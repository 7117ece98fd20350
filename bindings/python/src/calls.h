// SPDX-License-Identifier: MIT
/*
 * How a call from Python runs: the environment corvasa.environment asks
 * for, the entry that carries it to the inner loops, the environment set
 * around each run of the library, the arguments, the loops.
 */
#ifndef CORVASA_PYTHON_CALLS_H
#define CORVASA_PYTHON_CALLS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "corvasa_env.h"
#include "exports.h"
#include "numpy_api.h"

/* ---- requests and entries --------------------------------------------------- */

/* What the innermost corvasa.environment block asks for: the x87 fields it
 * sets (none outside a block: the calls run in the thread's own
 * environment), their values, and the conditions reported as
 * FloatingPointError (masked=False). */
struct request {
  unsigned fields, values;
  unsigned raising;
};

/* One call from Python into a ufunc (or one of its methods), open while
 * NumPy runs its inner loops on this thread.  The loops read the request
 * from it (they may run without the interpreter lock, where the context
 * variable cannot be read) and leave in it what the call must report. */
struct entry {
  struct request request;
  unsigned raised;          /* CORVASA_EXCEPT_ bits of the reported conditions that occurred */
  int overflow_argument;    /* -1, or the argument that held an integer outside the Int32 range */
  long long overflow_value; /* and that integer, */
  int overflow_unsigned;    /* read as unsigned if set */
  struct entry *outer;
};

int read_request(struct request *r); /* 0, or -1 with an exception */
int entry_open(struct entry *e);     /* 0, or -1 with an exception */
/* Closes the entry and returns result, or NULL with the exception the
 * loops left to report (result released).  args: the arguments of a call on
 * numbers, named in a FloatingPointError; NULL for arrays. */
PyObject *entry_close(struct entry *e, const struct export *f, const char *method, PyObject *const *args,
                      PyObject *result);
struct entry *current_entry(void); /* NULL when NumPy runs a loop outside any entry */
static inline int entry_stopped(const struct entry *e) { return e && e->overflow_argument >= 0; }

/* ---- the environment around the library ------------------------------------- */

struct call {
  corvasa_environment saved;
  unsigned traps; /* conditions reported instead of masked (none with masked=True) */
  int watched;    /* their <fenv.h> flags */
  int changed;
};

/* Installs the entry's request (the hardware masks stay set: a trap would
 * end the interpreter) and clears the watched flags; call_end records the
 * watched conditions that occurred in the entry and puts the thread's own
 * environment back.  Raised flags that are not reported stay raised, for
 * numpy.errstate. */
void call_begin(struct call *c, const struct entry *e);
void call_end(struct call *c, struct entry *e);

/* ---- arguments ---------------------------------------------------------------- */

int to_double(const struct export *f, int i, PyObject *o, double *out);   /* 1, or 0 with an exception */
int to_int32(const struct export *f, int i, PyObject *o, int32_t *out);   /* 1, or 0 with an exception */
void int32_range_error(const struct export *f, int i, PyObject *value);
/* After NumPy refused a call with a TypeError: the error in the library's
 * words if an argument is of a kind the export has no loop for. */
void name_refused_argument(const struct export *f, PyObject *const *args);

/* n elements of argument i, from (stride apart) to the C type of the
 * export's arguments at to: 1, or 0 when a conversion failed (with an
 * exception for objects, in the entry for integers outside the range). */
typedef int convert_fn(const struct export *f, int i, const char *from, npy_intp stride, npy_intp n, void *to,
                       struct entry *e);
convert_fn convert_objects, convert_int64, convert_uint64;

/* ---- loops -------------------------------------------------------------------- */

/* The export along n elements: data[0] (and data[1]) the arguments, data[arity] the results. */
void run(const struct export *f, char *const *data, const npy_intp *stride, npy_intp n);

/* One inner loop of a ufunc: its export, and for each argument the
 * conversion from the loop's type to the export's (NULL: the same type). */
struct loop {
  const struct export *f;
  convert_fn *convert[2];
};
void ufunc_loop(char **args, const npy_intp *dims, const npy_intp *steps, void *data); /* data: a struct loop */
convert_fn *conversion_from(int type, const struct export *f);

/* Each shape's loop types, in NumPy's order of preference. */
enum { MAX_LOOPS = 6 };
struct loop_types {
  int count;
  char types[MAX_LOOPS * 3];
};
extern const struct loop_types loop_types_of_shape[4];

/* ---- the module's environment functions ---------------------------------------- */

int calls_init(PyObject *module);
PyObject *py_request(PyObject *module, PyObject *const *args, Py_ssize_t nargs);
PyObject *py_get_environment(PyObject *module, PyObject *unused);

#endif /* CORVASA_PYTHON_CALLS_H */
