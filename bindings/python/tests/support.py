# SPDX-License-Identifier: MIT
"""What the tests share: comparing results bit for bit, the exports by shape,
and the environments."""
import math
import struct

import numpy as np

import corvasa

INF = math.inf
NAN = math.nan
INT32_MIN, INT32_MAX = -2**31, 2**31 - 1


def same(got, want):
    """The same value of the same type, bit for bit (+0 and -0 differ), any NaN
    matching any NaN."""
    if type(got) is not type(want):
        return False
    if isinstance(want, float) and math.isnan(want):
        return math.isnan(got)
    if isinstance(want, float):
        return struct.pack("<d", got) == struct.pack("<d", want)
    return got == want


def arity(name):
    return getattr(corvasa, name).nin


EXPORTS = [name for name in corvasa.__all__ if name.startswith("Opt")]
INT_ARGUMENTS = {"OptMinI", "OptMaxI"}
INT_RESULTS = {"OptMinI", "OptMaxI", "OptFloor", "OptCeil"}
# Every precision with every rounding direction.
ENVIRONMENTS = [(precision, rounding) for precision in (24, 53, 64) for rounding in ("nearest", "down", "up", "zero")]


def result_type(name):
    """The NumPy scalar type of the export's results."""
    return np.int32 if name in INT_RESULTS else np.float64
