// SPDX-License-Identifier: MIT
/*
 * The ufuncs' inner loops.  Each shape has a loop on its own C types
 * (float64, or int32 for the integer functions), for the integer functions
 * loops on int64 and uint64 (range-checked, where NumPy's cast would wrap),
 * and one on Python objects, converted as numbers are; NumPy casts other
 * arguments to a loop's types where it can do so safely, and takes the
 * object loop only for object arrays.  Each inner loop, not
 * each element, sets the environment.
 */
#include "calls.h"

void run(const struct export *f, char *const *data, const npy_intp *stride, npy_intp n) {
  const int nin = arity(f);
  const char *a = data[0], *b = data[1];
  char *out = data[nin];
  const npy_intp sa = stride[0], sb = stride[1], so = stride[nin];
  /* Storing each result is, on 32-bit x86, its one rounding to double. */
  switch (f->shape) {
    case D1: {
      double (*g)(double) = (double (*)(double))f->fn;
      for (npy_intp k = 0; k < n; ++k, a += sa, out += so) *(double *)out = g(*(const double *)a);
      break;
    }
    case D2: {
      double (*g)(double, double) = (double (*)(double, double))f->fn;
      for (npy_intp k = 0; k < n; ++k, a += sa, b += sb, out += so)
        *(double *)out = g(*(const double *)a, *(const double *)b);
      break;
    }
    case I1: {
      int32_t (*g)(double) = (int32_t (*)(double))f->fn;
      for (npy_intp k = 0; k < n; ++k, a += sa, out += so) *(int32_t *)out = g(*(const double *)a);
      break;
    }
    case I2: {
      int32_t (*g)(int32_t, int32_t) = (int32_t (*)(int32_t, int32_t))f->fn;
      for (npy_intp k = 0; k < n; ++k, a += sa, b += sb, out += so)
        *(int32_t *)out = g(*(const int32_t *)a, *(const int32_t *)b);
      break;
    }
  }
}

/* The arguments in the export's own types: one run in the environment.
 * Others: a chunk at a time, converted outside the environment, then run in
 * it. */
void ufunc_loop(char **args, const npy_intp *dims, const npy_intp *steps, void *data) {
  const struct loop *loop = data;
  const struct export *f = loop->f;
  struct entry *e = current_entry();
  const int nin = arity(f);
  struct call c;
  if (entry_stopped(e)) return;
  if (!loop->convert[0] && !loop->convert[nin - 1]) {
    call_begin(&c, e);
    run(f, args, steps, dims[0]);
    call_end(&c, e);
    return;
  }
  enum { CHUNK = 256 };
  double buffers[2][CHUNK]; /* doubles, or Int32 values */
  char *chunk[3];
  npy_intp stride[3];
  for (int i = 0; i < nin; ++i) {
    stride[i] = !loop->convert[i] ? steps[i] : takes_ints(f) ? (npy_intp)sizeof(int32_t) : (npy_intp)sizeof(double);
    chunk[i] = (char *)buffers[i];
  }
  stride[nin] = steps[nin];
  for (npy_intp done = 0; done < dims[0] && !entry_stopped(e); done += CHUNK) {
    const npy_intp n = dims[0] - done < CHUNK ? dims[0] - done : CHUNK;
    for (int i = 0; i < nin; ++i) {
      char *from = args[i] + done * steps[i];
      if (!loop->convert[i]) chunk[i] = from;
      else if (!loop->convert[i](f, i, from, steps[i], n, buffers[i], e)) return;
    }
    chunk[nin] = args[nin] + done * steps[nin];
    call_begin(&c, e);
    run(f, chunk, stride, n);
    call_end(&c, e);
  }
}

convert_fn *conversion_from(int type, const struct export *f) {
  switch (type) {
    case NPY_OBJECT: return convert_objects;
    case NPY_INT64: return takes_ints(f) ? convert_int64 : NULL;
    case NPY_UINT64: return takes_ints(f) ? convert_uint64 : NULL;
    default: return NULL; /* the export's own */
  }
}

/* The integer functions take int64 and uint64 first, in every mix: NumPy
 * takes the first loop it can cast each argument to safely, except for an
 * exact match; int32 alone keeps its own loop. */
const struct loop_types loop_types_of_shape[4] = {
    [D1] = {2, {NPY_DOUBLE, NPY_DOUBLE, NPY_OBJECT, NPY_DOUBLE}},
    [D2] = {2, {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_OBJECT, NPY_OBJECT, NPY_DOUBLE}},
    [I1] = {2, {NPY_DOUBLE, NPY_INT32, NPY_OBJECT, NPY_INT32}},
    [I2] = {6,
            {NPY_INT64, NPY_INT64, NPY_INT32, NPY_INT64, NPY_UINT64, NPY_INT32, NPY_UINT64, NPY_INT64, NPY_INT32,
             NPY_UINT64, NPY_UINT64, NPY_INT32, NPY_INT32, NPY_INT32, NPY_INT32, NPY_OBJECT, NPY_OBJECT, NPY_INT32}},
};
