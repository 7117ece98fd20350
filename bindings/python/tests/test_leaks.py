# SPDX-License-Identifier: MIT
"""A million calls leave Python's memory as it was: calls on numbers and on
arrays, inside an environment block; and 200,000 through a ufunc method or
failing with each of the errors calls can raise (slower, and one object
kept per call would still be megabytes)."""
import gc
import tracemalloc

import numpy as np
import pytest

import corvasa

CALLS, SLOW_CALLS = 10**6, 2 * 10**5
SMALL = np.array([0.5, 2.0, -1.0])
OBJECTS = np.array([0.5, 2, "x"], dtype=object)


def refused(call, error):
    def run():
        try:
            call()
        except error:
            return
        raise AssertionError(f"{call} did not raise {error.__name__}")
    return run


def in_block(call, **settings):
    def run():
        with corvasa.environment(**settings):
            call()
    return run


CASES = {
    "a number": lambda: corvasa.OptSin(0.5),
    "two ints": lambda: corvasa.OptMinI(3, -4),
    "a number in a block": in_block(lambda: corvasa.OptFact(25.0), precision=64, rounding="up"),
    "an array": lambda: corvasa.OptSin(SMALL),
    "a NumPy scalar": lambda: corvasa.OptLN(np.float64(2.0)),
    "objects": lambda: corvasa.OptSin(OBJECTS[:2]),
}
SLOW_CASES = {
    "a reduction": lambda: corvasa.OptMinI.reduce(np.arange(3)),
    "a wrong type": refused(lambda: corvasa.OptSin("x"), TypeError),
    "a wrong object": refused(lambda: corvasa.OptSin(OBJECTS), TypeError),
    "an int out of range": refused(lambda: corvasa.OptMinI(2**31, 0), OverflowError),
    "an array out of range": refused(lambda: corvasa.OptMinI(np.array([2**40]), 0), OverflowError),
    "an unmasked invalid operation": in_block(refused(lambda: corvasa.OptLN(-1.0), FloatingPointError),
                                              masked=False),
    "an unmasked one in an array": in_block(refused(lambda: corvasa.OptLN(SMALL), FloatingPointError),
                                            masked=False),
}


def growth(call, count):
    """Bytes still allocated after count calls, beyond a first thousand."""
    for _ in range(1000):
        call()
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(count):
            call()
        gc.collect()
        return tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()


@pytest.mark.parametrize("call, count", [(call, CALLS) for call in CASES.values()] +
                         [(call, SLOW_CALLS) for call in SLOW_CASES.values()], ids=[*CASES, *SLOW_CASES])
def test_no_memory_kept(call, count):
    # One object of 16 bytes kept per call would be megabytes.
    with np.errstate(all="ignore"):
        assert growth(call, count) < 64 * 1024
