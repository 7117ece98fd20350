# SPDX-License-Identifier: MIT
"""Every export is a numpy.ufunc and behaves as NumPy's own: the same case
through OptExp and numpy.exp, OptPower and numpy.float_power, OptMinI and
numpy.minimum gives results of the same kind (type, shape, dtype, mask,
memory order, the out= array itself) or the same error.  And the
floating-point flags reach numpy.errstate."""
import copy
import pickle
import warnings

import numpy as np
import pytest

import corvasa
from support import EXPORTS, arity


def outcome(call):
    """What a call gives: its result, or the kind of error it raises."""
    try:
        return call()
    except (TypeError, ValueError, OverflowError, FloatingPointError) as e:
        return next(kind for kind in (TypeError, ValueError, OverflowError, FloatingPointError) if isinstance(e, kind))


def kind(result):
    if isinstance(result, type):
        return result
    if isinstance(result, tuple):
        return tuple(kind(r) for r in result)
    if isinstance(result, np.ndarray):
        mask = np.ma.getmaskarray(result).tolist() if isinstance(result, np.ma.MaskedArray) else None
        return (type(result), result.shape, result.dtype, mask, result.flags.c_contiguous, result.flags.f_contiguous)
    return type(result)


def values(result):
    if isinstance(result, tuple):
        return [v for r in result for v in values(r)]
    numeric = isinstance(result, (np.ndarray, np.generic, float, int)) and np.asarray(result).dtype.kind in "biuf"
    return np.ravel(np.asarray(result, dtype=float)).tolist() if numeric else []


def assert_behaves_as_numpy(case, ours, numpys):
    with np.errstate(all="ignore"):
        got, want = outcome(lambda: case(ours)), outcome(lambda: case(numpys))
    assert kind(got) == kind(want), f"{ours.__name__}: {kind(got)}, {numpys.__name__}: {kind(want)}"
    # The values are the library's; a loop that read the wrong elements would be far off.
    assert np.allclose(values(got), values(want), rtol=1e-13, equal_nan=True), (values(got), values(want))


X = np.array([0.0, 1.0, -1.0, 0.5, 2.0, 10.0, -np.inf])


class Tagged(np.ndarray):
    pass


class Deferring:
    """Takes every ufunc call over, as dask or pint arrays do."""

    def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
        return method, len(inputs), sorted(kwargs)


def with_out(f, args, out, **kwargs):
    result = f(*args, out=out, **kwargs)
    return result is out or result is out[0] if isinstance(out, tuple) else result is out, out


def at(f, a, *b):
    f.at(a, [0, 2, 0], *b)
    return a


UNARY = {
    "an array": lambda f: f(X),
    "a list": lambda f: f(X.tolist()),
    "a 0-d array": lambda f: f(np.array(0.5)),
    "a NumPy scalar": lambda f: f(np.float64(0.5)),
    "an int64 array": lambda f: f(np.arange(5)),
    "an empty array": lambda f: f(np.array([])),
    "an empty 2-d array": lambda f: f(np.empty((0, 3))),
    "a non-contiguous array": lambda f: f(np.arange(12.0).reshape(3, 4)[::2, ::-1] / 4),
    "a Fortran-order array": lambda f: f(np.asfortranarray(np.arange(6.0).reshape(2, 3))),
    "a byte-swapped array": lambda f: f(X.astype(">f8")),
    "out=": lambda f: with_out(f, (X,), np.zeros_like(X)),
    "out= a tuple": lambda f: with_out(f, (X,), (np.zeros_like(X),)),
    "out= non-contiguous": lambda f: with_out(f, (X,), np.zeros(14)[::2]),
    "out= broadcast": lambda f: with_out(f, (np.array([0.5]),), np.zeros((2, 3))),
    "out= float32": lambda f: with_out(f, (X,), np.zeros(7, np.float32)),
    "out= int64": lambda f: with_out(f, (X[:6],), np.zeros(6, np.int64)),
    "out= int64, unsafe": lambda f: with_out(f, (X[:5],), np.zeros(5, np.int64), casting="unsafe"),
    "out= of the wrong shape": lambda f: with_out(f, (X,), np.zeros(3)),
    "where=": lambda f: with_out(f, (X,), np.full_like(X, 7.0), where=X > 0),
    "dtype=float64": lambda f: f(X, dtype=np.float64),
    "casting='no'": lambda f: f(X, casting="no"),
    "order='F'": lambda f: f(np.arange(6.0).reshape(2, 3), order="F"),
    "a subclass": lambda f: f(X.view(Tagged)),
    "a subclass, subok=False": lambda f: f(X.view(Tagged), subok=False),
    "a matrix": lambda f: f(np.matrix([[0.0, 1.0], [2.0, 3.0]])),
    "a masked array": lambda f: f(np.ma.masked_array(X, mask=[0, 1, 0, 0, 1, 0, 0])),
    "__array_ufunc__": lambda f: f(Deferring(), out=np.zeros(1)),
    ".at": lambda f: at(f, X.copy()),
    ".reduce": lambda f: f.reduce(X),
    ".outer": lambda f: f.outer(X, X),
    "a string array": lambda f: f(np.array(["1.0"])),
    "two arguments": lambda f: f(X, X, X),
}


