# SPDX-License-Identifier: MIT
"""pip install ./bindings/python, offline, into a new venv that sees the
system's NumPy (--system-site-packages), and the package's test suite run
with the venv's interpreter from outside the source tree, against the
installed package; then pip uninstall removes it.
    python3 venv_check.py WORK"""
import os
import pathlib
import shutil
import subprocess
import sys

PACKAGE_SOURCE = pathlib.Path(__file__).resolve().parents[1]


def main():
    work = pathlib.Path(sys.argv[1]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    venv = work / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH")}

    def run(*args, **extra):
        return subprocess.run([str(python), *args], env=dict(env, **extra), cwd=work, check=True,
                              capture_output=True, text=True).stdout.strip()

    run("-m", "pip", "install", "--no-build-isolation", "--no-index", str(PACKAGE_SOURCE),
        CORVASA_PYTHON_BUILD_DIR=str(work / "build"))
    site = pathlib.Path(run("-c", "import sysconfig; print(sysconfig.get_path('platlib'))"))
    if not site.is_relative_to(venv):
        sys.exit(f"venv_check: the venv's site-packages {site} is not in it")
    shown = run("-m", "pip", "show", "corvasa")
    if f"Version: {os.environ['CORVASA_VERSION']}" not in shown or f"Location: {site}" not in shown:
        sys.exit(f"venv_check: pip shows\n{shown}")
    suite = subprocess.run([str(python), "-m", "pytest", "-q", "-p", "no:cacheprovider", str(PACKAGE_SOURCE / "tests")],
                           env=dict(env, CORVASA_PACKAGE_DIR=str(site / "corvasa"), PYTHONDONTWRITEBYTECODE="1"),
                           cwd=work)
    if suite.returncode:
        sys.exit("venv_check: the suite fails on the installed package")
    run("-m", "pip", "uninstall", "--yes", "corvasa")
    if (site / "corvasa").exists():
        sys.exit("venv_check: pip uninstall left the package behind")
    print("venv_check: installed, tested and uninstalled")


if __name__ == "__main__":
    main()
