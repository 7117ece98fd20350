# SPDX-License-Identifier: MIT
"""Corvasa's 35 elementary functions as NumPy ufuncs, and the floating-point
environment they are evaluated in.

Each function (OptSin, OptArcCotH, OptFact, OptMinI, ...) is a numpy.ufunc
over the library's C function: a Python number gives a Python number, a
NumPy scalar a NumPy scalar, an array or a list an array, and out=, where=,
dtype=, broadcasting, .reduce, .outer and the rest work as for numpy.exp.
The functions are defined on doubles (OptMinI and OptMaxI on Int32
values): NumPy casts float32 and integer arrays to float64.

Every intermediate is evaluated in the x87 Extended format, so the values
depend on the x87 precision and rounding direction of the call.  The
documented ones are those of 53-bit precision and rounding to nearest;
Python on Linux runs at 64-bit precision.  corvasa.environment() chooses,
for the library's calls only::

    >>> import corvasa, numpy as np
    >>> corvasa.OptFact(25)                  # the thread's own: 64-bit precision
    1.5511210043330986e+25
    >>> with corvasa.environment(precision=53, rounding="nearest"):
    ...     corvasa.OptFact(25), corvasa.OptSin(np.array([0.0, 1e300]))
    (1.5511210043330984e+25, array([ 0.        , -0.81788191]))

Invalid operations, divisions by zero and overflows raise the floating-point
flags that numpy.errstate acts on, as for numpy's own functions::

    >>> with np.errstate(invalid="raise"):
    ...     corvasa.OptLN(np.array([-1.0]))
    Traceback (most recent call last):
    FloatingPointError: invalid value encountered in OptLN
"""

import copyreg as _copyreg

from . import _corvasa
from ._corvasa import *  # noqa: F401,F403 - the 35 ufuncs, get_environment, Environment
from ._corvasa import __version__

__all__ = sorted(name for name in dir(_corvasa) if name.startswith("Opt")) + [
    "Environment", "environment", "get_environment"]


def _by_name(ufunc):
    """A ufunc pickles (and copies) as NumPy's do: by its name in its module."""
    return ufunc.__name__


_copyreg.pickle(type(_corvasa.OptSin), _by_name)


class environment:
    """The environment of the library's calls in a with block.

    precision is the x87 significand width, 24, 53 or 64 bits; rounding is
    "nearest" (ties to even), "down", "up" or "zero".  With masked=True
    every exception is masked and results are NaN or infinite where the
    library documents them so; with masked=False an invalid operation, a
    division by zero and an overflow raise FloatingPointError from the call
    instead (numbers and arrays alike), as the trap of a host with those
    exceptions unmasked would (the hardware stays masked: a real trap would
    end the interpreter).

    The block changes only the library's calls: each call, and each inner
    loop of a ufunc on arrays, runs in the block's environment and puts the
    thread's own back after.  Arguments are converted to double to nearest
    before that, and Python's and NumPy's own arithmetic in the block rounds
    as outside it.  The block holds for its own thread and its own context
    (an asyncio task, contextvars.Context.run): other threads and tasks keep
    theirs.  Blocks nest; the innermost holds.
    """

    __slots__ = ("precision", "rounding", "masked", "_request", "_token")

    def __init__(self, precision=53, rounding="nearest", masked=True):
        self._request = _corvasa._request(precision, rounding, masked)
        self.precision, self.rounding, self.masked = precision, rounding, masked
        self._token = None

    def __repr__(self):
        return (f"corvasa.environment(precision={self.precision!r}, rounding={self.rounding!r}, "
                f"masked={self.masked!r})")

    def __enter__(self):
        if self._token is not None:
            raise RuntimeError("this corvasa.environment is already in use; make another one")
        self._token = _corvasa._requested.set(self._request)
        return self

    def __exit__(self, *exc_info):
        if self._token is None:
            raise RuntimeError("this corvasa.environment is not in use")
        try:
            _corvasa._requested.reset(self._token)
        except ValueError:
            raise RuntimeError("a corvasa.environment must be left on the thread that entered it, "
                               "in the same context") from None
        self._token = None
