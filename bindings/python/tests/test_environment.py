# SPDX-License-Identifier: MIT
"""corvasa.environment and corvasa.get_environment: the block's settings in
both units for the library's calls, and for them only; per thread and per
context; the thread's own environment after every call, however it ends."""
import asyncio
import contextvars
import ctypes
import subprocess
import sys
import threading

import numpy as np
import pytest

import corvasa

ROUNDING_FIELD = {"nearest": 0, "down": 1, "up": 2, "zero": 3}
PRECISION_FIELD = {24: 0, 53: 2, 64: 3}


@pytest.mark.parametrize("rounding", ROUNDING_FIELD)
@pytest.mark.parametrize("precision", PRECISION_FIELD)
def test_the_block_runs_in_its_environment(precision, rounding):
    before = corvasa.get_environment()
    with corvasa.environment(precision, rounding) as env:
        inside = corvasa.get_environment()
    assert corvasa.get_environment() == before
    assert env.precision == precision and env.rounding == rounding
    assert (inside.precision, inside.rounding, inside.masked) == (precision, rounding, True)
    field = ROUNDING_FIELD[rounding]
    assert inside.x87_control_word & 0x0F3F == field << 10 | PRECISION_FIELD[precision] << 8 | 0x3F
    assert inside.mxcsr & 0x7F80 == field << 13 | 0x3F << 7


LIBM = ctypes.CDLL("libm.so.6")


def thread_environment():
    """The thread's own control settings: the x87 control word and MXCSR, as
    fegetenv stores them (glibc, x86-64), and the C rounding direction."""
    env = (ctypes.c_uint16 * 16)()
    assert LIBM.fegetenv(env) == 0
    return env[0], (env[14] | env[15] << 16) & ~0x3F, LIBM.fegetround()


@pytest.mark.parametrize("precision, rounding", [(24, "up"), (53, "down"), (64, "zero")])
def test_the_block_leaves_the_threads_own_arithmetic_alone(precision, rounding):
    one, tiny, big = 1.0, 2.0**-60, 2**53 + 1
    before = thread_environment()
    with corvasa.environment(precision, rounding):
        inside = thread_environment()
        corvasa.OptSin(np.arange(10.0))
        python = (one + tiny, one - tiny, 1 / 3, float(big))
        numpy = (np.float64(one) + tiny, np.float64(one) - tiny, np.array([1.0]) / 3, np.array([big]).astype(float),
                 np.array([big]) + 0.0)
        after_a_call = thread_environment()
    assert inside == before == after_a_call
    assert python == (1.0, 1.0, 1 / 3, 9007199254740992.0)
    assert [float(np.ravel(x)[0]) for x in numpy] == [1.0, 1.0, 1 / 3, 9007199254740992.0, 9007199254740992.0]


def test_restored_after_an_exception_in_the_block():
    before = corvasa.get_environment()
    with pytest.raises(ZeroDivisionError):
        with corvasa.environment(24, "down", masked=False):
            1 / 0
    assert corvasa.get_environment() == before
    assert np.isnan(corvasa.OptLN(-1.0))


def test_nested_blocks_restore_in_order():
    before = corvasa.get_environment()
    with corvasa.environment(53, "up"):
        outer = corvasa.get_environment()
        with corvasa.environment(24, "zero", masked=False):
            assert corvasa.get_environment().precision == 24
        assert corvasa.get_environment() == outer
    assert corvasa.get_environment() == before


@pytest.mark.parametrize("call, message", [
    (lambda: corvasa.OptLN(-1.0), r"OptLN\(-1.0\): invalid operation"),
    (lambda: corvasa.OptCot(0.0), r"OptCot\(0.0\): division by zero"),
    (lambda: corvasa.OptFact(171.0), r"OptFact\(171.0\): overflow"),
    (lambda: corvasa.OptPower(0.0, -1.0), r"OptPower\(0.0, -1.0\): division by zero"),
])
def test_unmasked_exceptions_raise_floating_point_error(call, message):
    with corvasa.environment(masked=False):
        assert corvasa.get_environment().masked is False
        assert corvasa.OptSecH(710.0) > 0  # underflow and inexact stay masked
        with pytest.raises(FloatingPointError, match=message):
            call()
    assert corvasa.get_environment().masked is True


def test_each_thread_has_its_own():
    seen = {}
    inside = threading.Event()
    done = threading.Event()

    def other():
        seen["before"] = corvasa.get_environment()
        inside.wait()
        seen["while"] = corvasa.get_environment()
        done.set()

    thread = threading.Thread(target=other)
    thread.start()
    with corvasa.environment(24, "up", masked=False):
        inside.set()
        done.wait()
    thread.join()
    assert seen["while"] == seen["before"] and seen["while"].precision != 24


def test_threads_in_blocks_of_their_own_at_once():
    # Arrays large enough for NumPy to run the loops without the interpreter
    # lock, on four threads together, each in its own block; float32, so that
    # NumPy casts them a buffer at a time and calls each loop many times.
    x = np.linspace(1.0, 1e6, 200_000, dtype=np.float32)
    settings = [(24, "up"), (53, "down"), (64, "zero"), (53, "nearest")]
    want = {}
    for precision, rounding in settings:
        with corvasa.environment(precision, rounding):
            want[precision, rounding] = corvasa.OptArcCot(x)
    got, start = {}, threading.Barrier(len(settings))

    def run(precision, rounding):
        with corvasa.environment(precision, rounding):
            start.wait()
            got[precision, rounding] = [corvasa.OptArcCot(x) for _ in range(5)]

    threads = [threading.Thread(target=run, args=s) for s in settings]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len({want[s].tobytes() for s in settings}) > 1  # the settings differ in some result
    assert all(np.array_equal(r, want[s]) for s in settings for r in got[s])


