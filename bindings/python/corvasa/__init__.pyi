# SPDX-License-Identifier: MIT
# Type stubs for corvasa.  Each export is a NumPy ufunc: Python numbers give
# Python numbers, NumPy scalars NumPy scalars (a float64 or an int32 whatever
# their own type), arrays and sequences arrays; strings and complex numbers
# are refused.
from types import TracebackType
from typing import Any, Literal, Optional, Tuple, Type, TypeVar, Union, overload

import numpy as np
from numpy.typing import DTypeLike, NDArray

# NumPy's own building blocks of array-likes (as its stubs use them).
from numpy._typing import _ArrayLikeBool_co, _NestedSequence, _SupportsArray

__version__: str

_Rounding = Literal["nearest", "down", "up", "zero"]
_Precision = Literal[24, 53, 64]
_Casting = Literal["no", "equiv", "safe", "same_kind", "unsafe"]
_Order = Literal["K", "A", "C", "F"]
_Axis = Union[None, int, Tuple[int, ...]]
_Out = TypeVar("_Out", bound=NDArray[Any])

# Real arguments: Python numbers (int and bool included), NumPy's real and
# integer scalars, and arrays and sequences of them.
_NumPyReal = Union[np.floating[Any], np.integer[Any], np.bool_]
_RealScalar = Union[float, _NumPyReal]
_RealArray = Union[
    _SupportsArray[np.dtype[_NumPyReal]], _NestedSequence[_SupportsArray[np.dtype[_NumPyReal]]], _NestedSequence[float]]
_RealArrayLike = Union[_RealScalar, _RealArray]

_NumPyInt = Union[np.integer[Any], np.bool_]
_IntScalar = Union[int, _NumPyInt]
_IntArray = Union[
    _SupportsArray[np.dtype[_NumPyInt]], _NestedSequence[_SupportsArray[np.dtype[_NumPyInt]]], _NestedSequence[int]]
_IntArrayLike = Union[_IntScalar, _IntArray]

