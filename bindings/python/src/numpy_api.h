// SPDX-License-Identifier: MIT
/*
 * NumPy's C API, shared by the extension's files: module.c imports it (it
 * defines CORVASA_IMPORT_NUMPY first), the others use its tables.
 */
#ifndef CORVASA_PYTHON_NUMPY_API_H
#define CORVASA_PYTHON_NUMPY_API_H

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL corvasa_numpy_array_api
#define PY_UFUNC_UNIQUE_SYMBOL corvasa_numpy_ufunc_api
#ifndef CORVASA_IMPORT_NUMPY
#  define NO_IMPORT_ARRAY
#  define NO_IMPORT_UFUNC
#endif
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#endif /* CORVASA_PYTHON_NUMPY_API_H */
