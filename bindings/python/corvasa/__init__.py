# SPDX-License-Identifier: MIT
"""Corvasa's 35 elementary functions, and the floating-point environment
they are evaluated in.

Every function takes floats (or ints, for OptMinI and OptMaxI) and returns a
float or an int; given NumPy arrays (or lists), it returns an array, computed
element by element in C.  The values depend on the calling thread's x87
precision and rounding direction.  The documented ones are those of 53-bit
precision and rounding to nearest, which Python on Linux does not start in
(it runs at 64-bit precision)::

    >>> import corvasa
    >>> with corvasa.environment(precision=53, rounding="nearest"):
    ...     corvasa.OptFact(25)
    1.5511210043330984e+25
"""

import threading as _threading

from . import _corvasa
from ._corvasa import *  # noqa: F401,F403 - the 35 functions, get_environment, Environment
from ._corvasa import __version__

__all__ = sorted(name for name in dir(_corvasa) if name.startswith("Opt")) + [
    "Environment", "environment", "get_environment"]


class environment:
    """Sets the calling thread's floating-point environment for a with block.

    precision is the x87 significand width, 24, 53 or 64 bits; rounding is
    "nearest" (ties to even), "down", "up" or "zero".  With masked=True every
    exception is masked and results are NaN or infinite where the library
    documents them so; with masked=False an invalid operation, a division by
    zero and an overflow raise FloatingPointError from the call instead, as
    the trap of a host with those exceptions unmasked would (the thread's
    control word stays masked: a real trap would kill the interpreter).

    The block's x87 control word and MXCSR rounding bits are the thread's
    own, so Python's own float arithmetic in the block follows the rounding
    direction too (and its float parsing and printing, which assume rounding
    to nearest, may then be off by one unit in the last place).  On leaving
    the block, by the end or by an exception, the thread's previous
    environment comes back.  The environment belongs to the thread, not to an
    asyncio task: a task switch inside the block does not change it.
    """

    __slots__ = ("precision", "rounding", "masked", "_settings", "_entered")

    def __init__(self, precision=53, rounding="nearest", masked=True):
        self._settings = _corvasa._settings(precision, rounding, masked)
        self.precision, self.rounding, self.masked = precision, rounding, masked
        self._entered = None

    def __repr__(self):
        return (f"corvasa.environment(precision={self.precision!r}, rounding={self.rounding!r}, "
                f"masked={self.masked!r})")

    def __enter__(self):
        if self._entered is not None:
            raise RuntimeError("this corvasa.environment is already in use; make another one")
        self._entered = (_threading.get_ident(), _corvasa._install(self._settings))
        return self

    def __exit__(self, *exc_info):
        if self._entered is None:
            raise RuntimeError("this corvasa.environment is not in use")
        thread, saved = self._entered
        if thread != _threading.get_ident():
            raise RuntimeError("a corvasa.environment must be left on the thread that entered it")
        self._entered = None
        _corvasa._restore(saved)
