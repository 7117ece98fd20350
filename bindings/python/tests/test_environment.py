# SPDX-License-Identifier: MIT
"""corvasa.environment and corvasa.get_environment: the block's settings in
both units, and the thread's own back afterwards, however the block ends."""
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


def test_pythons_own_arithmetic_follows_the_rounding():
    one, tiny = 1.0, 2.0**-60
    with corvasa.environment(rounding="up"):
        up = one + tiny
    assert up == 1 + 2.0**-52 and one + tiny == 1.0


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


def test_a_host_that_unmasked_exceptions_does_not_crash_the_interpreter():
    # An embedding host's thread with invalid operation and division by zero
    # unmasked (as glibc's feenableexcept leaves it): the calls report the
    # conditions instead of trapping, and leave the control words alone.
    code = """if True:
        import ctypes, corvasa
        libm = ctypes.CDLL("libm.so.6")
        libm.feenableexcept(0x01 | 0x04)
        before = corvasa.get_environment()
        for f, x in [(corvasa.OptLN, -1.0), (corvasa.OptCot, 0.0)]:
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
                                       "True True False"]
