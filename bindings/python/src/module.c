// SPDX-License-Identifier: MIT
/*
 * corvasa._corvasa: Corvasa's 35 functions as NumPy ufuncs, and the
 * environment their calls run in.
 *
 * Each ufunc is NumPy's own, made by PyUFunc_FromFuncAndData, with a type
 * of this module's derived from numpy.ufunc: a call (and each of reduce,
 * accumulate, reduceat, outer and at) first opens an entry with the
 * corvasa.environment in effect, for the inner loops, then runs NumPy's
 * own machinery and reports what the loops found.  A call on Python numbers
 * does without NumPy.
 */
#define CORVASA_IMPORT_NUMPY
#include "calls.h"

#include <stddef.h>
#include <string.h>

#include "corvasa.h"

#define DEFINE_EXPORT(name, shape, values, text) {#name, shape, (void (*)(void))name, DOC_##shape(text, values)},
const struct export exports[N_EXPORTS] = {EXPORTS(DEFINE_EXPORT)};

static const struct export *export_of(PyObject *ufunc) {
  return ((const struct loop *)((PyUFuncObject *)ufunc)->data[0])->f;
}

/* ---- calls on Python numbers ------------------------------------------------------- */

static int is_number(PyObject *o) { return PyFloat_CheckExact(o) || PyLong_CheckExact(o) || PyBool_Check(o); }

static PyObject *call_numbers(const struct export *f, PyObject *const *args) {
  double x[2] = {0, 0}, d = 0;
  int32_t n[2] = {0, 0}, r = 0;
  for (int i = 0; i < arity(f); ++i)
    if (!(takes_ints(f) ? to_int32(f, i, args[i], &n[i]) : to_double(f, i, args[i], &x[i]))) return NULL;
  char *data[3] = {takes_ints(f) ? (char *)&n[0] : (char *)&x[0], takes_ints(f) ? (char *)&n[1] : (char *)&x[1]};
  data[arity(f)] = gives_ints(f) ? (char *)&r : (char *)&d;
  static const npy_intp in_place[3] = {0, 0, 0};
  struct entry e;
  if (entry_open(&e) < 0) return NULL;
  struct call c;
  call_begin(&c, &e);
  run(f, data, in_place, 1);
  call_end(&c, &e);
  return entry_close(&e, f, NULL, args, gives_ints(f) ? PyLong_FromLong(r) : PyFloat_FromDouble(d));
}

/* ---- calls through NumPy ------------------------------------------------------------- */

static vectorcallfunc numpy_call; /* numpy.ufunc.__call__ */

static int all_scalars(PyObject *const *args, int n) {
  for (int i = 0; i < n; ++i)
    if (!PyArray_CheckAnyScalar(args[i])) return 0;
  return 1;
}

static PyObject *call(PyObject *ufunc, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
  const struct export *f = export_of(ufunc);
  const int nin = arity(f);
  const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  if (!kwnames && nargs == nin && is_number(args[0]) && (nin == 1 || is_number(args[1])))
    return call_numbers(f, args);
  struct entry e;
  if (entry_open(&e) < 0) return NULL;
  PyObject *result = numpy_call(ufunc, args, nargsf, kwnames);
  if (!result && nargs >= nin) name_refused_argument(f, args);
  return entry_close(&e, f, NULL, nargs >= nin && all_scalars(args, nin) ? args : NULL, result);
}

enum { REDUCE, ACCUMULATE, REDUCEAT, OUTER, AT, N_METHODS };
static const char *const method_names[N_METHODS] = {"reduce", "accumulate", "reduceat", "outer", "at"};
static PyObject *numpy_methods[N_METHODS]; /* numpy.ufunc.reduce, ... */

/* The integer functions reduce any integer array.  NumPy's reductions want
 * the array in the loop's own type, int32, and would wrap another: the
 * array's values are checked against the Int32 range, then cast. */
