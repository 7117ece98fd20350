# SPDX-License-Identifier: MIT
"""The package as a whole: every export of the library by name, documented
and typed, and the project's version."""
import ast
import inspect
import os
import pathlib

import corvasa
from support import EXPORTS, INT_ARGUMENTS, INT_RESULTS, arity

SOURCE = pathlib.Path(__file__).resolve().parents[3]


def test_every_export_of_the_library():
    table = (SOURCE / "src" / "boundary" / "exports.def").read_text().split()
    names = [word for word in table if word.startswith("Opt")]
    assert len(names) == 35 and EXPORTS == sorted(names)


def test_docstrings_and_signatures():
    for name in corvasa.__all__:
        assert getattr(corvasa, name).__doc__, name
    for name in EXPORTS:
        params = inspect.signature(getattr(corvasa, name)).parameters.values()
        assert all(p.kind is p.POSITIONAL_ONLY for p in params), name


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


def test_version_is_the_projects():
    assert corvasa.__version__ == os.environ["CORVASA_VERSION"]
