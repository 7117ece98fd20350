#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads a 64-bit Windows DLL and checks its unwind data: every byte of its
code lies in a function that has a .pdata entry, but for the alignment
padding between functions (NOPs, int3) and, at the end of .text, the
linker's constructor and destructor lists, which must be empty (the library
has no initialiser).  The entries are sorted and disjoint, each unwind
record is well formed, and every export begins a function.  Without it, an
exception raised in the DLL (an unmasked x87 trap) could not be unwound to
the host's handler: Windows would take the code for a leaf function.

    unwind_data_check.py DLL
"""
import struct
import sys

IMAGE_SCN_MEM_EXECUTE = 0x20000000
EXPORT_DIRECTORY, EXCEPTION_DIRECTORY = 0, 3
UNW_FLAG_CHAININFO = 0x4


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if machine != 0x8664 or struct.unpack_from("<H", data, optional)[0] != 0x20B:
            raise ValueError("not a PE32+ image for x86-64")
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode()
            virtual_size, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            flags = struct.unpack_from("<I", data, at + 36)[0]
            self.sections.append((name, rva, virtual_size, raw_at, raw_size, flags))

    def offset(self, rva, size=1):
        for _, start, virtual_size, raw_at, raw_size, _ in self.sections:
            if start <= rva and rva + size <= start + min(virtual_size, raw_size):
                return raw_at + rva - start
        raise ValueError(f"RVA {rva:#x} is not in the file")

    def read(self, rva, size):
        at = self.offset(rva, size)
        return self.data[at:at + size]

    def code_sections(self):
        return [(name, rva, size) for name, rva, size, _, _, flags in self.sections if flags & IMAGE_SCN_MEM_EXECUTE]

    def functions(self):
        rva, size = self.directories[EXCEPTION_DIRECTORY]
        if size == 0 or size % 12:
            raise ValueError(f"exception directory of {size} bytes")
        return [struct.unpack_from("<III", self.read(rva, size), 12 * i) for i in range(size // 12)]

    def exports(self):
        rva, _ = self.directories[EXPORT_DIRECTORY]
        count = struct.unpack_from("<I", self.read(rva + 20, 4))[0]
        table = struct.unpack_from("<I", self.read(rva + 28, 4))[0]
        return list(struct.unpack_from(f"<{count}I", self.read(table, 4 * count)))


def unwind_problem(image, begin, end, unwind_rva):
    """What is wrong with a function's unwind record, or None."""
    try:
        header = image.read(unwind_rva, 4)
    except ValueError as e:
        return str(e)
    version, flags, prologue, codes = header[0] & 7, header[0] >> 3, header[1], header[2]
    if version not in (1, 2):
        return f"unwind version {version}"
    if prologue > end - begin:
        return f"a prologue of {prologue} bytes in a function of {end - begin}"
    try:
        image.read(unwind_rva + 4, 2 * codes)
    except ValueError as e:
        return f"{codes} unwind codes: {e}"
    if flags & UNW_FLAG_CHAININFO:
        chained = struct.unpack_from("<III", image.read(unwind_rva + 4 + 2 * ((codes + 1) & ~1), 12))
        return unwind_problem(image, *chained)
    return None


def padding_length(code, at):
    """The length of the NOP or int3 at code[at:], or 0."""
    start = at
    while at < len(code) and code[at] in (0x66, 0x2E):  # operand-size and segment prefixes
        at += 1
    if at < len(code) and code[at] in (0x90, 0xCC) and (code[at] == 0x90 or at == start):
        return at + 1 - start
    if code[at:at + 2] != b"\x0f\x1f" or at + 2 >= len(code):
        return 0
    modrm = code[at + 2]
    mod, rm = modrm >> 6, modrm & 7
    length = 3 + (rm == 4 and mod != 3) + {0: 4 * (rm == 5), 1: 1, 2: 4, 3: 0}[mod]
    return length + at - start if at + length <= len(code) else 0


def is_padding(code):
    at = 0
    while at < len(code):
        n = padding_length(code, at)
        if n == 0:
            return False
        at += n
    return True


def is_empty_constructor_lists(code):
    """The linker's __CTOR_LIST__ and __DTOR_LIST__ with nothing in them, after
    any padding: each a -1 and a 0 as 64-bit words."""
    lists = (b"\xff" * 8 + b"\0" * 8) * 2
    return code.endswith(lists) and is_padding(code[:-len(lists)])


def check(image):
    problems = []
    functions = image.functions()
    for (b1, e1, _), (b2, _, _) in zip(functions, functions[1:]):
        if not e1 <= b2:
            problems.append(f"entries {b1:#x}-{e1:#x} and {b2:#x} are out of order or overlap")
    for begin, end, unwind in functions:
        if not begin < end:
            problems.append(f"an empty function at {begin:#x}")
        problem = unwind_problem(image, begin, end, unwind)
        if problem:
            problems.append(f"function {begin:#x}-{end:#x}: {problem}")

    covered = padding = 0
    for name, start, size in image.code_sections():
        ranges = sorted((b, e) for b, e, _ in functions if start <= b < start + size)
        position = start
        for begin, end in ranges + [(start + size, start + size)]:
            if begin > position:
                gap = image.read(position, begin - position)
                last = begin == start + size
                if is_padding(gap) or (last and is_empty_constructor_lists(gap)):
                    padding += len(gap)
                else:
                    problems.append(f"{name} {position:#x}-{begin:#x} has no unwind data: {gap[:32].hex(' ')}")
            covered += max(0, end - max(begin, position))
            position = max(position, end)

    starts = {b for b, _, _ in functions}
    exports = image.exports()
    for ordinal, rva in enumerate(exports, 1):
        if rva not in starts:
            problems.append(f"export {ordinal} at {rva:#x} does not begin a function with unwind data")
    return problems, len(functions), covered, padding, len(exports)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        image = Image(f.read())
    problems, functions, covered, padding, exports = check(image)
    for p in problems:
        print("FAIL", p)
    print(f"{functions} functions with unwind data cover {covered} bytes of code ({exports} exports among them); "
          f"{padding} bytes of padding between them")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
