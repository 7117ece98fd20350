# SPDX-License-Identifier: MIT
"""Values in each environment, and arguments refused with the usual exceptions."""
import numpy as np
import pytest

import corvasa
from support import INF, INT32_MAX, INT32_MIN, NAN, same

# (function, arguments, precision, rounding, expected)
VALUES = [
    ("OptFact", (25.0,), 53, "nearest", 1.5511210043330984e25),
    ("OptFact", (25.0,), 64, "nearest", 1.5511210043330986e25),
    ("OptFact", (25.0,), 53, "up", 1.551121004333099e25),
    ("OptFact", (170.0,), 53, "nearest", 7.257415615308004e306),
    ("OptFact", (170.0,), 64, "nearest", 7.257415615307999e306),
    ("OptFact", (171.0,), 53, "nearest", INF),
    ("OptFact", (2.5,), 24, "down", 3.75),
    ("OptFact", (NAN,), 53, "nearest", 1.0),
    ("OptArcSinH", (-1e9,), 53, "nearest", -INF),
    ("OptArcSinH", (-0.0,), 53, "nearest", 0.0),
    ("OptCot", (0.0,), 53, "nearest", INF),
    ("OptCot", (-0.0,), 64, "zero", -INF),
    ("OptLN", (-1.0,), 53, "nearest", NAN),
    ("OptMinD", (NAN, 3.0), 53, "nearest", 3.0),
    ("OptMaxD", (3.0, NAN), 53, "nearest", NAN),
    ("OptMinD", (0.0, -0.0), 53, "nearest", -0.0),
    ("OptFloor", (-2.5,), 53, "nearest", -3),
    ("OptFloor", (2.5,), 53, "up", 2),
    ("OptCeil", (2.5,), 64, "down", 3),
    ("OptCeil", (2147483647.5,), 53, "nearest", INT32_MIN),
    ("OptFloor", (NAN,), 53, "nearest", INT32_MIN),
    ("OptMinI", (INT32_MIN, INT32_MAX), 53, "nearest", INT32_MIN),
    ("OptMaxI", (INT32_MIN, INT32_MAX), 53, "nearest", INT32_MAX),
]


@pytest.mark.parametrize("name, args, precision, rounding, want", VALUES)
def test_value(name, args, precision, rounding, want):
    with corvasa.environment(precision, rounding):
        got = getattr(corvasa, name)(*args)
    assert same(got, want), f"{name}{args} at {precision}/{rounding}: {got!r}, expected {want!r}"


# OptArcCot(3) hands 1/3, rounded in the environment, to atan: it is
# OptArcTan of that double.
@pytest.mark.parametrize("precision, rounding, handed", [
    (53, "nearest", float.fromhex("0x1.5555555555555p-2")),
    (53, "up", float.fromhex("0x1.5555555555556p-2")),
    (53, "zero", float.fromhex("0x1.5555555555555p-2")),
    (24, "nearest", float.fromhex("0x1.555556p-2")),
    (24, "down", float.fromhex("0x1.555554p-2")),
    (64, "up", float.fromhex("0x1.5555555555556p-2")),
])
def test_precision_and_rounding_reach_the_library(precision, rounding, handed):
    with corvasa.environment(precision, rounding):
        got, want = corvasa.OptArcCot(3.0), corvasa.OptArcTan(handed)
    assert same(got, want)


def test_cancellation_moves_with_the_precision():
    with corvasa.environment(64):
        x = corvasa.OptArcSinH(-1e9)
    assert -22 < x < -21


def test_numbers_of_other_types():
    with corvasa.environment():
        assert same(corvasa.OptFact(5), 120.0)                  # int
        assert same(corvasa.OptFact(np.float32(2.5)), 3.75)     # NumPy scalars are numbers
        assert same(corvasa.OptMinI(np.int64(-4), True), -4)    # anything with __index__
        assert same(corvasa.OptFloor(np.float64(-0.5)), -1)


@pytest.mark.parametrize("call, message", [
    (lambda: corvasa.OptSin(), r"OptSin\(\) takes exactly 1 argument \(0 given\)"),
    (lambda: corvasa.OptSin(1.0, 2.0), r"takes exactly 1 argument \(2 given\)"),
    (lambda: corvasa.OptPower(2.0), r"OptPower\(\) takes exactly 2 arguments \(1 given\)"),
    (lambda: corvasa.OptSin(x=1.0), r"no keyword arguments"),
    (lambda: corvasa.OptSin("1.0"), r"OptSin\(\) argument must be a real number or an array of them, not str"),
    (lambda: corvasa.OptSin(None), r"not NoneType"),
    (lambda: corvasa.OptSin(1j), r"not complex"),
    (lambda: corvasa.OptPower(2.0, {}), r"OptPower\(\) argument 2 must be a real number .*, not dict"),
    (lambda: corvasa.OptMinI(1.5, 2), r"OptMinI\(\) argument 1 must be an integer or an array of them, not float"),
    (lambda: corvasa.OptMaxI(1, "2"), r"OptMaxI\(\) argument 2 must be an integer .*, not str"),
])
def test_wrong_types_and_counts(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("args", [(2**31, 0), (0, -2**31 - 1), (2**100, 0), (0, -2**64)])
def test_int32_out_of_range_is_an_overflow_error(args):
    with pytest.raises(OverflowError, match=r"outside the Int32 range -2147483648 to 2147483647"):
        corvasa.OptMinI(*args)


def test_a_huge_int_for_a_double_is_an_overflow_error():
    with pytest.raises(OverflowError):
        corvasa.OptSin(10**400)
