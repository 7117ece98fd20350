#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads every binary the build made and checks the hardening each must
have (cmake/hardening.cmake); prints one line per file with what it has.

ELF: RELRO, BIND_NOW, a non-executable stack; the IBT and shadow-stack
property note on the library (which links no start files) and, where the C
library's start files carry the note too, on every file; the stack
protector on executables and shipped programs; PIE and the checked C
functions (_FORTIFY_SOURCE) on shipped executables.
PE: ASLR (and high-entropy ASLR on 64-bit images) and DEP on every image,
no debug sections in a Release build, the stack protector on executables
and shipped programs.

    hardening_check.py elf READELF CC... -- ROLE:TYPE:FILE...
    hardening_check.py pe OBJDUMP NM [--release] -- ROLE:TYPE:FILE...

ROLE is library, program (shipped, corvasa_harden_program) or other; TYPE is
the CMake target type.
"""
import re
import subprocess
import sys


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


class Elf:
    NOTE = re.compile(r"x86 feature: .*\bIBT\b.*\bSHSTK\b")
    START_FILES = ("crti.o", "crtn.o", "Scrt1.o", "crtbeginS.o", "crtendS.o")

    def __init__(self, args):
        self.readelf, cc = args[0], args[1:]
        starts = [run(*cc, f"-print-file-name={f}").strip() for f in self.START_FILES]
        self.start_files_have_note = all(self.NOTE.search(run(self.readelf, "-nW", f)) for f in starts)

    def properties(self, role, kind, path):
        """{property: (has, required)}"""
        segments, dynamic = run(self.readelf, "-lW", path), run(self.readelf, "-dW", path)
        notes, symbols = run(self.readelf, "-nW", path), run(self.readelf, "--dyn-syms", "-W", path)
        imports = set(re.findall(r"\bUND (\w+)", symbols))
        executable = kind == "EXECUTABLE"
        stack = re.search(r"GNU_STACK .* (R?W?E?) +0x", segments)
        return {
            "RELRO": ("GNU_RELRO" in segments, True),
            "BIND_NOW": (bool(re.search(r"\(FLAGS\)\s.*\bBIND_NOW\b|\(FLAGS_1\)\s.*\bNOW\b", dynamic)), True),
            "NX stack": (bool(stack) and "E" not in stack.group(1), True),
            "CET note": (bool(self.NOTE.search(notes)), role == "library" or self.start_files_have_note),
            "PIE": (bool(re.search(r"\(FLAGS_1\)\s.*\bPIE\b", dynamic)), executable and role == "program"),
            "stack protector": ("__stack_chk_fail" in imports, executable or role == "program"),
            "FORTIFY": (any(n.endswith("_chk") and n != "__stack_chk_fail" for n in imports),
                        executable and role == "program"),
            "no stack protector": ("__stack_chk_fail" not in imports, role == "library"),
        }


class Pe:
    def __init__(self, args):
        self.objdump, self.nm = args[0], args[1]
        self.release = "--release" in args[2:]

    def properties(self, role, kind, path):
        headers, sections = run(self.objdump, "-p", path), run(self.objdump, "-h", path)
        symbols = run(self.nm, path)
        props = {
            "DYNAMIC_BASE": ("DYNAMIC_BASE" in headers, True),
            "NX_COMPAT": ("NX_COMPAT" in headers, True),
            "no debug sections": (not re.search(r"^\s*\d+ \.debug", sections, re.M), self.release),
            "stack protector": (bool(re.search(r" _*stack_chk_fail$", symbols, re.M)),
                                kind == "EXECUTABLE" or role == "program"),
            "no stack protector": (not re.search(r" _*stack_chk_fail$", symbols, re.M), role == "library"),
        }
        if re.search(r"^Magic\s+020b", headers, re.M):  # PE32+: a 64-bit image
            props["HIGH_ENTROPY_VA"] = ("HIGH_ENTROPY_VA" in headers, True)
        return props


def main():
    split = sys.argv.index("--")
    fmt, tool_args, binaries = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    reader = Elf(tool_args) if fmt == "elf" else Pe(tool_args)
    if fmt == "elf":
        print("the C library's start files " + ("carry" if reader.start_files_have_note else "lack") +
              " the IBT and shadow-stack note")
    failures = 0
    for binary in binaries:
        role, kind, path = binary.split(":", 2)
        props = reader.properties(role, kind, path)
        shown = [f"{name} {'yes' if has else 'no'}" for name, (has, required) in props.items()
                 if required or not name.startswith("no ")]
        missing = [name for name, (has, required) in props.items() if required and not has]
        print(f"{path} ({role}, {kind.lower()}): " + ", ".join(shown))
        for name in missing:
            print(f"  FAIL: {path}: not '{name}'")
        failures += len(missing)
    print(f"{len(binaries)} binaries, {failures} properties missing")
    sys.exit(1 if failures or not binaries else 0)


if __name__ == "__main__":
    main()
