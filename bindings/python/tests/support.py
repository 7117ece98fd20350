# SPDX-License-Identifier: MIT
"""What the tests share: comparing doubles bit for bit, and the exports by shape."""
import inspect
import math
import struct

import corvasa

INF = math.inf
NAN = math.nan
INT32_MIN, INT32_MAX = -2**31, 2**31 - 1


def same(got, want):
    """The same double (+0 and -0 differ), any NaN matching any NaN."""
    if isinstance(want, float) and math.isnan(want):
        return isinstance(got, float) and math.isnan(got)
    return type(got) is type(want) and struct.pack("<d", got) == struct.pack("<d", want)


def arity(name):
    return len(inspect.signature(getattr(corvasa, name)).parameters)


EXPORTS = [name for name in corvasa.__all__ if name.startswith("Opt")]
INT_ARGUMENTS = {"OptMinI", "OptMaxI"}
INT_RESULTS = {"OptMinI", "OptMaxI", "OptFloor", "OptCeil"}
