# SPDX-License-Identifier: MIT
"""Values in each environment, the same argument in every container, and
arguments refused with the usual exceptions."""
import numpy as np
import pytest

import corvasa
from support import ENVIRONMENTS, INF, INT32_MAX, INT32_MIN, NAN, same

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
        assert same(corvasa.OptFact(5), 120.0)                              # int
        assert same(corvasa.OptFact(True), 1.0)                             # bool
        assert same(corvasa.OptFact(np.float32(2.5)), np.float64(3.75))     # NumPy scalars give NumPy scalars
        assert same(corvasa.OptMinI(np.int64(-4), True), np.int32(-4))      # anything with __index__
        assert same(corvasa.OptFloor(np.float64(-0.5)), np.int32(-1))
        assert same(corvasa.OptSin(__import__("fractions").Fraction(1, 3)), np.float64(corvasa.OptSin(1 / 3)))


# Integers are rounded to the nearest double, whatever the container and
# the environment: in Python (a number, a huge integer in a list) and in
# NumPy's casts (int64 and uint64 scalars, lists, arrays), all outside the
# library's environment.
CONVERTED = [3, -7, 2.5, 2**53 + 1, 2**53 + 3, -(2**53 + 1), 2**62 + 2**9 + 1, 2**63 + 1, 2**64 - 1, -(2**63),
             2**70 + 2**17 + 1, -(10**22 + 1)]


def containers(x):
    """x as a Python number, a NumPy scalar (where NumPy has one for it), a list and an array."""
    forms = {"number": x, "list": [x], "array": np.array([x])}
    for scalar in (np.int64, np.uint64, np.float64):
        if isinstance(x, float) == (scalar is np.float64) and np.can_cast(np.min_scalar_type(x), scalar):
            forms["NumPy scalar"] = scalar(x)
            break
    return forms


def as_floats(result):
    return [float(v) for v in np.atleast_1d(result).tolist()]


@pytest.mark.parametrize("precision, rounding", ENVIRONMENTS)
@pytest.mark.parametrize("name", ["OptMaxD", "OptSin", "OptFloor"])
def test_an_argument_is_the_same_double_in_every_container(name, precision, rounding):
    f = getattr(corvasa, name)
    call = (lambda x: f(x, -INF)) if name == "OptMaxD" else f
    for x in CONVERTED:
        with corvasa.environment(precision, rounding), np.errstate(invalid="ignore"):  # OptFloor beyond Int32
            results = {form: as_floats(call(value)) for form, value in containers(x).items()}
            want = as_floats(call(float(x)))
        if name == "OptMaxD":  # the argument itself
            assert want == [float(x)]
        mismatches = {form: got for form, got in results.items() if not same(got[0], want[0])}
        assert not mismatches, f"{name}({x}) at {precision}/{rounding}: {want[0]!r}, but {mismatches}"


@pytest.mark.parametrize("call, message", [
    (lambda: corvasa.OptSin(), r"OptSin\(\) takes from 1 to 2 positional arguments but 0 were given"),
    (lambda: corvasa.OptPower(2.0), r"OptPower\(\) takes from 2 to 3 positional arguments but 1 were given"),
    (lambda: corvasa.OptSin(1.0, 2.0), r"return arrays must be of ArrayType"),  # the second is out=
    (lambda: corvasa.OptSin(x=1.0), r"OptSin\(\) takes from 1 to 2 positional arguments but 0 were given"),
    (lambda: corvasa.OptSin("1.0"), r"OptSin\(\) argument must be a real number or an array of them, not str"),
    (lambda: corvasa.OptSin(b"1"), r"not bytes"),
    (lambda: corvasa.OptSin(None), r"not NoneType"),
    (lambda: corvasa.OptSin(1j), r"not complex"),
    (lambda: corvasa.OptSin(np.complex128(1)), r"not numpy.complex128"),   # not its real part
    (lambda: corvasa.OptSin(np.complex64(1)), r"not numpy.complex64"),
    (lambda: corvasa.OptPower(2.0, {}), r"OptPower\(\) argument 2 must be a real number .*, not dict"),
    (lambda: corvasa.OptPower(2.0, 1j), r"OptPower\(\) argument 2 must be a real number .*, not complex"),
    (lambda: corvasa.OptMinI(1.5, 2), r"OptMinI\(\) argument 1 must be an integer or an array of them, not float"),
    (lambda: corvasa.OptMinI(np.float64(1), 2), r"OptMinI\(\) argument 1 must be an integer .*, not numpy.float64"),
    (lambda: corvasa.OptMaxI(1, "2"), r"OptMaxI\(\) argument 2 must be an integer .*, not str"),
])
def test_wrong_types_and_counts(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("args", [(2**31, 0), (0, -2**31 - 1), (2**100, 0), (0, -2**64), (np.int64(2**31), 0),
                                  (0, np.uint64(2**64 - 1))])
def test_int32_out_of_range_is_an_overflow_error(args):
    with pytest.raises(OverflowError, match=r"outside the Int32 range -2147483648 to 2147483647"):
        corvasa.OptMinI(*args)


@pytest.mark.parametrize("x", [10**400, [10**400], -(10**400)])
def test_a_huge_int_for_a_double_is_an_overflow_error(x):
    with pytest.raises(OverflowError):
        corvasa.OptSin(x)