static PyObject *int32_operand(const struct export *f, PyObject *o) {
  PyArrayObject *a = (PyArrayObject *)PyArray_FROM_O(o);
  if (!a) return NULL;
  char kind = PyArray_DESCR(a)->kind;
  if (PyArray_TYPE(a) == NPY_INT32 || !(kind == 'i' || kind == 'u' || kind == 'b')) return (PyObject *)a;
  int ok = 1;
  if (kind != 'b' && PyArray_SIZE(a) > 0) {
    PyObject *ends[2] = {PyArray_Min(a, NPY_MAXDIMS, NULL), PyArray_Max(a, NPY_MAXDIMS, NULL)};
    int32_t unused;
    ok = ends[0] && ends[1] && to_int32(f, 0, ends[0], &unused) && to_int32(f, 0, ends[1], &unused);
    Py_XDECREF(ends[0]);
    Py_XDECREF(ends[1]);
  }
  PyObject *cast = ok ? PyArray_CastToType(a, PyArray_DescrFromType(NPY_INT32), 0) : NULL;
  Py_DECREF(a);
  return cast;
}

/* Where a reduction's array is among the arguments (positional or array=),
 * or -1; -1 too when dtype= (positional or not) chooses the type itself. */
static Py_ssize_t reduced_array(int which, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
  const Py_ssize_t dtype_position = which == REDUCEAT ? 3 : 2;
  if (nargs > dtype_position && args[dtype_position] != Py_None) return -1;
  Py_ssize_t at = nargs > 0 ? 0 : -1;
  for (Py_ssize_t k = 0; kwnames && k < PyTuple_GET_SIZE(kwnames); ++k) {
    PyObject *name = PyTuple_GET_ITEM(kwnames, k);
    if (PyUnicode_CompareWithASCIIString(name, "dtype") == 0 && args[nargs + k] != Py_None) return -1;
    if (PyUnicode_CompareWithASCIIString(name, "array") == 0) at = nargs + k;
  }
  return at;
}

static PyObject *call_method(PyObject *ufunc, int which, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
  const struct export *f = export_of(ufunc);
  const Py_ssize_t count = nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
  PyObject *few[8], **argv = count < 8 ? few : PyMem_New(PyObject *, count + 1);
  if (!argv) return PyErr_NoMemory();
  argv[0] = ufunc;
  memcpy(argv + 1, args, count * sizeof *args);
  PyObject *result = NULL, *operand = NULL;
  Py_ssize_t array = takes_ints(f) && which <= REDUCEAT ? reduced_array(which, args, nargs, kwnames) : -1;
  if (array >= 0 && !(operand = argv[array + 1] = int32_operand(f, args[array]))) goto done;
  struct entry e;
  if (entry_open(&e) < 0) goto done;
  result = PyObject_Vectorcall(numpy_methods[which], argv, nargs + 1, kwnames);
  result = entry_close(&e, f, method_names[which], NULL, result);
done:
  Py_XDECREF(operand);
  if (argv != few) PyMem_Free(argv);
  return result;
}

#define DEFINE_METHOD(name, which)                                                                         \
  static PyObject *method_##name(PyObject *ufunc, PyObject *const *args, Py_ssize_t nargs, PyObject *kw) { \
    return call_method(ufunc, which, args, nargs, kw);                                                     \
  }
DEFINE_METHOD(reduce, REDUCE)
DEFINE_METHOD(accumulate, ACCUMULATE)
DEFINE_METHOD(reduceat, REDUCEAT)
DEFINE_METHOD(outer, OUTER)
DEFINE_METHOD(at, AT)

#define METHOD_ENTRY(name) {#name, (PyCFunction)(void (*)(void))method_##name, METH_FASTCALL | METH_KEYWORDS, NULL},
static PyMethodDef ufunc_methods[N_METHODS + 1] = {
    METHOD_ENTRY(reduce) METHOD_ENTRY(accumulate) METHOD_ENTRY(reduceat) METHOD_ENTRY(outer) METHOD_ENTRY(at)
    {NULL, NULL, 0, NULL}};

/* The ufuncs' type: numpy.ufunc with the calls above.  Its other slots,
 * layout and attributes are numpy.ufunc's. */
static PyTypeObject ufunc_type = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "corvasa._corvasa.ufunc",
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL,
    .tp_call = PyVectorcall_Call,
    .tp_methods = ufunc_methods,
};

