#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the built library's code and checks that no export lets an x87
exception leave it pending: on every path, an x87 instruction that can raise
one is followed by a waiting x87 instruction (fwait, or any x87 instruction
but the no-wait control ones, which delivers it) before the export returns,
calls out or jumps out.  An unmasked exception left pending would trap at the
next waiting instruction elsewhere: in the math runtime, in the caller, or
never.

    pending_check.py OBJDUMP LIBRARY
"""
import re
import subprocess
import sys

# x87 instructions that raise no exception but a stack fault, and the waiting
# forms of the control instructions.
QUIET = re.compile(r"^(fxch|fld1|fldz|fldpi|fldl2e|fldl2t|fldlg2|fldln2|fchs|fabs|ffree|fincstp|fdecstp|fcmov\w*|"
                   r"fild\w*|fstcw|fstsw|fstenv|fsave|fclex|finit)$")
REGISTER_MOVE = re.compile(r"^(fld|fstp?)$")  # with a register operand: a copy or a pop
LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(\S+)\s*(.*)$")
SYMBOL = re.compile(r"^[0-9a-f]+ <(\w+)>:$")


def functions(objdump, library):
    """{export: [(address, bytes, mnemonic, operands)]} from objdump -d."""
    text = subprocess.run([objdump, "-d", library], capture_output=True, text=True, check=True).stdout
    code, current = {}, None
    for line in text.splitlines():
        symbol = SYMBOL.match(line)
        if symbol:
            name = symbol.group(1).lstrip("_")  # the DLL's names carry the cdecl underscore
            current = code.setdefault(name, []) if name.startswith("Opt") else None
            continue
        insn = LINE.match(line)
        if insn and current is not None:
            current.append((int(insn.group(1), 16), insn.group(2).split(), insn.group(3), insn.group(4)))
    return code


def effect(mnemonic, operands, raw):
    """(delivers, raises) for one instruction: whether it waits for a pending
    exception before it runs, and whether it can make one pending."""
    if mnemonic in ("fwait", "wait"):
        return True, False
    waits = raw[0] == "9b"  # objdump folds an fwait into the x87 instruction after it
    if not mnemonic.startswith("f"):
        return waits, False
    if mnemonic.startswith("fn"):
        return waits, False
    quiet = QUIET.match(mnemonic) or (REGISTER_MOVE.match(mnemonic) and operands.startswith("%st"))
    return True, not quiet


def violations(name, body):
    """The returns, calls and jumps out that a pending exception can reach:
    a data flow over the export's branches, from "nothing pending" at entry."""
    index = {insn[0]: i for i, insn in enumerate(body)}
    start = body[0][0]
    pending_at = {0: False}  # may an exception be pending on entry to instruction i
    work, found = [0], set()
    while work:
        i = work.pop()
        address, raw, mnemonic, operands = body[i]
        pending = pending_at[i]
        target = re.match(r"^([0-9a-f]+) <", operands)
        inside = target and int(target.group(1), 16) in index
        leaves = mnemonic.startswith(("ret", "call")) or (mnemonic.startswith("jmp") and not inside)
        if leaves:
            if pending:
                found.add(f"{name}+{address - start:#x}: {mnemonic} {operands}".rstrip())
            successors = [i + 1] if mnemonic.startswith("call") else []
        else:
            delivers, raises = effect(mnemonic, operands, raw)
            pending = (pending and not delivers) or raises
            successors = [] if mnemonic.startswith("jmp") else [i + 1]
            if mnemonic.startswith("j") and inside:
                successors.append(index[int(target.group(1), 16)])
        for j in successors:
            if j < len(body) and (j not in pending_at or pending and not pending_at[j]):
                pending_at[j] = pending_at.get(j, False) or pending
                work.append(j)
    return sorted(found)


def main():
    objdump, library = sys.argv[1:3]
    code = functions(objdump, library)
    if len(code) != 35:
        sys.exit(f"{library}: found {len(code)} exports, not 35")
    found = [v for name, body in sorted(code.items()) for v in violations(name, body)]
    for v in found:
        print(f"{library}: an x87 exception can be pending at {v}")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
