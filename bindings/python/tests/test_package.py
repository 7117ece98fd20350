# SPDX-License-Identifier: MIT
"""The package as a whole: every export of the library by name, documented
and typed, the project's version and metadata, and the package under test
the one meant."""
import ast
import importlib.metadata
import os
import pathlib
import pydoc

import pytest

import corvasa
from support import EXPORTS, INT_ARGUMENTS, INT_RESULTS, arity

SOURCE = pathlib.Path(__file__).resolve().parents[3]


def test_every_export_of_the_library():
    table = (SOURCE / "src" / "boundary" / "exports.def").read_text().split()
    names = [word for word in table if word.startswith("Opt")]
    assert len(names) == 35 and EXPORTS == sorted(names)


ROUNDED_BY_THE_ENVIRONMENT = "depends on the x87 precision (24, 53 or 64 bits) and the rounding direction"
EXACT = "The result is exact"


@pytest.mark.parametrize("name", EXPORTS)
def test_docstrings(name):
    doc = " ".join(getattr(corvasa, name).__doc__.split())  # one line, as wrapped
    arguments = "x, /" if arity(name) == 1 else "x1, x2, /"
    assert doc.startswith(f"{name}({arguments}, out=None, *, where=True"), doc[:80]  # NumPy's signature line
    assert ("Int32 range" if name in INT_ARGUMENTS else "defined on doubles only") in doc
    assert ("an array of int32" if name in INT_RESULTS else "an array of float64") in doc
    assert "NumPy ufunc" in doc
    exact = name in {"OptFloor", "OptCeil", "OptMinD", "OptMaxD", "OptMinI", "OptMaxI"}
    assert (EXACT if exact else ROUNDED_BY_THE_ENVIRONMENT) in doc
    if not exact:
        assert "53-bit precision and rounding to nearest" in doc and "64-bit precision" in doc
    if name not in INT_ARGUMENTS:
        assert "numpy.errstate" in doc and "masked=False" in doc


def test_the_overview():
    text = pydoc.render_doc(corvasa, renderer=pydoc.plaintext)
    assert "numpy.ufunc" in text and ">>> with corvasa.environment(precision=53" in text
    for name in ["environment", "get_environment", "Environment"]:
        assert getattr(corvasa, name).__doc__, name


def test_stubs_match_the_module():
    stub = ast.parse((pathlib.Path(corvasa.__file__).parent / "__init__.pyi").read_text())
    annotated = {node.target.id: node.annotation.id for node in stub.body if isinstance(node, ast.AnnAssign)
                 and isinstance(node.annotation, ast.Name)}
    defined = {node.name for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    public = {name for name in annotated.keys() | defined if not name.startswith("_")}
    assert public == set(corvasa.__all__)
    shapes = {"_DoubleOfDouble": (1, False, False), "_DoubleOfTwo": (2, False, False),
              "_IntOfDouble": (1, False, True), "_IntOfTwoInts": (2, True, True)}
    for name in EXPORTS:
        assert shapes[annotated[name]] == (arity(name), name in INT_ARGUMENTS, name in INT_RESULTS), name
    assert (pathlib.Path(corvasa.__file__).parent / "py.typed").exists()


def test_version_and_metadata_are_the_projects():
    assert corvasa.__version__ == os.environ["CORVASA_VERSION"]
    metadata = importlib.metadata.metadata("corvasa")
    assert metadata["Version"] == corvasa.__version__ and metadata["License"] == "MIT"
    assert any(r.startswith("numpy") for r in importlib.metadata.requires("corvasa"))
    assert importlib.metadata.distribution("corvasa").locate_file("corvasa/__init__.py") == \
        pathlib.Path(corvasa.__file__)


def test_the_package_under_test():
    """The package the run is meant for (an installed one), not one beside
    the sources."""
    where = os.environ.get("CORVASA_PACKAGE_DIR")
    package = pathlib.Path(corvasa.__file__).resolve().parent
    assert package != SOURCE / "bindings" / "python" / "corvasa"
    if where:
        assert package == pathlib.Path(where).resolve()
