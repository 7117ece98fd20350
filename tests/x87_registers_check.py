#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the built library's code and finds how many of the eight x87
registers each export uses: the deepest x87 stack on any path from its entry
(where the ABI hands it an empty stack) through every function it calls.
Fails if an export uses more than STATED, the figure the README gives, or
returns with anything on the stack but its result.

    x87_registers_check.py OBJDUMP LIBRARY STATED
"""
import re
import subprocess
import sys

LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t(.*)$")
SYMBOL = re.compile(r"^([0-9a-f]+) <([^>]+)>:$")
TARGET = re.compile(r"^([0-9a-f]+) <")
PREFIXES = ("notrack", "bnd", "addr16", "addr32", "data16", "cs", "ds", "rep", "repz", "repnz", "lock")

# Pushes and pops of x87 instructions; any other x87 instruction leaves the
# depth as it is.
PUSHES = re.compile(r"^(fld[sltz1]?|fldpi|fldl2e|fldl2t|fldlg2|fldln2|fild[sl]?l?|fbld|fptan|fsincos|fxtract)$")
POPS_TWO = re.compile(r"^f(u)?compp$")
POPS = re.compile(r"^(fstp[slt]?|fistp[sl]?l?|fisttp[sl]?l?|fbstp|f(add|sub|subr|mul|div|divr)p|"
                  r"f(u)?comp[sl]?|ficomp[sl]?|f(u)?comip|ffreep|fyl2x|fyl2xp1|fpatan)$")
RESETS = re.compile(r"^(fn?init|fn?save)$")


def code(objdump, library):
    """[(address, mnemonic, operands, bytes)] in address order, and {name: address}."""
    text = subprocess.run([objdump, "-d", library], capture_output=True, text=True, check=True).stdout
    instructions, symbols = [], {}
    for line in text.splitlines():
        symbol = SYMBOL.match(line)
        if symbol:
            symbols[symbol.group(2).lstrip("_")] = int(symbol.group(1), 16)  # the DLL's names carry an underscore
            continue
        insn = LINE.match(line)
        if insn:
            words = insn.group(3).split(None, 1)
            while words and words[0] in PREFIXES:
                words = words[1].split(None, 1) if len(words) > 1 else []
            if words:
                instructions.append((int(insn.group(1), 16), words[0], words[1].strip() if len(words) > 1 else "",
                                     insn.group(2).split()))
    return instructions, symbols


def depth_change(mnemonic):
    """(change, reset): what the instruction does to the x87 stack depth."""
    if not mnemonic.startswith("f") or mnemonic.startswith(("fxsave", "fxrstor")):
        return 0, False
    if RESETS.match(mnemonic):
        return 0, True
    if PUSHES.match(mnemonic):
        return 1, False
    if POPS_TWO.match(mnemonic):
        return -2, False
    if POPS.match(mnemonic):
        return -1, False
    return 0, False


class Analysis:
    def __init__(self, instructions):
        self.instructions = instructions
        self.index = {address: i for i, (address, _, _, _) in enumerate(instructions)}
        # objdump shows an fwait before an x87 instruction as one instruction;
        # a branch may go to the instruction after the fwait.
        for i, (address, mnemonic, _, raw) in enumerate(instructions):
            if raw[0] == "9b" and mnemonic not in ("fwait", "wait"):
                self.index[address + 1] = i
        self.summaries = {}  # entry address: (deepest, depth at return)
        self.active = set()

    def summary(self, entry):
        """The deepest stack a call at entry reaches and the depth it returns
        with, both relative to the depth at the call."""
        if entry in self.summaries:
            return self.summaries[entry]
        if entry in self.active:
            raise ValueError(f"recursion through {entry:#x}: no bound")
        if entry not in self.index:
            raise ValueError(f"call to {entry:#x}, outside the library's code")
        self.active.add(entry)
        depth_at, deepest, returns = {self.index[entry]: 0}, 0, set()
        work = [self.index[entry]]
        while work:
            i = work.pop()
            address, mnemonic, operands, _ = self.instructions[i]
            depth = depth_at[i]
            target = TARGET.match(operands)
            successors = []
            if mnemonic.startswith("ret"):
                returns.add(depth)
            elif mnemonic.startswith(("call", "j", "loop")) and (not target or int(target.group(1), 16) not in self.index):
                raise ValueError(f"{mnemonic} {operands} at {address:#x}: no target to follow")
            elif mnemonic.startswith("call"):
                callee_deepest, callee_returns = self.summary(int(target.group(1), 16))
                deepest = max(deepest, depth + callee_deepest)
                successors = [(i + 1, depth + callee_returns)]
            elif mnemonic.startswith(("j", "loop")):  # a branch, or a tail call: its code runs on at this depth
                successors = [(self.index[int(target.group(1), 16)], depth)]
                if mnemonic != "jmp":
                    successors.append((i + 1, depth))
            elif mnemonic in ("ud2", "hlt", "int3"):
                pass
            else:
                change, reset = depth_change(mnemonic)
                depth = 0 if reset else depth + change
                if depth < 0:
                    raise ValueError(f"{mnemonic} at {address:#x} pops an empty stack")
                deepest = max(deepest, depth)
                successors = [(i + 1, depth)]
            for j, d in successors:
                if j in depth_at:
                    if depth_at[j] != d:
                        raise ValueError(f"{self.instructions[j][0]:#x} reached with depths {depth_at[j]} and {d}")
                else:
                    depth_at[j] = d
                    work.append(j)
        self.active.discard(entry)
        if len(returns) != 1:
            raise ValueError(f"the function at {entry:#x} returns with depths {sorted(returns)}")
        self.summaries[entry] = (deepest, returns.pop())
        return self.summaries[entry]


def main():
    objdump, library, stated = sys.argv[1], sys.argv[2], int(sys.argv[3])
    instructions, symbols = code(objdump, library)
    exports = {name: address for name, address in symbols.items() if re.fullmatch(r"Opt[A-Za-z0-9]+", name)}
    if len(exports) != 35:
        sys.exit(f"{library}: found {len(exports)} exports, not 35")
    analysis = Analysis(instructions)
    failed = False
    deepest_of_all = 0
    for name, address in sorted(exports.items()):
        try:
            deepest, returns = analysis.summary(address)
        except ValueError as e:
            print(f"{name}: {e}")
            failed = True
            continue
        print(f"{name}: {deepest} registers, returns with {returns}")
        deepest_of_all = max(deepest_of_all, deepest)
        if deepest > stated or returns > 1:
            failed = True
    print(f"deepest: {deepest_of_all} of the 8 registers; stated: {stated}")
    if deepest_of_all > stated:
        print(f"an export uses more x87 registers than the {stated} stated")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
