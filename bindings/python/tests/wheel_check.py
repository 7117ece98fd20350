# SPDX-License-Identifier: MIT
"""pip wheel ./bindings/python, offline, and what the wheel holds: the
package, the extension and libcorvasa.so.1 beside it, the metadata; every
file as its RECORD says; no absolute or build-tree path in a name, a run
path or a file; nothing needed from outside but the C library; the package
working unpacked.
    python3 wheel_check.py WORK"""
import base64
import email.parser
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

PACKAGE_SOURCE = pathlib.Path(__file__).resolve().parents[1]
REPOSITORY = PACKAGE_SOURCE.parents[1]
VERSION = os.environ["CORVASA_VERSION"]
EXTENSION = "_corvasa" + sysconfig.get_config_var("EXT_SUFFIX")
# What the wheel may need from the system (the libraries every manylinux
# policy allows).
SYSTEM_LIBRARIES = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1", "libgcc_s.so.1",
                    f"ld-linux-{os.uname().machine.replace('_', '-')}.so.2", "ld-linux.so.2"}


def fail(message):
    sys.exit(f"wheel_check: {message}")


def build(work):
    env = dict(os.environ, CORVASA_PYTHON_BUILD_DIR=str(work / "build"))
    subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
                    "--wheel-dir", str(work / "dist"), str(PACKAGE_SOURCE)], env=env, check=True)
    wheels = list((work / "dist").glob("*.whl"))
    if len(wheels) != 1:
        fail(f"one wheel expected, found {wheels}")
    return wheels[0]


def check_names(wheel, names):
    tag = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    if wheel.name != f"corvasa-{VERSION}-{tag}-{tag}-{platform}.whl":
        fail(f"the wheel's name {wheel.name} is not the version's and this interpreter's")
    info = f"corvasa-{VERSION}.dist-info"
    expected = {f"corvasa/{name}" for name in ("__init__.py", "__init__.pyi", "py.typed", EXTENSION,
                                                "libcorvasa.so.1")}
    expected |= {f"{info}/{name}" for name in ("METADATA", "WHEEL", "RECORD", "LICENSE", "top_level.txt")}
    if set(names) != expected:
        fail(f"the wheel holds {sorted(names)}, not {sorted(expected)}")
    if any(name.startswith("/") or ".." in name.split("/") for name in names):
        fail("a name in the wheel is absolute or leaves it")
    return info


def check_record(archive, info):
    rows = [line.split(",") for line in archive.read(f"{info}/RECORD").decode().splitlines()]
    recorded = {path: (digest, size) for path, digest, size in rows}
    if set(recorded) != set(archive.namelist()) or recorded[f"{info}/RECORD"] != ("", ""):
        fail("RECORD does not list every file once")
    for path, (digest, size) in recorded.items():
        if path.endswith("/RECORD"):
            continue
        data = archive.read(path)
        want = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        if (digest, size) != (want, str(len(data))):
            fail(f"{path} is not as RECORD says")


def check_metadata(archive, info):
    metadata = email.parser.Parser().parsestr(archive.read(f"{info}/METADATA").decode())
    for field, value in [("Name", "corvasa"), ("Version", VERSION), ("License", "MIT"), ("License-File", "LICENSE")]:
        if metadata[field] != value:
            fail(f"METADATA {field}: {metadata[field]!r}, not {value!r}")
    if not any(re.match(r"numpy\b", r) for r in metadata.get_all("Requires-Dist", [])):
        fail("METADATA does not require numpy")
    if "License :: OSI Approved :: MIT License" not in metadata.get_all("Classifier", []):
        fail("no licence classifier")
    if archive.read(f"{info}/LICENSE") != (REPOSITORY / "LICENSE").read_bytes():
        fail("the licence is not the project's")
    wheel = email.parser.Parser().parsestr(archive.read(f"{info}/WHEEL").decode())
    if wheel["Root-Is-Purelib"] != "false":
        fail("the wheel claims to be pure Python")


def dynamic_section(path):
    out = subprocess.run(["readelf", "-d", "--wide", str(path)], capture_output=True, text=True, check=True).stdout
    entries = re.findall(r"\((\w+)\)\s+.*?\[(.*)\]", out)
    return {tag: [value for t, value in entries if t == tag] for tag in ("NEEDED", "RUNPATH", "RPATH", "SONAME")}


def exported(path):
    out = subprocess.run(["readelf", "--dyn-syms", "--wide", str(path)], capture_output=True, text=True,
                         check=True).stdout
    return {fields[7].split("@")[0] for fields in (line.split() for line in out.splitlines())
            if len(fields) >= 8 and fields[4] in ("GLOBAL", "WEAK") and fields[6] not in ("UND", "ABS")}


def check_binaries(unpacked, work):
    package = unpacked / "corvasa"
    extension, library = dynamic_section(package / EXTENSION), dynamic_section(package / "libcorvasa.so.1")
    if extension["RUNPATH"] + extension["RPATH"] != ["$ORIGIN"]:
        fail(f"the extension's run path is {extension['RUNPATH'] + extension['RPATH']}, not $ORIGIN alone")
    if library["RUNPATH"] + library["RPATH"] or library["SONAME"] != ["libcorvasa.so.1"]:
        fail(f"libcorvasa.so.1: {library}")
    for name, section in [(EXTENSION, extension), ("libcorvasa.so.1", library)]:
        outside = set(section["NEEDED"]) - SYSTEM_LIBRARIES - {"libcorvasa.so.1"}
        if outside:
            fail(f"{name} needs {sorted(outside)}, which the wheel does not carry")
    if exported(package / EXTENSION) != {"PyInit__corvasa"}:
        fail(f"the extension exports {sorted(exported(package / EXTENSION))}")
    names = (REPOSITORY / "src" / "boundary" / "exports.def").read_text().split()
    if exported(package / "libcorvasa.so.1") != {n for n in names if n.startswith("Opt")}:
        fail("libcorvasa.so.1 does not export exactly the library's 35 functions")
    for path in package.iterdir():
        data = path.read_bytes()
        for tree in (work, REPOSITORY):
            if str(tree).encode() in data:
                fail(f"{path.name} holds the path {tree}")


def check_import(unpacked, work):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PYTHONPATH")}
    env["PYTHONPATH"] = str(unpacked)
    out = subprocess.run([sys.executable, "-c", "import corvasa; print(corvasa.__file__, corvasa.__version__, "
                          "corvasa.OptArcSec(2), corvasa.OptSin([0.0, 1e300]).tolist())"],
                         env=env, cwd=work, capture_output=True, text=True)
    want = f"{unpacked}/corvasa/__init__.py {VERSION} 1.0471975511965979 [0.0, -0.8178819121159085]"
    if out.returncode or out.stdout.strip() != want:
        fail(f"the unpacked wheel does not answer: {out.stdout}{out.stderr}")


def main():
    work = pathlib.Path(sys.argv[1]).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    wheel = build(work)
    with zipfile.ZipFile(wheel) as archive:
        info = check_names(wheel, archive.namelist())
        check_record(archive, info)
        check_metadata(archive, info)
        archive.extractall(work / "unpacked")
    check_binaries(work / "unpacked", work)
    check_import(work / "unpacked", work)
    print(f"wheel_check: {wheel.name} as it should be")


if __name__ == "__main__":
    main()
