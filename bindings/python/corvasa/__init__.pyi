# SPDX-License-Identifier: MIT
# Type stubs for corvasa.
from types import TracebackType
from typing import Literal, Optional, Protocol, Tuple, Type, overload

import numpy as np
from numpy.typing import ArrayLike, NDArray

__version__: str

_Rounding = Literal["nearest", "down", "up", "zero"]
_Precision = Literal[24, 53, 64]

class _DoubleOfDouble(Protocol):
    @overload
    def __call__(self, x: float, /) -> float: ...
    @overload
    def __call__(self, x: ArrayLike, /) -> NDArray[np.float64]: ...

class _DoubleOfTwo(Protocol):
    @overload
    def __call__(self, a: float, b: float, /) -> float: ...
    @overload
    def __call__(self, a: ArrayLike, b: ArrayLike, /) -> NDArray[np.float64]: ...

class _IntOfDouble(Protocol):
    @overload
    def __call__(self, x: float, /) -> int: ...
    @overload
    def __call__(self, x: ArrayLike, /) -> NDArray[np.int32]: ...

class _IntOfTwoInts(Protocol):
    @overload
    def __call__(self, a: int, b: int, /) -> int: ...
    @overload
    def __call__(self, a: ArrayLike, b: ArrayLike, /) -> NDArray[np.int32]: ...

OptArcCos: _DoubleOfDouble
OptArcCosH: _DoubleOfDouble
OptArcCot: _DoubleOfDouble
OptArcCotH: _DoubleOfDouble
OptArcCsc: _DoubleOfDouble
OptArcCscH: _DoubleOfDouble
OptArcSec: _DoubleOfDouble
OptArcSecH: _DoubleOfDouble
OptArcSin: _DoubleOfDouble
OptArcSinH: _DoubleOfDouble
OptArcTan: _DoubleOfDouble
OptArcTanH: _DoubleOfDouble
OptCeil: _IntOfDouble
OptCos: _DoubleOfDouble
OptCosH: _DoubleOfDouble
OptCot: _DoubleOfDouble
OptCotH: _DoubleOfDouble
OptCsc: _DoubleOfDouble
OptCscH: _DoubleOfDouble
OptExp: _DoubleOfDouble
OptFact: _DoubleOfDouble
OptFloor: _IntOfDouble
OptLN: _DoubleOfDouble
OptLog10: _DoubleOfDouble
OptMaxD: _DoubleOfTwo
OptMaxI: _IntOfTwoInts
OptMinD: _DoubleOfTwo
OptMinI: _IntOfTwoInts
OptPower: _DoubleOfTwo
OptSec: _DoubleOfDouble
OptSecH: _DoubleOfDouble
OptSin: _DoubleOfDouble
OptSinH: _DoubleOfDouble
OptTan: _DoubleOfDouble
OptTanH: _DoubleOfDouble

class Environment(Tuple[Optional[int], str, bool, int, Optional[int]]):
    @property
    def precision(self) -> Optional[int]: ...
    @property
    def rounding(self) -> _Rounding: ...
    @property
    def masked(self) -> bool: ...
    @property
    def x87_control_word(self) -> int: ...
    @property
    def mxcsr(self) -> Optional[int]: ...

def get_environment() -> Environment: ...

class environment:
    precision: _Precision
    rounding: _Rounding
    masked: bool
    def __init__(self, precision: _Precision = 53, rounding: _Rounding = "nearest", masked: bool = True) -> None: ...
    def __enter__(self) -> environment: ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