@pytest.mark.filterwarnings("ignore:the matrix subclass:PendingDeprecationWarning")
@pytest.mark.parametrize("case", UNARY.values(), ids=UNARY.keys())
def test_one_argument_as_numpy_exp(case):
    assert_behaves_as_numpy(case, corvasa.OptExp, np.exp)


A = np.array([[0.5], [2.0], [3.0]])
B = np.array([1.0, 0.5, 2.0, -1.0])
P = np.array([1.5, 2.0, 0.5, 3.0, 1.0])

BINARY = {
    "broadcast": lambda f: f(A, B),
    "a scalar and an array": lambda f: f(2.0, B),
    "0-d arrays": lambda f: f(np.array(2.0), np.array(0.5)),
    "byte-swapped": lambda f: f(A.astype(">f8"), B),
    "non-contiguous": lambda f: f(np.arange(1.0, 13.0).reshape(3, 4)[:, ::-2], B[::2]),
    "out=": lambda f: with_out(f, (A, B), np.zeros((3, 4))),
    "where=": lambda f: with_out(f, (A, B), np.full((3, 4), 7.0), where=B > 0),
    "masked": lambda f: f(np.ma.masked_array(B, mask=[0, 1, 0, 0]), 2.0),
    ".reduce": lambda f: f.reduce(P),
    ".reduce axis=1, keepdims": lambda f: f.reduce(np.vstack([P, P[::-1]]), axis=1, keepdims=True),
    ".reduce initial=": lambda f: f.reduce(P, initial=2.0),
    ".reduce where=": lambda f: f.reduce(P, where=P > 1, initial=1.0),
    ".reduce out=": lambda f: with_out(f.reduce, (np.vstack([P, P]),), np.zeros(5), axis=0),
    ".reduce over two axes": lambda f: f.reduce(np.vstack([P, P]), axis=None),
    ".reduce of nothing": lambda f: f.reduce(np.array([])),
    ".accumulate": lambda f: f.accumulate(P),
    ".reduceat": lambda f: f.reduceat(P, [0, 2, 3]),
    ".outer": lambda f: f.outer(P, B),
    ".at": lambda f: at(f, P.copy(), 2.0),
    "shapes that do not broadcast": lambda f: f(P, B),
}


@pytest.mark.parametrize("case", BINARY.values(), ids=BINARY.keys())
def test_two_arguments_as_numpy_float_power(case):
    assert_behaves_as_numpy(case, corvasa.OptPower, np.float_power)


I = np.array([5, -3, 7, 0, -8], dtype=np.int32)

INTEGERS = {
    "arrays": lambda f: f(I, I[::-1]),
    "an array and an int": lambda f: f(I, 2),
    ".reduce": lambda f: f.reduce(I),
    ".reduce over two axes": lambda f: f.reduce(np.vstack([I, I]), axis=None),
    ".reduce of nothing": lambda f: f.reduce(np.array([], dtype=np.int32)),
    ".reduce initial=": lambda f: f.reduce(I, initial=-100),
    ".accumulate": lambda f: f.accumulate(I),
    ".outer": lambda f: f.outer(I, I),
    ".at": lambda f: at(f, I.copy(), np.int32(1)),
    "out=": lambda f: with_out(f, (I, 0), np.zeros(5, np.int32)),
}