class _DoubleOfDouble(np.ufunc):  # type: ignore[misc]  # numpy.ufunc is final to mypy
    @overload
    def __call__(  # type: ignore[misc]  # NumPy scalars are array-like too
        self, x: _NumPyReal, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> np.float64: ...
    @overload
    def __call__(
        self, x: float, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> float: ...
    @overload
    def __call__(
        self, x: _RealArray, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> NDArray[np.float64]: ...
    @overload
    def __call__(
        self, x: _RealArrayLike, /, out: Union[_Out, Tuple[_Out]], *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> _Out: ...
    def at(self, a: NDArray[Any], indices: Any, /) -> None: ...

class _IntOfDouble(np.ufunc):  # type: ignore[misc]  # numpy.ufunc is final to mypy
    @overload
    def __call__(  # type: ignore[misc]  # NumPy scalars are array-like too
        self, x: _NumPyReal, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> np.int32: ...
    @overload
    def __call__(
        self, x: float, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> int: ...
    @overload
    def __call__(
        self, x: _RealArray, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> NDArray[np.int32]: ...
    @overload
    def __call__(
        self, x: _RealArrayLike, /, out: Union[_Out, Tuple[_Out]], *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> _Out: ...
    def at(self, a: NDArray[Any], indices: Any, /) -> None: ...

class _DoubleOfTwo(np.ufunc):  # type: ignore[misc]  # numpy.ufunc is final to mypy
    @overload
    def __call__(  # type: ignore[misc]  # NumPy scalars are array-like too
        self, x1: _NumPyReal, x2: _RealScalar, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> np.float64: ...
    @overload
    def __call__(  # type: ignore[misc]  # NumPy scalars are array-like too
        self, x1: float, x2: _NumPyReal, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> np.float64: ...
    @overload
    def __call__(
        self, x1: float, x2: float, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> float: ...
    @overload
    def __call__(
        self, x1: _RealArray, x2: _RealArrayLike, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> NDArray[np.float64]: ...
    @overload
    def __call__(
        self, x1: _RealArrayLike, x2: _RealArray, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> NDArray[np.float64]: ...
    @overload
    def __call__(
        self, x1: _RealArrayLike, x2: _RealArrayLike, /, out: Union[_Out, Tuple[_Out]], *,
        where: _ArrayLikeBool_co = ..., casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ...,
        subok: bool = ..., signature: Any = ...,
    ) -> _Out: ...
    # A scalar for a one-dimensional array (or axis=None), an array otherwise.
    def reduce(
        self, array: _RealArrayLike, axis: _Axis = ..., dtype: DTypeLike = ..., out: Optional[NDArray[Any]] = ...,
        keepdims: bool = ..., initial: Any = ..., where: _ArrayLikeBool_co = ...,
    ) -> Any: ...
    def accumulate(
        self, array: _RealArrayLike, axis: int = ..., dtype: DTypeLike = ..., out: Optional[NDArray[Any]] = ...,
    ) -> NDArray[np.float64]: ...
    def reduceat(
        self, array: _RealArrayLike, indices: Any, axis: int = ..., dtype: DTypeLike = ...,
        out: Optional[NDArray[Any]] = ...,
    ) -> NDArray[np.float64]: ...
    def outer(self, A: _RealArrayLike, B: _RealArrayLike, /, **kwargs: Any) -> NDArray[np.float64]: ...
    def at(self, a: NDArray[Any], indices: Any, b: _RealArrayLike, /) -> None: ...

class _IntOfTwoInts(np.ufunc):  # type: ignore[misc]  # numpy.ufunc is final to mypy
    @overload
    def __call__(  # type: ignore[misc]  # NumPy scalars are array-like too
        self, x1: _NumPyInt, x2: _IntScalar, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> np.int32: ...
    @overload
    def __call__(  # type: ignore[misc]  # NumPy scalars are array-like too
        self, x1: int, x2: _NumPyInt, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> np.int32: ...
    @overload
    def __call__(
        self, x1: int, x2: int, /, out: None = ..., *, where: _ArrayLikeBool_co = ..., casting: _Casting = ...,
        order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> int: ...
    @overload
    def __call__(
        self, x1: _IntArray, x2: _IntArrayLike, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> NDArray[np.int32]: ...
    @overload
    def __call__(
        self, x1: _IntArrayLike, x2: _IntArray, /, out: None = ..., *, where: _ArrayLikeBool_co = ...,
        casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ..., subok: bool = ..., signature: Any = ...,
    ) -> NDArray[np.int32]: ...
    @overload
    def __call__(
        self, x1: _IntArrayLike, x2: _IntArrayLike, /, out: Union[_Out, Tuple[_Out]], *,
        where: _ArrayLikeBool_co = ..., casting: _Casting = ..., order: _Order = ..., dtype: DTypeLike = ...,
        subok: bool = ..., signature: Any = ...,
    ) -> _Out: ...
    # A scalar for a one-dimensional array (or axis=None), an array otherwise.
    def reduce(
        self, array: _IntArrayLike, axis: _Axis = ..., dtype: DTypeLike = ..., out: Optional[NDArray[Any]] = ...,
        keepdims: bool = ..., initial: Any = ..., where: _ArrayLikeBool_co = ...,
    ) -> Any: ...
    def accumulate(
        self, array: _IntArrayLike, axis: int = ..., dtype: DTypeLike = ..., out: Optional[NDArray[Any]] = ...,
    ) -> NDArray[np.int32]: ...
    def reduceat(
        self, array: _IntArrayLike, indices: Any, axis: int = ..., dtype: DTypeLike = ...,
        out: Optional[NDArray[Any]] = ...,
    ) -> NDArray[np.int32]: ...
    def outer(self, A: _IntArrayLike, B: _IntArrayLike, /, **kwargs: Any) -> NDArray[np.int32]: ...
    def at(self, a: NDArray[Any], indices: Any, b: _IntArrayLike, /) -> None: ...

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
