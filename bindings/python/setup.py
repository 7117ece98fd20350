# SPDX-License-Identifier: MIT
"""Builds the package with the library's own CMake project.

The extension and libcorvasa.so.1 are built exactly as the library is, by
the CMake build of the repository this file belongs to, and installed beside
the package's Python files; the extension finds the library through
$ORIGIN, so a wheel needs nothing else installed.  The version is the
project's (project(VERSION) in the top-level CMakeLists.txt).

    pip install --no-build-isolation --no-index ./bindings/python
    pip wheel --no-build-isolation --no-index ./bindings/python

CORVASA_PYTHON_BUILD_DIR puts the build trees (setuptools' and CMake's)
somewhere other than build/ beside this file; CMAKE_BUILD_PARALLEL_LEVEL
sets the number of compile jobs, CMAKE the cmake program.
"""
import os
import pathlib
import re
import sys

import numpy
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = pathlib.Path(__file__).resolve().parent
REPOSITORY = HERE.parents[1]


def project_version():
    lists = REPOSITORY / "CMakeLists.txt"
    found = re.search(r"project\(\s*Corvasa\s+VERSION\s+([0-9.]+)", lists.read_text()) if lists.exists() else None
    if not found:
        raise SystemExit(f"corvasa is built inside the Corvasa repository; {lists} is not its CMakeLists.txt")
    return found.group(1)


def numpy_requirement():
    """The extension runs with the NumPy it is built against, or a later one
    of the same major version (a 1.x build does not load in NumPy 2)."""
    major, minor = (int(part) for part in numpy.__version__.split(".")[:2])
    return f"numpy>={major}.{minor}" + (f",<{major + 1}" if major < 2 else "")


class CMakeBuild(build_ext):
    """The extension, from the project's CMake build: configured for the
    interpreter running this, built, and installed with the library beside
    it into the package's folder of the build (and copied from there into
    the sources for an editable install)."""

    LIBRARY = "libcorvasa.so.1"

    def build_extension(self, ext):
        package_dir = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        cmake = os.environ.get("CMAKE", "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        self.spawn([cmake, "-S", str(REPOSITORY), "-B", str(tree),
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DCORVASA_BUILD_TESTS=OFF", "-DCORVASA_BUILD_EXAMPLES=OFF", "-DCORVASA_BUILD_TOOLS=OFF",
                    "-DCORVASA_INSTALL=OFF", "-DCORVASA_BUILD_PYTHON=ON", "-DCORVASA_PYTHON_WHEEL=ON",
                    f"-DPython3_EXECUTABLE={sys.executable}"])
        self.spawn([cmake, "--build", str(tree), "--target", "corvasa_python", "--parallel", jobs])
        self.spawn([cmake, "--install", str(tree), "--component", "python", "--prefix", str(package_dir.parent)])

    def _library(self):
        """The library as built, and where an editable install has it."""
        build_py = self.get_finalized_command("build_py")
        return (os.path.join(self.build_lib, "corvasa", self.LIBRARY),
                os.path.join(build_py.get_package_dir("corvasa"), self.LIBRARY))

    def get_outputs(self):
        return super().get_outputs() + ([] if self.inplace else [self._library()[0]])

    def get_output_mapping(self):
        return dict(super().get_output_mapping(), **(dict([self._library()]) if self.inplace else {}))

    def copy_extensions_to_source(self):
        super().copy_extensions_to_source()
        self.copy_file(*self._library(), level=self.verbose)


class NoSourceDistribution(sdist):
    def run(self):
        raise SystemExit("corvasa has no source distribution of its own: it is built from the Corvasa repository "
                         "(pip wheel ./bindings/python makes a wheel)")


build_base = os.environ.get("CORVASA_PYTHON_BUILD_DIR") or "build"
os.makedirs(build_base, exist_ok=True)  # egg_info writes there
setup(
    version=project_version(),
    packages=["corvasa"],
    package_data={"corvasa": ["__init__.pyi", "py.typed"]},
    install_requires=[numpy_requirement()],
    ext_modules=[Extension("corvasa._corvasa", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "sdist": NoSourceDistribution},
    options={"build": {"build_base": build_base}, "egg_info": {"egg_base": build_base}},
)
