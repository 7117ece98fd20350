#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The price of a ufunc call: the Python package's ufuncs against the C call
of the same export along the same array (bench/array_loop.c), and against
numpy.exp on it, in nanoseconds per element; and a call on a Python number.

    bench/python_ufunc.py [--build build/linux-x64] [--size 1000000] [--repeat 15]

Each figure is the least of --repeat runs, the runs of the C loop and of the
ufunc interleaved, the results written into a preallocated array (out=) so
that neither pays for allocating it.  The calls run in the thread's own
environment (64-bit precision on Linux) except in the block column, where a
corvasa.environment(53) block sets it around each inner loop."""
import argparse
import ctypes
import pathlib
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]


def arguments(rng, domain, n):
    kind, lo, hi = domain
    if kind == "uniform":
        return rng.uniform(lo, hi, n)
    if kind == "log":
        return np.exp(rng.uniform(np.log(lo), np.log(hi), n))
    return rng.integers(lo, hi, n, dtype=np.int32)


# The function, its arguments' domains, and the C loop of its shape.
CASES = [
    ("OptSin", [("uniform", -10.0, 10.0)], "d1"),
    ("OptExp", [("uniform", -700.0, 700.0)], "d1"),
    ("OptLN", [("log", 1e-3, 1e3)], "d1"),
    ("OptArcSinH", [("uniform", -1e3, 1e3)], "d1"),
    ("OptArcCotH", [("uniform", 1.001, 1e3)], "d1"),
    ("OptFact", [("uniform", 0.0, 30.0)], "d1"),
    ("OptPower", [("uniform", 0.1, 10.0), ("uniform", -10.0, 10.0)], "d2"),
    ("OptMinD", [("uniform", -1.0, 1.0), ("uniform", -1.0, 1.0)], "d2"),
    ("OptFloor", [("uniform", -1e6, 1e6)], "i1"),
    ("OptMinI", [("int", -1000, 1000), ("int", -1000, 1000)], "i2"),
]


def pointer(a):
    return a.ctypes.data_as(ctypes.c_void_p)


def least(runs, repeat, n):
    """ns per element of each run, the least of repeat rounds, the runs interleaved."""
    best = [float("inf")] * len(runs)
    for _ in range(repeat):
        for k, run in enumerate(runs):
            start = time.perf_counter_ns()
            run()
            best[k] = min(best[k], (time.perf_counter_ns() - start) / n)
    return best


def per_call(call, repeat, count=100_000):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter_ns()
        for _ in range(count):
            call()
        best = min(best, (time.perf_counter_ns() - start) / count)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "linux-x64"))
    parser.add_argument("--size", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=15)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    sys.path.insert(0, str(build / "bindings" / "python"))
    global np
    import numpy as np
    import corvasa

    library = ctypes.CDLL(str(build / "src" / "libcorvasa.so.1"))
    loops = ctypes.CDLL(str(build / "bench" / "libcorvasa_array_loop.so"))
    rng = np.random.default_rng(20261223)
    n = args.size

    print(f"{n} elements, least of {args.repeat} runs; ns per element")
    print()
    print("| Function | C loop | ufunc | ufunc / C | ufunc, in a block | ufunc, float32 in |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, domains, shape in CASES:
        f = getattr(corvasa, name)
        inputs = [arguments(rng, d, n) for d in domains]
        out = np.empty(n, dtype=np.int32 if shape.startswith("i") else np.float64)
        loop = getattr(loops, f"corvasa_loop_{shape}")
        export = ctypes.cast(getattr(library, name), ctypes.c_void_p)
        c_args = [export, *(pointer(a) for a in inputs), pointer(out), ctypes.c_size_t(n)]
        singles = [a.astype(np.float32) for a in inputs] if shape.startswith("d") or shape == "i1" else inputs

        def in_block():
            with corvasa.environment(53):
                f(*inputs, out=out)

        c, ufunc, block, cast = least([lambda: loop(*c_args), lambda: f(*inputs, out=out), in_block,
                                       lambda: f(*singles, out=out)], args.repeat, n)
        print(f"| `{name}` | {c:.2f} | {ufunc:.2f} | {ufunc / c:.3f} | {block:.2f} | {cast:.2f} |")

    x = arguments(rng, ("uniform", -700.0, 700.0), n)
    y = np.empty(n)
    exp, opt_exp = least([lambda: np.exp(x, out=y), lambda: corvasa.OptExp(x, out=y)], args.repeat, n)
    print()
    print(f"numpy.exp on the same array: {exp:.2f} ns per element; corvasa.OptExp {opt_exp:.2f} "
          f"({opt_exp / exp:.1f} times numpy.exp)")
    number = per_call(lambda: corvasa.OptSin(0.5), args.repeat)
    with corvasa.environment(53):
        number_in_block = per_call(lambda: corvasa.OptSin(0.5), args.repeat)
    scalar = per_call(lambda: corvasa.OptSin(np.float64(0.5)), args.repeat)
    print(f"corvasa.OptSin on a Python float: {number:.0f} ns per call ({number_in_block:.0f} in a block); "
          f"on a NumPy scalar, through NumPy: {scalar:.0f} ns")


if __name__ == "__main__":
    main()
