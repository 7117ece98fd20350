# SPDX-License-Identifier: MIT
"""Arrays in, arrays out: every export on arrays against the same calls on numbers."""
import numpy as np
import pytest

import corvasa
from support import EXPORTS, INF, INT32_MAX, INT32_MIN, INT_ARGUMENTS, INT_RESULTS, NAN, arity, same

PROBES = np.array([0.0, -0.0, 0.5, -2.5, 3.0, 25.0, 171.0, 1e300, -1e9, 5e-324, 2147483647.5, INF, -INF, NAN])
INT_PROBES = np.array([INT32_MIN, -7, 0, 1, INT32_MAX], dtype=np.int64)


def arguments(name):
    probes = INT_PROBES if name in INT_ARGUMENTS else PROBES
    # Two arguments: every pair, by broadcasting a column against a row.
    return (probes,) if arity(name) == 1 else (probes[:, None], probes[None, :])


@pytest.mark.parametrize("precision, rounding", [(53, "nearest"), (64, "up")])
@pytest.mark.parametrize("name", EXPORTS)
def test_array_matches_scalar_calls(name, precision, rounding):
    f = getattr(corvasa, name)
    args = arguments(name)
    with corvasa.environment(precision, rounding):
        got = f(*args)
        shape = np.broadcast_shapes(*(a.shape for a in args))
        want = [f(*element) for element in zip(*(a.ravel().tolist() for a in np.broadcast_arrays(*args)))]
    assert got.shape == shape
    assert got.dtype == (np.int32 if name in INT_RESULTS else np.float64)
    mismatches = [(i, g, w) for i, (g, w) in enumerate(zip(got.ravel().tolist(), want)) if not same(g, w)]
    assert not mismatches, f"{name}: element, array result, scalar result: {mismatches[:5]}"


def test_shapes_and_kinds_of_input():
    with corvasa.environment():
        assert corvasa.OptFact([5, 2.5]).tolist() == [120.0, 3.75]                      # a list
        assert corvasa.OptFact((np.arange(4, dtype=np.int8))).tolist() == [1, 1, 2, 6]  # small ints
        assert corvasa.OptFact(np.array([2.5], dtype=np.float32)).dtype == np.float64
        assert corvasa.OptFact(np.array([2.5], dtype=np.float16)).tolist() == [3.75]
        assert corvasa.OptFloor(np.array([[2.5, -2.5]]).T).shape == (2, 1)
        assert corvasa.OptFact(np.arange(10.0)[::3]).tolist() == [1, 6, 720, 362880]   # strided
        assert corvasa.OptFact(np.array([], dtype=float)).shape == (0,)
        zero_dim = corvasa.OptFact(np.array(4.0))
        assert type(zero_dim) is np.float64 and zero_dim == 24
        assert corvasa.OptMinI(np.array([True, False]), 0).tolist() == [0, 0]
        assert corvasa.OptPower(2, np.array([0.5, 3.0])).tolist() == [2**0.5, 8.0]
        assert corvasa.OptMinI(np.array([5, 250], dtype=np.uint8), 7).tolist() == [5, 7]
        assert corvasa.OptMaxI(np.array([5], dtype=np.uint64), np.array([-3])).tolist() == [5]   # any mix of 64 bits
        assert corvasa.OptMaxI(np.uint64(5), -3) == 5
        assert corvasa.OptSin(np.array([0.5, 2], dtype=object)).tolist() == [corvasa.OptSin(0.5), corvasa.OptSin(2.0)]
        assert corvasa.OptMinI([2**31 - 1, 3], np.array([7], dtype=np.uint32)).tolist() == [7, 3]


@pytest.mark.parametrize("args", [
    (np.array([0, 2**31]), 0),
    (0, np.array([-2**31 - 1])),
    (np.array([2**63], dtype=np.uint64), 0),          # not wrapped to a negative Int32
    (np.array([2**32], dtype=np.uint64), 0),          # nor to 0
    (np.array([2**32], dtype=np.uint64), np.array([-1])),
    (np.array([7, 2**31], dtype=np.uint32), 0),
    ([1, 2**70], 0),
    (np.array([1, 2**40], dtype=object), 0),
])
def test_int32_arrays_out_of_range_are_an_overflow_error(args):
    with pytest.raises(OverflowError, match=r"outside the Int32 range"):
        corvasa.OptMaxI(*args)


@pytest.mark.parametrize("call, message", [
    (lambda: corvasa.OptSin(np.array(["1.0"])), r"OptSin\(\) argument must be a real number or an array of them, "
                                                r"not an array of <U3"),
    (lambda: corvasa.OptSin(np.array([1j])), r"not an array of complex128"),
    (lambda: corvasa.OptSin(np.array(1j)), r"not an array of complex128"),
    (lambda: corvasa.OptSin([1.0, "x"]), r"not a list of <U32"),
    (lambda: corvasa.OptSin((1.0, 2j)), r"not a tuple of complex128"),
    (lambda: corvasa.OptSin(np.array([1.0, "x"], dtype=object)), r"must be a real number .*, not str"),
    (lambda: corvasa.OptSin(np.array([1.0, 1j], dtype=object)), r"must be a real number .*, not complex"),
    (lambda: corvasa.OptSin(np.array(["2020-01-01"], dtype="M8[D]")), r"not an array of datetime64\[D\]"),
    (lambda: corvasa.OptMinI(np.array([1.0]), 0), r"OptMinI\(\) argument 1 must be an integer or an array of them, "
                                                  r"not an array of float64"),
    (lambda: corvasa.OptMinI(0, [1.5]), r"OptMinI\(\) argument 2 .*, not a list of float64"),
    (lambda: corvasa.OptPower(np.ones(2), np.ones(3)), r"broadcast"),
])
def test_arrays_of_the_wrong_kind(call, message):
    with pytest.raises((TypeError, ValueError), match=message):
        call()


def test_unmasked_exceptions_on_arrays():
    with corvasa.environment(masked=False):
        assert corvasa.OptLN(np.array([1.0, np.e])).tolist() == [0.0, 1.0]
        with pytest.raises(FloatingPointError, match=r"OptLN: invalid operation in an array element"):
            corvasa.OptLN(np.array([1.0, -1.0]))
        with pytest.raises(FloatingPointError, match=r"OptLN\(-1.0\): invalid operation"):
            corvasa.OptLN(np.float64(-1.0))
        with pytest.raises(FloatingPointError, match=r"OptMinD.reduce: invalid operation in an array element"):
            corvasa.OptMinD.reduce(np.array([1.0, np.nan]))