static int ufunc_type_init(void) {
  if (PyUFunc_Type.tp_vectorcall_offset != offsetof(PyUFuncObject, vectorcall)) {
    PyErr_SetString(PyExc_ImportError, "corvasa: this NumPy's ufuncs are not called as its headers describe");
    return -1;
  }
  ufunc_type.tp_base = &PyUFunc_Type;
  ufunc_type.tp_vectorcall_offset = PyUFunc_Type.tp_vectorcall_offset;
  for (int k = 0; k < N_METHODS; ++k) {
    numpy_methods[k] = PyObject_GetAttrString((PyObject *)&PyUFunc_Type, method_names[k]);
    PyObject *doc = numpy_methods[k] ? PyObject_GetAttrString(numpy_methods[k], "__doc__") : NULL;
    if (!doc) return -1;
    if (PyUnicode_Check(doc)) ufunc_methods[k].ml_doc = PyUnicode_AsUTF8(doc); /* kept with doc, for good */
  }
  if (PyType_Ready(&ufunc_type) < 0) return -1;
  /* Each ufunc's __doc__ is its own (numpy.ufunc's descriptor), not the type's. */
  if (PyDict_DelItemString(ufunc_type.tp_dict, "__doc__") < 0) return -1;
  PyType_Modified(&ufunc_type);
  return 0;
}

static PyObject *new_ufunc(const struct export *f, struct loop *loops, void **data) {
  static PyUFuncGenericFunction functions[MAX_LOOPS];
  const struct loop_types *types = &loop_types_of_shape[f->shape];
  for (int k = 0; k < types->count; ++k) {
    functions[k] = ufunc_loop;
    loops[k] = (struct loop){f, {NULL, NULL}};
    for (int i = 0; i < arity(f); ++i) loops[k].convert[i] = conversion_from(types->types[k * (arity(f) + 1) + i], f);
    data[k] = &loops[k];
  }
  /* The integer minimum and maximum are associative and commutative; the
   * others are not (NaN operands), nor is the power. */
  int identity = takes_ints(f) ? PyUFunc_ReorderableNone : PyUFunc_None;
  PyObject *ufunc = PyUFunc_FromFuncAndData(functions, data, (char *)types->types, types->count, arity(f), 1,
                                            identity, f->name, f->doc, 0);
  if (!ufunc) return NULL;
  if (!numpy_call) numpy_call = ((PyUFuncObject *)ufunc)->vectorcall;
  if (!numpy_call) {
    Py_DECREF(ufunc);
    PyErr_SetString(PyExc_ImportError, "corvasa: this NumPy's ufuncs have no vectorcall");
    return NULL;
  }
  Py_SET_TYPE(ufunc, &ufunc_type);
  ((PyUFuncObject *)ufunc)->vectorcall = call;
  return ufunc;
}

/* ---- the module ------------------------------------------------------------------------ */

static PyMethodDef methods[] = {
    {"get_environment", py_get_environment, METH_NOARGS,
     "get_environment($module, /)\n--\n\n"
     "The environment the library's calls run in on this thread, in this context: the innermost\n"
     "corvasa.environment block's, else the thread's own. precision, rounding, masked, and the x87\n"
     "control word and MXCSR control bits a call installs."},
    {"_request", (PyCFunction)(void (*)(void))py_request, METH_FASTCALL,
     "Checks corvasa.environment() arguments; returns the request they make."},
    {NULL, NULL, 0, NULL}};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "corvasa._corvasa",
    "Corvasa's 35 functions as NumPy ufuncs, and the environment their calls run in.", -1, methods, NULL, NULL, NULL,
    NULL};

PyMODINIT_FUNC PyInit__corvasa(void) {
  static struct loop loops[N_EXPORTS][MAX_LOOPS];
  static void *loop_data[N_EXPORTS][MAX_LOOPS];
  import_array();
  import_umath();
  PyObject *module = PyModule_Create(&module_def);
  if (!module) return NULL;
  if (calls_init(module) < 0 || ufunc_type_init() < 0) goto fail;
  for (int k = 0; k < N_EXPORTS; ++k) {
    PyObject *ufunc = new_ufunc(&exports[k], loops[k], loop_data[k]);
    if (!ufunc || PyModule_AddObject(module, exports[k].name, ufunc) < 0) {
      Py_XDECREF(ufunc);
      goto fail;
    }
  }
  if (PyModule_AddStringConstant(module, "__version__", CORVASA_PYTHON_VERSION) < 0) goto fail;
  return module;
fail:
  Py_DECREF(module);
  return NULL;
}