@pytest.mark.parametrize("case", INTEGERS.values(), ids=INTEGERS.keys())
def test_integers_as_numpy_minimum(case):
    assert_behaves_as_numpy(case, corvasa.OptMinI, np.minimum)


@pytest.mark.parametrize("name", EXPORTS)
def test_every_export_is_a_ufunc(name):
    f = getattr(corvasa, name)
    assert isinstance(f, np.ufunc) and f.__name__ == name
    assert (f.nin, f.nout) == (arity(name), 1)
    native = {"OptMinI": "ii->i", "OptMaxI": "ii->i", "OptFloor": "d->i", "OptCeil": "d->i"}.get(
        name, "dd->d" if arity(name) == 2 else "d->d")
    assert native in f.types
    assert f.identity is None
    assert pickle.loads(pickle.dumps(f)) is f and copy.deepcopy(f) is f


def test_float32_is_cast_to_float64_and_no_float32_loop_is_made_up():
    x = np.array([0.5, 2.0], dtype=np.float32)
    assert corvasa.OptExp(x).dtype == np.float64 and np.exp(x).dtype == np.float32
    assert corvasa.OptExp(x).tolist() == corvasa.OptExp(x.astype(np.float64)).tolist()
    with pytest.raises(TypeError):
        corvasa.OptExp(x, dtype=np.float32)
    assert corvasa.OptExp(x, out=np.zeros(2, np.float32)).dtype == np.float32  # rounded once more, as asked


def test_integer_reductions_over_any_integer_array():
    assert corvasa.OptMinI.reduce(np.arange(5)) == 0
    assert corvasa.OptMaxI.reduce([3, 9, 2]) == 9
    assert corvasa.OptMaxI.accumulate(np.array([1, 5, 2], dtype=np.uint64)).tolist() == [1, 5, 5]
    assert corvasa.OptMinI.reduce(np.array([1, 2**40]), dtype=np.int32) == 0   # dtype= casts as NumPy does
    assert corvasa.OptMinI.reduce(np.array([1, 2**40]), 0, np.int32) == 0
    assert corvasa.OptMinI.reduceat(np.array([3, 2**40, 1]), [0, 2], 0, np.int32).tolist() == [0, 1]
    with pytest.raises(OverflowError, match=r"1099511627776, outside the Int32 range"):
        corvasa.OptMinI.reduce(np.array([1, 2**40]))


ERRSTATE = [
    ("OptLN", [-1.0], np.log, "invalid", "invalid value encountered in OptLN"),
    ("OptLN", [0.0], np.log, "divide", "divide by zero encountered in OptLN"),
    ("OptExp", [1000.0], np.exp, "over", "overflow encountered in OptExp"),
    ("OptCot", [0.0], None, "divide", "divide by zero encountered in OptCot"),
    ("OptFact", [171.0], None, "over", "overflow encountered in OptFact"),
]


@pytest.mark.parametrize("name, x, numpys, condition, message", ERRSTATE)
def test_flags_reach_numpy_errstate(name, x, numpys, condition, message):
    f = getattr(corvasa, name)
    for argument in (np.array(x), np.float64(x[0])):
        with np.errstate(all="ignore", **{condition: "raise"}), pytest.raises(FloatingPointError, match=message):
            f(argument)
        with np.errstate(all="ignore", **{condition: "warn"}), pytest.warns(RuntimeWarning, match=message):
            f(argument)
        with np.errstate(all="ignore"), warnings.catch_warnings():
            warnings.simplefilter("error")
            f(argument)
    if numpys:  # as numpy's own function does
        with np.errstate(all="ignore", **{condition: "raise"}), pytest.raises(FloatingPointError):
            numpys(np.array(x))


def test_numbers_and_unmasked_exceptions_keep_their_own_reporting():
    with np.errstate(all="raise"):
        assert np.isnan(corvasa.OptLN(-1.0))  # a Python number: NaN, as ever
        with corvasa.environment(masked=False), warnings.catch_warnings():
            warnings.simplefilter("error")    # reported once, not also by NumPy
            with pytest.raises(FloatingPointError, match=r"OptLN: invalid operation in an array element"):
                corvasa.OptLN(np.array([-1.0]))
    with corvasa.environment(masked=False), np.errstate(all="warn"), warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(FloatingPointError, match=r"OptLN: invalid operation"):
            corvasa.OptLN(np.array([-1.0]))
