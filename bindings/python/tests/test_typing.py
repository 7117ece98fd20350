# SPDX-License-Identifier: MIT
"""The stubs as a type checker reads them: mypy, strict, on the stubs
themselves, on calls whose types it must infer from them, and on calls it
must refuse."""
import pathlib
import textwrap

import pytest

import corvasa

mypy = pytest.importorskip("mypy.api", reason="mypy (Debian: mypy) checks the stubs")

STUBS = pathlib.Path(corvasa.__file__).parent / "__init__.pyi"


@pytest.fixture(scope="module")
def check(tmp_path_factory):
    folder = tmp_path_factory.mktemp("mypy")

    def run(code):
        """mypy's error lines for code, by line number."""
        source = folder / "use.py"
        source.write_text(textwrap.dedent(code))
        out, err, _ = mypy.run(["--strict", "--cache-dir", str(folder / "cache"), "--no-error-summary",
                                "--hide-error-context", str(source)])
        assert not err, err
        errors = {}
        for line in out.splitlines():
            if ": error: " in line:
                errors.setdefault(int(line.split(":")[1]), []).append(line.split(": error: ")[1])
        return errors

    return run


def test_the_stubs_are_the_ones_found(tmp_path):
    out, err, _ = mypy.run(["--cache-dir", str(tmp_path), "-c", "import corvasa; reveal_type(corvasa.OptSin)"])
    assert 'Revealed type is "corvasa._DoubleOfDouble"' in out, out + err


def test_the_stubs_themselves(tmp_path):
    out, err, status = mypy.run(["--strict", "--cache-dir", str(tmp_path), str(STUBS)])
    assert status == 0, out + err


def test_types_inferred_from_the_stubs(check):
    errors = check("""\
        from typing import Optional, Union
        import numpy as np
        from numpy.typing import NDArray
        from typing_extensions import assert_type
        import corvasa

        assert_type(corvasa.OptSin(1.0), float)
        assert_type(corvasa.OptSin(1), float)
        assert_type(corvasa.OptSin(True), float)
        assert_type(corvasa.OptExp(np.float32(1)), np.float64)
        assert_type(corvasa.OptSin(np.int64(3)), np.float64)
        assert_type(corvasa.OptSin([1.0, 2.0]), NDArray[np.float64])
        assert_type(corvasa.OptSin(np.arange(3)), NDArray[np.float64])
        assert_type(corvasa.OptSin([[1, 2], [3, 4]]), NDArray[np.float64])
        assert_type(corvasa.OptSin(np.ones(3), out=np.empty(3, np.float32)), NDArray[np.float32])
        assert_type(corvasa.OptFloor(2.5), int)
        assert_type(corvasa.OptFloor(np.float64(2.5)), np.int32)
        assert_type(corvasa.OptCeil(np.array([2.5])), NDArray[np.int32])
        assert_type(corvasa.OptPower(2.0, 0.5), float)
        assert_type(corvasa.OptPower(np.float64(2), 0.5), np.float64)
        assert_type(corvasa.OptPower(2.0, np.float32(0.5)), np.float64)
        assert_type(corvasa.OptMinD(1.0, np.array([2.0])), NDArray[np.float64])
        assert_type(corvasa.OptMinD([1.0], 2.0), NDArray[np.float64])
        assert_type(corvasa.OptMinD.accumulate([1.0, 2.0]), NDArray[np.float64])
        assert_type(corvasa.OptMinI(1, 2), int)
        assert_type(corvasa.OptMinI(np.int64(1), 2), np.int32)
        assert_type(corvasa.OptMaxI([1, 2], 3), NDArray[np.int32])
        assert_type(corvasa.OptMaxI.outer([1, 2], [3]), NDArray[np.int32])
        assert_type(corvasa.__version__, str)
        with corvasa.environment(53, "up", masked=False) as env:
            assert_type(env, corvasa.environment)
        assert_type(corvasa.get_environment().precision, Optional[int])
        assert_type(corvasa.get_environment().mxcsr, Optional[int])
        assert isinstance(corvasa.OptSin, np.ufunc)
        """)
    assert errors == {}


@pytest.mark.parametrize("call", [
    'corvasa.OptSin("1.0")',
    "corvasa.OptSin(1j)",
    "z = np.zeros(2, dtype=np.complex128); corvasa.OptSin(z)",
    'corvasa.OptSin(["1.0"])',
    "corvasa.OptPower(2.0)",
    "corvasa.OptMinI(1.5, 2)",
    "corvasa.OptMinI(np.ones(2), 2)",
    "corvasa.environment(precision=80)",
    'corvasa.environment(rounding="sideways")',
    "corvasa.environment(masked=1)",
])
def test_calls_the_stubs_refuse(check, call):
    errors = check(f"import numpy as np\nimport corvasa\n{call}\n")
    assert list(errors) == [3], errors