def test_one_environment_object_at_a_time():
    env = corvasa.environment(64)
    with env:
        with pytest.raises(RuntimeError, match="already in use"):
            env.__enter__()
    with env:  # and again once left
        assert corvasa.get_environment().precision == 64


def test_left_on_another_thread():
    before = corvasa.get_environment()
    env = corvasa.environment(24)
    env.__enter__()
    failures = []
    thread = threading.Thread(target=lambda: failures.append(pytest.raises(RuntimeError, env.__exit__, None, None, None)))
    thread.start()
    thread.join()
    assert failures and "thread that entered it" in str(failures[0].value)
    env.__exit__(None, None, None)  # the entering thread still can
    assert corvasa.get_environment() == before
    with pytest.raises(RuntimeError, match="not in use"):
        env.__exit__(None, None, None)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"precision": 80}, ValueError, r"precision must be 24, 53 or 64, not 80"),
    ({"precision": 53.0}, TypeError, r"precision must be 24, 53 or 64, not float"),
    ({"precision": "53"}, TypeError, r"not str"),
    ({"precision": True}, TypeError, r"not bool"),
    ({"precision": 2**80}, ValueError, r"not 1208925819614629174706176"),
    ({"rounding": "sideways"}, ValueError, r"rounding must be 'nearest', 'down', 'up' or 'zero', not 'sideways'"),
    ({"rounding": 0}, TypeError, r"not int"),
    ({"masked": 1}, TypeError, r"masked must be True or False, not int"),
])
def test_bad_settings(kwargs, error, message):
    before = corvasa.get_environment()
    with pytest.raises(error, match=message):
        corvasa.environment(**kwargs)
    assert corvasa.get_environment() == before


def test_too_many_settings():
    with pytest.raises(TypeError):
        corvasa.environment(53, "nearest", True, 1)


@pytest.mark.parametrize("call, error", [
    (lambda: corvasa.OptSin(np.array([1.0, "x"], dtype=object)), TypeError),    # in a loop, with the block's words
    (lambda: corvasa.OptMinI(np.array([1, 2**40]), 0), OverflowError),
    (lambda: corvasa.OptLN(np.array([1.0, -1.0])), FloatingPointError),
    (lambda: corvasa.OptLN(-1.0), FloatingPointError),
    (lambda: corvasa.OptMinD.reduce(np.array([1.0, np.nan])), FloatingPointError),
])
def test_an_error_in_a_call_leaves_the_environment_as_it_was(call, error):
    before = thread_environment()
    with corvasa.environment(24, "down", masked=False):
        with pytest.raises(error):
            call()
        assert thread_environment() == before
        assert corvasa.get_environment().precision == 24
    assert thread_environment() == before


def test_a_block_holds_in_its_own_context_only():
    def rounding_of_calls():
        return corvasa.get_environment().rounding

    outside = contextvars.copy_context()  # taken outside any block
    own, own_value = rounding_of_calls(), corvasa.OptArcCot(3.0)
    with corvasa.environment(53, "up"):
        inside = contextvars.copy_context()
        up_value = corvasa.OptArcCot(3.0)
        assert rounding_of_calls() == "up"
        assert outside.run(rounding_of_calls) == own and outside.run(corvasa.OptArcCot, 3.0) == own_value
    assert inside.run(rounding_of_calls) == "up" and inside.run(corvasa.OptArcCot, 3.0) == up_value
    assert rounding_of_calls() == own


def test_asyncio_tasks_have_their_own_blocks():
    async def task(rounding, entered, other_entered):
        with corvasa.environment(53, rounding):
            entered.set()
            await other_entered.wait()      # the other task is inside its own block now
            return corvasa.get_environment().rounding, corvasa.OptArcCot(3.0)

    async def both():
        up_in, down_in = asyncio.Event(), asyncio.Event()
        return await asyncio.gather(task("up", up_in, down_in), task("down", down_in, up_in))

    (up, up_value), (down, down_value) = asyncio.run(both())
    with corvasa.environment(53, "up"):
        want_up = corvasa.OptArcCot(3.0)
    with corvasa.environment(53, "down"):
        want_down = corvasa.OptArcCot(3.0)
    assert (up, down) == ("up", "down") and (up_value, down_value) == (want_up, want_down)


def test_a_host_that_unmasked_exceptions_does_not_crash_the_interpreter():
    # An embedding host's thread with invalid operation and division by zero
    # unmasked (as glibc's feenableexcept leaves it): the calls report the
    # conditions instead of trapping, and leave the control words alone.
    code = """if True:
        import ctypes, corvasa, numpy as np
        libm = ctypes.CDLL("libm.so.6")
        libm.feenableexcept(0x01 | 0x04)
        before = corvasa.get_environment()
        for f, x in [(corvasa.OptLN, -1.0), (corvasa.OptCot, 0.0), (corvasa.OptLN, np.array([2.0, -1.0]))]:
            try:
                f(x)
            except FloatingPointError as e:
                print(e)
        print(corvasa.OptFact(25) > 0, corvasa.get_environment() == before, before.masked)
        libm.fedisableexcept(0x01 | 0x04)
    """
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["OptLN(-1.0): invalid operation", "OptCot(0.0): division by zero",
                                       "OptLN: invalid operation in an array element", "True True False"]
